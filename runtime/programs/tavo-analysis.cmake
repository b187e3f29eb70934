# tavo-analysis: our analysis tool, the window's ANALYSIS mode runs it. Its
# pure parts (command line, per-second meter) form a library the tests link.
set(tavo_analysis_dir ${CMAKE_CURRENT_SOURCE_DIR}/tavo_analysis)
add_library(tavo_analysis_core STATIC ${tavo_analysis_dir}/analysisoptions.cpp ${tavo_analysis_dir}/receivemeter.cpp)
target_include_directories(tavo_analysis_core PUBLIC ${tavo_analysis_dir})

add_executable(tavo-analysis ${tavo_analysis_dir}/main.cpp)
target_link_libraries(tavo-analysis PRIVATE tavo_analysis_core tavo_runtime Threads::Threads)
install(TARGETS tavo-analysis RUNTIME DESTINATION bin)
