# Fails when a program imports one of the DELAYLOADED DLLs the ordinary way.
cmake_minimum_required(VERSION 3.25)
#   cmake -DOBJDUMP=<objdump> -DPROGRAMS=<exe;...> -DDELAYLOADED=<name;...> -P check_imports.cmake
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${OBJDUMP} -p ${program} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot read the imports of ${program}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
  string(TOLOWER "${imports}" imports)
  foreach(dll IN LISTS DELAYLOADED)
    if("dll name: ${dll}.dll" IN_LIST imports)
      message(FATAL_ERROR "${program} imports ${dll}.dll directly: add the functions it uses "
                          "from ${dll}.dll to cmake/delayload/${dll}.def")
    endif()
  endforeach()
endforeach()
