# Engine: a native build (library, tests, benchmarks) and a WebAssembly build (the
# interface's worker module and the Node entry used by tests and benchmarks).
ENGINE_NATIVE := $(BUILD)/engine/native
ENGINE_WASM   := $(BUILD)/engine/wasm-build

.PHONY: engine engine-native engine-wasm engine-test engine-bench

engine: engine-native engine-wasm

engine-native:
	cmake -S engine -B $(ENGINE_NATIVE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(ENGINE_NATIVE) -j $(JOBS)

# The outputs are copied to build/engine/ by the CMake build itself.
engine-wasm:
	emcmake cmake -S engine -B $(ENGINE_WASM) -DCMAKE_BUILD_TYPE=Release >/dev/null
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
