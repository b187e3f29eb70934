# Source discovery of the built-in backend.
add_executable(discovery_parsers_test discovery_parsers_test.cpp)
target_link_libraries(discovery_parsers_test PRIVATE tavo_runtime Qt5::Test)
add_test(NAME discovery_parsers COMMAND discovery_parsers_test)

add_executable(discovery_announcer discovery_announcer.cpp)
target_link_libraries(discovery_announcer PRIVATE tavo_runtime)

add_executable(discovery_finder_test discovery_finder_test.cpp)
target_link_libraries(discovery_finder_test PRIVATE tavo_runtime Qt5::Test)
target_compile_definitions(discovery_finder_test
                           PRIVATE TAVO_DISCOVERY_ANNOUNCER="$<TARGET_FILE:discovery_announcer>")
add_dependencies(discovery_finder_test discovery_announcer)
add_test(NAME discovery_finder COMMAND ${TAVO_ISOLATE} $<TARGET_FILE:discovery_finder_test>)
