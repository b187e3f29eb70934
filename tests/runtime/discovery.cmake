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

# Between hosts: three namespaced hosts on a bridge (hosts.sh), real
# tavo-source senders, finders and the discovery server on them, and
# strangers (discovery_spoofer, slot_taker).
add_executable(discovery_probe discovery_probe.cpp)
target_link_libraries(discovery_probe PRIVATE tavo_runtime)
add_executable(discovery_spoofer discovery_spoofer.cpp)
target_link_libraries(discovery_spoofer PRIVATE tavo_runtime)

if(TARGET tavo-source AND TARGET tavo-discovery)
  add_executable(discovery_hosts_test discovery_hosts_test.cpp)
  target_link_libraries(discovery_hosts_test PRIVATE Qt5::Test)
  target_compile_definitions(discovery_hosts_test PRIVATE
    TAVO_SOURCE="$<TARGET_FILE:tavo-source>"
    TAVO_DISCOVERY="$<TARGET_FILE:tavo-discovery>"
    TAVO_DISCOVERY_PROBE="$<TARGET_FILE:discovery_probe>"
    TAVO_DISCOVERY_SPOOFER="$<TARGET_FILE:discovery_spoofer>"
    TAVO_SLOT_TAKER="$<TARGET_FILE:slot_taker>")
  add_dependencies(discovery_hosts_test discovery_probe discovery_spoofer slot_taker tavo-source tavo-discovery)
  add_test(NAME discovery_hosts
           COMMAND ${PROJECT_SOURCE_DIR}/tests/net/hosts.sh -n 3 $<TARGET_FILE:discovery_hosts_test>)
  set_tests_properties(discovery_hosts PROPERTIES SKIP_RETURN_CODE 77)
endif()
