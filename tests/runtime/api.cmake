# The C API itself: what the installed library offers an outside client, and
# the handles every backend call goes through.
add_test(NAME installed_api
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/installed_api.sh ${PROJECT_BINARY_DIR}
                 ${CMAKE_CURRENT_LIST_DIR}/cclient_api.c ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER} ${TAVO_ISOLATE})
# Its client is built with plain flags, which cannot link a sanitized library.
set_tests_properties(installed_api PROPERTIES TIMEOUT 300 DISABLED "$<BOOL:${TAVO_SANITIZE}>")

add_executable(handles_test handles_test.cpp)
set_target_properties(handles_test PROPERTIES AUTOMOC ON)
target_link_libraries(handles_test PRIVATE tavo_runtime Qt5::Test)
add_test(NAME handles COMMAND ${TAVO_ISOLATE} $<TARGET_FILE:handles_test>)
set_property(TEST handles APPEND PROPERTY ENVIRONMENT TAVO_NDI_RUNTIME=builtin)
