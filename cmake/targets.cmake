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
target_include_directories(ta_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(ta_core PUBLIC ta_json ta_zlib)
ta_warnings(ta_core)

# Links the service addresses into an executable: the build's own, or those given.
function(ta_service_addresses target manifest_url tools_url)
  add_library(${target}_addresses OBJECT ${CMAKE_SOURCE_DIR}/src/platform/service_addresses.cpp)
  target_include_directories(${target}_addresses PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(${target}_addresses PRIVATE
                             TA_MANIFEST_BASE_URL="${manifest_url}"
                             TA_PLATFORM_TOOLS_BASE_URL="${tools_url}")
  target_link_libraries(${target} PRIVATE ${target}_addresses)
endfunction()

add_executable(ta_core_tests)
target_link_libraries(ta_core_tests PRIVATE ta_core GTest::gmock GTest::gtest_main)
ta_warnings(ta_core_tests)

if(WIN32)
  # Static runtime: the executable imports only system DLLs. ASLR (high entropy) and NX stay on.
  set(TA_WIN_LINK -static -static-libgcc -static-libstdc++
                  -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
  # Reproducible executables: no link time stamp, and no source or build folder in what is
  # compiled (__FILE__, debug info). The build folder's map comes last: it may lie inside the
  # source folder, and the last matching map wins.
  list(APPEND TA_WIN_LINK -Wl,--no-insert-timestamp)
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
                      -ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

  # winhttp.dll and comctl32.dll are not among the system's known DLLs, so as ordinary imports
  # the loader would look for them (and comctl32's own dependencies) beside the executable before
  # the program can restrict the search to System32. Delay-loaded, they are loaded at first use,
  # after SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32).
  # user32.dll and gdi32.dll are known DLLs on Windows, but under Wine they are not, and Wine's
  # user32 imports version.dll and loads imm32.dll as it starts: as ordinary imports both were
  # taken from beside the executable (measured by tests/dll_planting). A function missing from a
  # .def file silently becomes an ordinary import again; tests/dll_planting checks the imports.
  set(ta_delay_libs)
  foreach(dll winhttp comctl32 user32 gdi32)
    set(lib ${CMAKE_BINARY_DIR}/delayload/lib${dll}_delay.a)
    add_custom_command(OUTPUT ${lib}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/delayload
      COMMAND ${TA_MINGW_PREFIX}-dlltool --input-def ${CMAKE_SOURCE_DIR}/cmake/delayload/${dll}.def
              --output-delaylib ${lib} --dllname ${dll}.dll
      DEPENDS ${CMAKE_SOURCE_DIR}/cmake/delayload/${dll}.def VERBATIM)
    list(APPEND ta_delay_libs ${lib})
  endforeach()
  add_custom_target(ta_delay_imports DEPENDS ${ta_delay_libs})

  add_library(ta_win STATIC)
  add_dependencies(ta_win ta_delay_imports)
  target_link_libraries(ta_win PUBLIC ta_core ${ta_delay_libs} gdi32 uxtheme)
  ta_warnings(ta_win)

  target_link_options(ta_core_tests PRIVATE ${TA_WIN_LINK})

  add_executable(ta_win_tests)
  target_link_libraries(ta_win_tests PRIVATE ta_win GTest::gmock GTest::gtest_main)
  ta_service_addresses(ta_win_tests "${MANIFEST_BASE_URL}" "${PLATFORM_TOOLS_BASE_URL}")
  target_link_options(ta_win_tests PRIVATE ${TA_WIN_LINK})
  ta_warnings(ta_win_tests)

  # The program: the entry point, its manifest, and the service addresses it talks to.
  function(ta_add_program target manifest_url tools_url)
    add_executable(${target} WIN32 ${CMAKE_SOURCE_DIR}/src/shell/main_win.cpp
                                    ${CMAKE_SOURCE_DIR}/res/app.rc)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/res/app.rc PROPERTIES
                                OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/res/app.manifest)
    target_link_libraries(${target} PRIVATE ta_win)
    ta_service_addresses(${target} "${manifest_url}" "${tools_url}")
    # The linker map (<target>.map) shows every archive member in the link; scripts/package.sh
    # checks the release's licence notices against it.
    target_link_options(${target} PRIVATE ${TA_WIN_LINK} -municode -s -Wl,--gc-sections
                        -Wl,-Map=${CMAKE_BINARY_DIR}/${target}.map)
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
    ta_warnings(${target})
  endfunction()
endif()
