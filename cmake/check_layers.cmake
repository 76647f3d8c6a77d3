# The layer check: fails when a file under src/ includes from a folder that its folder's
# libraries do not build on (a layer above it, or a subsystem beside it that it does not use),
# when code that is not a test includes test support, or when a portable file (one not named
# *_win.*) includes a Windows-only header.
#   cmake -DSOURCE_DIR=<tree> -DLAYERS=<build>/layers.cmake -P check_layers.cmake
# LAYERS is written by the build from the layer libraries' USES (ta_write_layer_table); folders
# that this build does not make (the window and the application in a Linux build) are left to
# the build that does.
cmake_minimum_required(VERSION 3.25)
include(${LAYERS})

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
    set(allowed ${TA_MAY_INCLUDE_${folder}})
    if(file MATCHES "_test\\.(cpp|h)$")
      list(APPEND allowed test_support)
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      if(line MATCHES "\"([^/\"]+)/[^\"]*\"" AND IS_DIRECTORY ${SOURCE_DIR}/src/${CMAKE_MATCH_1})
        set(target ${CMAKE_MATCH_1})
        if(NOT target IN_LIST allowed)
          string(STRIP "${line}" line)
          string(APPEND problems "\n  ${file}: ${line}: ${folder} does not build on ${target}")
        endif()
      endif()
      if(NOT file MATCHES "_win(_test)?\\.(cpp|h)$" AND
         (line MATCHES "<windows\\.h>" OR line MATCHES "_win\\.h\""))
        string(STRIP "${line}" line)
        string(APPEND problems "\n  ${file}: ${line}: a portable file includes a Windows header")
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
