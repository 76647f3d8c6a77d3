# The program's targets. Subsystem folders add their sources to them.
#   ta_core        portable decisions: no <windows.h>, tested on Linux and under Wine
#   ta_win         the thin Win32 shell: window, WinHTTP, processes, files (Windows only)
#   TirvaActivator the executable
#   ta_core_tests  tests of ta_core;  ta_win_tests  tests of ta_win under Wine

function(ta_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Woverloaded-virtual
                                           -Wimplicit-fallthrough)
endfunction()

add_library(ta_core STATIC)
target_include_directories(ta_core PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(ta_core PUBLIC ta_json ta_zlib)
ta_warnings(ta_core)
configure_file(${CMAKE_SOURCE_DIR}/src/platform/build_config.h.in
               ${CMAKE_BINARY_DIR}/generated/platform/build_config.h @ONLY)

add_executable(ta_core_tests)
target_link_libraries(ta_core_tests PRIVATE ta_core GTest::gmock GTest::gtest_main)
ta_warnings(ta_core_tests)

if(WIN32)
  # Static runtime: the executable imports only system DLLs. ASLR (high entropy) and NX stay on.
  set(TA_WIN_LINK -static -static-libgcc -static-libstdc++
                  -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

  add_library(ta_win STATIC)
  target_link_libraries(ta_win PUBLIC ta_core winhttp comctl32 gdi32 uxtheme)
  ta_warnings(ta_win)

  add_executable(TirvaActivator WIN32)
  target_link_libraries(TirvaActivator PRIVATE ta_win)
  target_link_options(TirvaActivator PRIVATE ${TA_WIN_LINK} -municode -s -Wl,--gc-sections)
  target_compile_options(TirvaActivator PRIVATE -ffunction-sections -fdata-sections)
  ta_warnings(TirvaActivator)

  target_link_options(ta_core_tests PRIVATE ${TA_WIN_LINK})

  add_executable(ta_win_tests)
  target_link_libraries(ta_win_tests PRIVATE ta_win GTest::gmock GTest::gtest_main)
  target_link_options(ta_win_tests PRIVATE ${TA_WIN_LINK})
  ta_warnings(ta_win_tests)
endif()
