# The layer check's own test: run on the small tree in crossing/, it must fail and report exactly
# the lines of refused.txt, each refused include and nothing that should pass.
#   cmake -DCHECK=<check_layers.cmake> -P self_test.cmake
cmake_minimum_required(VERSION 3.25)
set(tree ${CMAKE_CURRENT_LIST_DIR}/crossing)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DLAYERS=${tree}/layers.cmake
                        -P ${CHECK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0)
  message(FATAL_ERROR "the layer check passed a tree full of crossings:\n${out}")
endif()

# CMake lists: a ";" in a line (none is expected) would split it.
string(REPLACE "\n" ";" lines "${out}")
set(reported)
foreach(line IN LISTS lines)
  if(line MATCHES "^ +src/")
    string(STRIP "${line}" line)
    list(APPEND reported "${line}")
  endif()
endforeach()
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/refused.txt expected REGEX "^src/")

set(missed ${expected})
list(REMOVE_ITEM missed ${reported})
set(extra ${reported})
list(REMOVE_ITEM extra ${expected})
if(missed OR extra)
  list(JOIN missed "\n  " missed)
  list(JOIN extra "\n  " extra)
  message(FATAL_ERROR "not refused:\n  ${missed}\nrefused, but should pass:\n  ${extra}\n"
                      "the check's output:\n${out}")
endif()
list(LENGTH expected count)
message(STATUS "layer check refused all ${count} crossings and nothing else")
