# Every saved fuzzing input (corpus and crashes) replayed through its fuzz
# target with the normal build, so a parser change that breaks one fails here.
foreach(target stream discovery)
  add_executable(fuzz_replay_${target} ${PROJECT_SOURCE_DIR}/fuzz/${target}_fuzz.cpp
                                       ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(fuzz_replay_${target} PRIVATE tavo_runtime)
  add_test(NAME fuzz_replay_${target}
           COMMAND fuzz_replay_${target} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${target}
                   ${PROJECT_SOURCE_DIR}/fuzz/crashes/${target})
endforeach()
