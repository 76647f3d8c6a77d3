# The layer check: a readable list of every #include under src/ that crosses the layers. It
# refuses, in any file under src/<folder>/:
#   - an include, quoted or in angle brackets, of a header of a folder under src/ that the
#     folder's libraries do not build on (a layer above, or a subsystem beside it that it does
#     not use), or of test support from code that is not a test (*_test.*);
#   - an include that climbs out of its folder with "..", or one the check cannot read
#     (#include MACRO);
#   - in a portable file (one not named *_win.* or *_win_test.*): a project header named *_win.h,
#     and every header that is not the C or C++ standard library, a third-party library of the
#     project (THIRD_PARTY below) or a project header. So no Windows header gets in under any
#     name (windows.h, winhttp.h, commctrl.h, shellapi.h, winternl.h, Windows.h, ...), nor a
#     POSIX one, which a Windows build lacks.
# The build holds the first kind too: a library's include path holds only the headers of its own
# folder and of the layers it builds on (cmake/targets.cmake), so such an include does not
# compile. The rest only this check sees.
#   cmake -DSOURCE_DIR=<tree> -DLAYERS=<build>/layers.cmake -P check_layers.cmake
# LAYERS is written by the build from the layer libraries' USES (ta_write_layer_table); folders
# that this build does not make (the window and the application in a Linux build) are left to
# the build that does.
cmake_minimum_required(VERSION 3.25)
include(${LAYERS})

# The C++ standard library's headers have no extension; these are the C standard's (C17).
set(C_STANDARD_HEADERS assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h
    limits.h locale.h math.h setjmp.h signal.h stdalign.h stdarg.h stdatomic.h stdbool.h
    stddef.h stdint.h stdio.h stdlib.h stdnoreturn.h string.h tgmath.h threads.h time.h uchar.h
    wchar.h wctype.h)
# The third-party libraries of the portable code (cmake/third_party.cmake): a header's name, or
# its library's folder.
set(THIRD_PARTY nlohmann/ zlib.h gtest/ gmock/)

function(is_portable_library_header name result)
  set(${result} FALSE PARENT_SCOPE)
  if(name MATCHES "^[A-Za-z0-9_]+$" OR name IN_LIST C_STANDARD_HEADERS)
    set(${result} TRUE PARENT_SCOPE)
  endif()
  foreach(prefix IN LISTS THIRD_PARTY)
    string(FIND "${name}" "${prefix}" at)
    if(at EQUAL 0 AND (prefix MATCHES "/$" OR name STREQUAL prefix))
      set(${result} TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

file(GLOB entries LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
set(problems)
set(checked 0)
foreach(folder IN LISTS entries)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/src/${folder} OR NOT folder IN_LIST TA_LAYER_FOLDERS)
    continue()
  endif()
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/${folder}/*.h
       ${SOURCE_DIR}/src/${folder}/*.cpp)
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    get_filename_component(file_dir ${SOURCE_DIR}/${file} DIRECTORY)
    set(allowed ${TA_MAY_INCLUDE_${folder}})
    if(file MATCHES "_test\\.(cpp|h)$")
      list(APPEND allowed test_support)
    endif()
    set(portable TRUE)
    if(file MATCHES "_win(_test)?\\.(cpp|h)$")
      set(portable FALSE)
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      string(STRIP "${line}" line)
      set(why)
      if(NOT line MATCHES "^#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
        set(why "an include the check cannot read")
      else()
        set(quoted FALSE)
        if(CMAKE_MATCH_1 STREQUAL "\"")
          set(quoted TRUE)
        endif()
        set(name ${CMAKE_MATCH_2})
        string(REGEX MATCH "^[^/]+" top "${name}")
        if(name MATCHES "(^|/)\\.\\.(/|$)")
          set(why "it leaves its folder")
        elseif(quoted AND NOT name MATCHES "/" AND EXISTS ${file_dir}/${name})
          # A header beside the file: its own layer.
          if(portable AND name MATCHES "_win\\.h$")
            set(why "a portable file includes a Windows header")
          endif()
        elseif(name MATCHES "/" AND IS_DIRECTORY ${SOURCE_DIR}/src/${top})
          if(NOT top IN_LIST allowed)
            set(why "${folder} does not build on ${top}")
          elseif(portable AND name MATCHES "_win\\.h$")
            set(why "a portable file includes a Windows header")
          endif()
        elseif(portable)
          is_portable_library_header("${name}" known)
          if(NOT known)
            set(why "a portable file includes a header outside the standard library and the \
project's libraries")
          endif()
        endif()
      endif()
      if(why)
        string(APPEND problems "\n  ${file}: ${line}: ${why}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes that cross the layers:${problems}")
endif()
if(checked EQUAL 0)
  message(FATAL_ERROR "no source file found under ${SOURCE_DIR}/src")
endif()
message(STATUS "layer check: ${checked} files, every include within its layers")
