# Every saved fuzzing input (corpus and crashes) replayed through its fuzz
# target with the normal build, so a parser change that breaks one fails here.
set(fuzz_libraries_stream tavo_runtime)
set(fuzz_libraries_speedhq tavo_runtime)
set(fuzz_libraries_discovery tavo_runtime)
set(fuzz_libraries_server tavo_discovery_core)
set(fuzz_libraries_analysis tavo_tools)
set(fuzz_libraries_record tavo_ndi_core)
set(fuzz_targets stream discovery server analysis record)
if(TAVO_WITH_SPEEDHQ) # its oracle is libavcodec
  list(APPEND fuzz_targets speedhq)
endif()
foreach(target ${fuzz_targets})
  add_executable(fuzz_replay_${target} ${PROJECT_SOURCE_DIR}/fuzz/${target}_fuzz.cpp
                                       ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(fuzz_replay_${target} PRIVATE ${fuzz_libraries_${target}})
  add_test(NAME fuzz_replay_${target}
           COMMAND fuzz_replay_${target} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${target}
                   ${PROJECT_SOURCE_DIR}/fuzz/crashes/${target})
endforeach()
