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

engine-test: engine-native
	ctest --test-dir $(ENGINE_NATIVE) --output-on-failure

engine-bench: engine-native
	$(ENGINE_NATIVE)/engine_core_bench
