# Libraries come from Debian's packages; the same sources serve the Linux and the Windows build.

# nlohmann/json is header-only: point at its own folder, never at all of /usr/include.
set(TA_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${TA_THIRD_PARTY_INCLUDE})
if(NOT EXISTS ${TA_THIRD_PARTY_INCLUDE}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${TA_THIRD_PARTY_INCLUDE}/nlohmann SYMBOLIC)
endif()
add_library(ta_json INTERFACE)
target_include_directories(ta_json SYSTEM INTERFACE ${TA_THIRD_PARTY_INCLUDE})

# zlib: the static library of libz-mingw-w64-dev for Windows, the system one on Linux.
if(WIN32)
  add_library(ta_zlib STATIC IMPORTED)
  set_target_properties(ta_zlib PROPERTIES IMPORTED_LOCATION /usr/${TA_MINGW_PREFIX}/lib/libz.a)
else()
  find_package(ZLIB REQUIRED)
  add_library(ta_zlib INTERFACE)
  target_link_libraries(ta_zlib INTERFACE ZLIB::ZLIB)
endif()

# GoogleTest from the sources that libgtest-dev installs.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
