# Streams of the built-in runtime between processes on loopback.
add_executable(stream_test_sender ${CMAKE_CURRENT_LIST_DIR}/stream_test_sender.cpp)
target_link_libraries(stream_test_sender PRIVATE tavo_runtime)
add_executable(stream_test_receiver ${CMAKE_CURRENT_LIST_DIR}/stream_test_receiver.cpp)
target_link_libraries(stream_test_receiver PRIVATE tavo_runtime)
