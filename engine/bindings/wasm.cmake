# The WebAssembly builds of the engine: the interface's module worker and the Node entry used
# by tests and benchmarks. Both run the same service code as the native build.
if(NOT EMSCRIPTEN)
  return()
endif()

# Native exceptions of WebAssembly: the engine reports failures by exception, and this form
# costs nothing on the paths that do not throw (the JavaScript-based form slows every call).
# Bulk memory turns memset and memcpy (each batch's gradient zeroing among them) into
# memory.fill and memory.copy, which the browser runs natively, instead of store loops in the
# module's C library. Every engine that runs SIMD128 has bulk memory.
set(QUORVANE_WASM_FLAGS -fwasm-exceptions -msimd128 -mbulk-memory)
target_compile_options(quorvane_core PUBLIC ${QUORVANE_WASM_FLAGS})
target_compile_options(quorvane_service PUBLIC ${QUORVANE_WASM_FLAGS})

# Outputs go beside the build folder, into build/engine/.
set(QUORVANE_ENGINE_OUT ${CMAKE_BINARY_DIR}/.. CACHE PATH "Where the engine's WebAssembly outputs are written")
get_filename_component(QUORVANE_ENGINE_OUT ${QUORVANE_ENGINE_OUT} ABSOLUTE)

set(QUORVANE_GLUE ${CMAKE_CURRENT_SOURCE_DIR}/web/engine-glue.js)
set(QUORVANE_NODE_ENTRY ${CMAKE_CURRENT_SOURCE_DIR}/web/engine-node-entry.js)

# DYNAMIC_EXECUTION=0: the bindings build their call wrappers without eval or new Function,
# so the worker runs under the window's policy (script-src 'self' 'wasm-unsafe-eval').
# The optimiser inlines every function that has a single caller, whatever its size, which put
# each kernel inside a large function. The JavaScript engine compiles a function's optimised
# code only once its baseline code has run hot, in the background: the update's function took
# 28 ms of that while the first epoch ran its baseline code, where the momentum step alone
# takes 6 ms. Functions beyond 100 nodes keep their own body.
set(QUORVANE_WASM_LINK
  ${QUORVANE_WASM_FLAGS} -O3 -sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=100
  --bind -sDYNAMIC_EXECUTION=0
  -sMODULARIZE=1 -sEXPORT_NAME=createQuorvaneEngineModule
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB
  -sINITIAL_MEMORY=64MB
  --post-js ${QUORVANE_GLUE})

function(quorvane_engine_module target output_dir output_name suffix)
  add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/bindings/engine_bindings.cpp)
  target_link_libraries(${target} PRIVATE quorvane_service)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output_name} SUFFIX ${suffix}
    RUNTIME_OUTPUT_DIRECTORY ${output_dir}
    LINK_DEPENDS "${QUORVANE_GLUE};${QUORVANE_NODE_ENTRY}")
  target_link_options(${target} PRIVATE ${QUORVANE_WASM_LINK} ${ARGN})
endfunction()

# The worker's module: an ES module for a dedicated worker (Vite bundles it with the worker).
quorvane_engine_module(quorvane_engine_worker ${QUORVANE_ENGINE_OUT}/wasm quorvane-engine .mjs
  -sEXPORT_ES6=1 -sENVIRONMENT=worker)

# The Node entry: a CommonJS file exporting createEngine (the ES6 form fails under Node with
# this Emscripten). Node's own handlers for uncaught errors are left to the caller.
quorvane_engine_module(quorvane_engine_node ${QUORVANE_ENGINE_OUT} engine-node .cjs
  -sENVIRONMENT=node -sNODEJS_CATCH_EXIT=0 -sNODEJS_CATCH_REJECTION=0
  --extern-post-js ${QUORVANE_NODE_ENTRY})
