# Engine: a native build (library, tests, benchmarks) and a WebAssembly build (the
# interface's worker module and the Node entry used by tests and benchmarks).
ENGINE_NATIVE := $(BUILD)/engine/native
ENGINE_WASM   := $(BUILD)/engine/wasm-build

.PHONY: engine engine-native engine-wasm engine-test engine-bench

engine: engine-native engine-wasm

engine-native:
	cmake -S engine -B $(ENGINE_NATIVE) -DCMAKE_BUILD_TYPE=Release $(CMAKE_WERROR) >/dev/null
	cmake --build $(ENGINE_NATIVE) -j $(JOBS)

# The outputs are copied to build/engine/ by the CMake build itself.
engine-wasm:
	emcmake cmake -S engine -B $(ENGINE_WASM) -DCMAKE_BUILD_TYPE=Release $(CMAKE_WERROR) >/dev/null
	cmake --build $(ENGINE_WASM) -j $(JOBS)

# Native tests, then the WebAssembly build from Node (the parity test runs a native tool too).
engine-test: engine-native engine-wasm
	ctest --test-dir $(ENGINE_NATIVE) --output-on-failure
	node --test engine/web/tests/

engine-bench: engine-native
	$(ENGINE_NATIVE)/engine_core_bench
	$(ENGINE_NATIVE)/engine_core_bench_host_cpu

# The WebAssembly build's training speed through the Node entry, beside the native figures.
.PHONY: engine-wasm-bench
engine-bench: engine-wasm-bench
engine-wasm-bench: engine-native engine-wasm real-mnist
	$(ENGINE_NATIVE)/service_bench
	node engine/web/bench/engine-bench.mjs

# The native suites under AddressSanitizer and UndefinedBehaviorSanitizer (clang), in a build of
# their own that also holds the engine's fuzz targets.
ENGINE_SANITIZE := $(BUILD)/asan/engine
ENGINE_FUZZERS  := $(foreach f,model_reader_fuzzer message_decoding_fuzzer,$(ENGINE_SANITIZE)/$(f):engine/tests/fuzz/corpus/$(f))

.PHONY: engine-sanitize engine-sanitize-test
engine-sanitize:
	CC=clang CXX=clang++ cmake -S engine -B $(ENGINE_SANITIZE) -DQUORVANE_SANITIZE=ON $(CMAKE_WERROR) >/dev/null
	cmake --build $(ENGINE_SANITIZE) -j $(JOBS)

engine-sanitize-test: engine-sanitize
	ctest --test-dir $(ENGINE_SANITIZE) -j $(JOBS) --output-on-failure
