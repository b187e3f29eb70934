# tavo-benchmark: our benchmark tool, the window's BENCHMARK dialog runs it.
# Its stream search and output lines form a library the tests link; it
# replays tavo-source's test picture.
set(tavo_benchmark_dir ${CMAKE_CURRENT_SOURCE_DIR}/tavo_benchmark)
add_library(tavo_benchmark_core STATIC ${tavo_benchmark_dir}/streamsearch.cpp)
target_include_directories(tavo_benchmark_core PUBLIC ${tavo_benchmark_dir})

add_executable(tavo-benchmark ${tavo_benchmark_dir}/main.cpp)
target_link_libraries(tavo-benchmark PRIVATE tavo_benchmark_core tavo_source_core tavo_runtime Threads::Threads)
install(TARGETS tavo-benchmark RUNTIME DESTINATION bin)
