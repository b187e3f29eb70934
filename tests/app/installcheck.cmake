# cmake --install into a prefix with a space in it: the menu entry starts the
# installed program by its absolute path.
#   cmake -DBUILD=<build folder> -DPREFIX=<prefix> -P installcheck.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}" RESULT_VARIABLE result
                OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
file(STRINGS "${PREFIX}/share/applications/tavo.desktop" exec REGEX "^Exec=")
set(program "${PREFIX}/bin/KorvaneNDITavo")
if(NOT exec STREQUAL "Exec=\"${program}\"")
  message(FATAL_ERROR "tavo.desktop says ${exec}, not Exec=\"${program}\"")
endif()
if(NOT EXISTS "${program}" OR IS_DIRECTORY "${program}")
  message(FATAL_ERROR "${program} was not installed")
endif()
file(REMOVE_RECURSE "${PREFIX}")
