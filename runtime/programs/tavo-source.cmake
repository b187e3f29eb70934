# tavo-source: the test-source sender. Its pure parts (options, pattern,
# schedule) form a library the tests link.
set(tavo_source_dir ${CMAKE_CURRENT_SOURCE_DIR}/tavo_source)
add_library(tavo_source_core STATIC
  ${tavo_source_dir}/sourceoptions.cpp
  ${tavo_source_dir}/patternrenderer.cpp
  ${tavo_source_dir}/sendschedule.cpp)
target_include_directories(tavo_source_core PUBLIC ${tavo_source_dir})

add_executable(tavo-source ${tavo_source_dir}/main.cpp ${tavo_source_dir}/testsource.cpp
  ${tavo_source_dir}/truthlog.cpp)
target_link_libraries(tavo-source PRIVATE tavo_source_core tavo_runtime Threads::Threads)
install(TARGETS tavo-source RUNTIME DESTINATION bin)
