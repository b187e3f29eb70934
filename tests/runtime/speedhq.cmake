# Our SpeedHQ decoder against libavcodec's (the oracle), on both its paths;
# run a second time with TAVO_NDI_SIMD=plain, as on a CPU without AVX2.
if(TAVO_WITH_SPEEDHQ)
  add_executable(speedhq_decoder_tests ${CMAKE_CURRENT_LIST_DIR}/speedhq_decoder_tests.cpp)
  set_target_properties(speedhq_decoder_tests PROPERTIES AUTOMOC ON)
  target_link_libraries(speedhq_decoder_tests PRIVATE tavo_runtime Qt5::Core Qt5::Test)
  add_test(NAME speedhq_decoder_tests COMMAND speedhq_decoder_tests)
  add_test(NAME speedhq_decoder_tests_plain COMMAND speedhq_decoder_tests)
  set_tests_properties(speedhq_decoder_tests_plain PROPERTIES ENVIRONMENT TAVO_NDI_SIMD=plain)
endif()
