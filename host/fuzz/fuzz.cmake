# libFuzzer targets of the host, built only in the sanitizer build (clang), whose libraries
# already carry the coverage instrumentation and the sanitizers.
set(QUORVANE_HOST_FUZZERS model_header_fuzzer user_digits_fuzzer gzip_fuzzer bridge_arguments_fuzzer)
foreach(fuzzer ${QUORVANE_HOST_FUZZERS})
  add_executable(${fuzzer} ${CMAKE_CURRENT_LIST_DIR}/${fuzzer}.cpp)
  target_link_libraries(${fuzzer} PRIVATE quorvane_app quorvane_storage)
  target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
endforeach()
