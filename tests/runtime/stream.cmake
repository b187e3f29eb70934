# Streams of the built-in runtime: between processes on loopback, and fed
# malformed bytes from fake peers. Senders announce themselves, so every test
# that starts one runs in a network namespace of its own.
set(stream_dir ${CMAKE_CURRENT_LIST_DIR})

add_executable(stream_test_sender ${stream_dir}/stream_test_sender.cpp)
target_link_libraries(stream_test_sender PRIVATE tavo_runtime)
add_executable(slot_taker ${stream_dir}/slot_taker.cpp)
target_link_libraries(slot_taker PRIVATE tavo_runtime)
add_executable(stream_test_receiver ${stream_dir}/stream_test_receiver.cpp)
target_link_libraries(stream_test_receiver PRIVATE tavo_runtime)
add_executable(cclient_receive ${stream_dir}/cclient_receive.c)
set_target_properties(cclient_receive PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON)
target_include_directories(cclient_receive PRIVATE ${PROJECT_SOURCE_DIR}/runtime/include)
target_link_libraries(cclient_receive PRIVATE tavo_ndi)

add_executable(stream_tests ${stream_dir}/stream_tests.cpp)
set_target_properties(stream_tests PROPERTIES AUTOMOC ON)
target_link_libraries(stream_tests PRIVATE tavo_runtime Qt5::Core Qt5::Test)
target_compile_definitions(stream_tests PRIVATE
  STREAM_TEST_SENDER="$<TARGET_FILE:stream_test_sender>"
  STREAM_TEST_RECEIVER="$<TARGET_FILE:stream_test_receiver>"
  CCLIENT_RECEIVE="$<TARGET_FILE:cclient_receive>")
add_dependencies(stream_tests stream_test_sender stream_test_receiver cclient_receive)
add_test(NAME stream_tests COMMAND ${TAVO_ISOLATE} $<TARGET_FILE:stream_tests>)
set_tests_properties(stream_tests PROPERTIES TIMEOUT 900)

add_executable(malformed_tests ${stream_dir}/malformed_tests.cpp ${stream_dir}/malformed_cases.h)
set_target_properties(malformed_tests PROPERTIES AUTOMOC ON)
target_link_libraries(malformed_tests PRIVATE tavo_runtime Qt5::Core Qt5::Test)
add_test(NAME malformed_tests COMMAND ${TAVO_ISOLATE} $<TARGET_FILE:malformed_tests>)
set_tests_properties(malformed_tests PROPERTIES TIMEOUT 900)

add_executable(stream_format_tests ${stream_dir}/stream_format_tests.cpp)
set_target_properties(stream_format_tests PROPERTIES AUTOMOC ON)
target_link_libraries(stream_format_tests PRIVATE tavo_runtime Qt5::Core Qt5::Test)
add_test(NAME stream_format_tests COMMAND stream_format_tests)

# Replaces malloc to count; the sanitizers replace it themselves.
if(NOT TAVO_SANITIZE)
  add_executable(stream_allocations ${stream_dir}/stream_allocations.cpp)
  target_link_libraries(stream_allocations PRIVATE tavo_runtime)
  foreach(mode raw prepared)
    add_test(NAME stream_allocations_${mode} COMMAND ${TAVO_ISOLATE} $<TARGET_FILE:stream_allocations> ${mode})
    set_tests_properties(stream_allocations_${mode} PROPERTIES TIMEOUT 300)
  endforeach()
endif()

# These test the built-in backend itself, never an installed runtime.
set(stream_tests stream_tests malformed_tests stream_format_tests)
if(NOT TAVO_SANITIZE)
  list(APPEND stream_tests stream_allocations_raw stream_allocations_prepared)
endif()
set_property(TEST ${stream_tests} APPEND PROPERTY ENVIRONMENT TAVO_NDI_RUNTIME=builtin)
