# tavo-discovery: the discovery server. Its registry (the protocol state
# without sockets) is a library of its own for the tests and fuzzers.
set(tavo_discovery_dir ${CMAKE_CURRENT_LIST_DIR}/tavo_discovery)
add_library(tavo_discovery_core STATIC ${tavo_discovery_dir}/serverregistry.cpp
                                       ${tavo_discovery_dir}/discoveryserver.cpp)
target_include_directories(tavo_discovery_core PUBLIC ${tavo_discovery_dir})
target_link_libraries(tavo_discovery_core PUBLIC tavo_runtime)

add_executable(tavo-discovery ${tavo_discovery_dir}/main.cpp)
target_link_libraries(tavo-discovery PRIVATE tavo_discovery_core)
install(TARGETS tavo-discovery RUNTIME DESTINATION bin)
