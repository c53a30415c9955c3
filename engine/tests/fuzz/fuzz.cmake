# libFuzzer targets, built only in the sanitizer build (clang): every library of that build
# already carries the coverage instrumentation and the sanitizers, so the targets link them
# as they are.
foreach(fuzzer model_reader_fuzzer message_decoding_fuzzer)
  add_executable(${fuzzer} ${CMAKE_CURRENT_LIST_DIR}/${fuzzer}.cpp)
  target_link_libraries(${fuzzer} PRIVATE quorvane_service)
  target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
endforeach()
