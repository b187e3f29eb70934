# tavo-source: its command line, picture and schedule as pure functions, and
# the program itself found and received through the runtime.
foreach(name source_options source_pattern source_schedule)
  add_executable(${name}_test ${CMAKE_CURRENT_SOURCE_DIR}/${name}_test.cpp)
  target_link_libraries(${name}_test PRIVATE tavo_source_core Qt5::Core Qt5::Test)
  add_test(NAME ${name} COMMAND ${name}_test)
endforeach()
target_compile_definitions(source_options_test PRIVATE TAVO_SOURCE_PATH="$<TARGET_FILE:tavo-source>")
add_dependencies(source_options_test tavo-source)

add_executable(source_e2e_test ${CMAKE_CURRENT_SOURCE_DIR}/source_e2e_test.cpp)
target_link_libraries(source_e2e_test PRIVATE tavo_source_core tavo_runtime Qt5::Core Qt5::Test)
target_compile_definitions(source_e2e_test PRIVATE TAVO_SOURCE_PATH="$<TARGET_FILE:tavo-source>")
add_dependencies(source_e2e_test tavo-source)
add_test(NAME source_e2e COMMAND ${TAVO_ISOLATE} $<TARGET_FILE:source_e2e_test>)
