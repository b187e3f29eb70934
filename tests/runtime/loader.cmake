# The system backend's loader and the backend choice.
add_library(loader_partial_ndi SHARED loader_partial.c)
target_include_directories(loader_partial_ndi PRIVATE ${PROJECT_SOURCE_DIR}/runtime/include)

# Our runtime as an older installed one: every required call, no counters.
add_library(loader_older_ndi SHARED ${PROJECT_SOURCE_DIR}/runtime/exports/exports.cpp
                                    $<TARGET_OBJECTS:tavo_builtin>)
target_include_directories(loader_older_ndi PRIVATE ${PROJECT_SOURCE_DIR}/runtime/dispatch
                                                    ${PROJECT_SOURCE_DIR}/runtime/builtin)
target_link_libraries(loader_older_ndi PRIVATE tavo_builtin)
target_link_options(loader_older_ndi PRIVATE -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/loader_older.map)

add_executable(loader_probe loader_probe.cpp)
target_link_libraries(loader_probe PRIVATE tavo_runtime Threads::Threads)

add_executable(loader_test loader_test.cpp)
target_link_libraries(loader_test PRIVATE Qt5::Test)
target_compile_definitions(loader_test PRIVATE
  TAVO_NDI_LIBRARY="$<TARGET_FILE:tavo_ndi>"
  LOADER_PARTIAL_LIBRARY="$<TARGET_FILE:loader_partial_ndi>"
  LOADER_OLDER_LIBRARY="$<TARGET_FILE:loader_older_ndi>"
  LOADER_PROBE="$<TARGET_FILE:loader_probe>")
add_dependencies(loader_test loader_probe loader_partial_ndi loader_older_ndi tavo_ndi)
# The round trip announces a source: in a network namespace of its own.
add_test(NAME loader COMMAND ${TAVO_ISOLATE} $<TARGET_FILE:loader_test>)

# Our programs export no dynamic symbols, so our NDIlib_* never interpose an
# installed runtime's.
set(loader_programs loader_probe)
foreach(program tavo-source tavo-discovery tavo-analysis tavo-benchmark KorvaneNDITavo)
  if(TARGET ${program})
    list(APPEND loader_programs ${program})
  endif()
endforeach()
foreach(program ${loader_programs})
  list(APPEND loader_program_files $<TARGET_FILE:${program}>)
endforeach()
add_test(NAME loader_exports COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/loader_exports.sh ${loader_program_files})
