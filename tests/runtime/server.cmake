# The discovery server: its protocol and registry directly, and the real
# tavo-discovery program against well- and ill-behaved clients.
if(TARGET tavo_discovery_core)
  add_executable(server_registry_test server_registry_test.cpp)
  target_link_libraries(server_registry_test PRIVATE tavo_discovery_core Qt5::Test)
  add_test(NAME server_registry COMMAND server_registry_test)
endif()

if(TARGET tavo-discovery)
  find_package(Qt5 COMPONENTS Network REQUIRED)
  add_executable(server_program_test server_program_test.cpp)
  target_link_libraries(server_program_test PRIVATE tavo_runtime Qt5::Test Qt5::Network)
  target_compile_definitions(server_program_test PRIVATE TAVO_DISCOVERY="$<TARGET_FILE:tavo-discovery>")
  add_dependencies(server_program_test tavo-discovery)
  add_test(NAME server_program COMMAND ${TAVO_ISOLATE} $<TARGET_FILE:server_program_test>)
endif()
