# tavo-analysis and tavo-benchmark: their pure parts (command line, meter,
# stream search) and the programs themselves against real tavo-source
# processes, each in a network namespace of its own.
add_executable(analysis_tools_test ${CMAKE_CURRENT_SOURCE_DIR}/analysis_tools_test.cpp)
target_link_libraries(analysis_tools_test PRIVATE tavo_analysis_core tavo_benchmark_core Qt5::Core Qt5::Test)
add_test(NAME analysis_tools COMMAND analysis_tools_test)

add_executable(analysis_e2e_test ${CMAKE_CURRENT_SOURCE_DIR}/analysis_e2e_test.cpp
                                 ${PROJECT_SOURCE_DIR}/tests/ndi/sourceprocess.h)
target_include_directories(analysis_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/ndi)
target_link_libraries(analysis_e2e_test PRIVATE Qt5::Core Qt5::Test)
target_compile_definitions(analysis_e2e_test PRIVATE TAVO_SOURCE_PROGRAM="$<TARGET_FILE:tavo-source>"
                                                     TAVO_ANALYSIS_PROGRAM="$<TARGET_FILE:tavo-analysis>"
                                                     TAVO_BENCHMARK_PROGRAM="$<TARGET_FILE:tavo-benchmark>")
add_dependencies(analysis_e2e_test tavo-source tavo-analysis tavo-benchmark)
add_test(NAME analysis_e2e COMMAND ${TAVO_ISOLATE} $<TARGET_FILE:analysis_e2e_test>)
set_tests_properties(analysis_e2e PROPERTIES TIMEOUT 400)
