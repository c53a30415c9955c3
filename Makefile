# One entry for the whole build: CMake for the engine and the host, Emscripten for the
# engine's WebAssembly module, Vite for the interface. Each folder's fragment adds its own
# targets; this file only strings them together.
#
#   make run      build everything and start the application
#   make check    build everything, run the linters and every test
#   make dev      interface in browser development mode (http://localhost:5310)
#   make bench    speed and memory figures
#   make fuzz     every fuzz target for FUZZ_SECONDS (120) each

BUILD := $(CURDIR)/build
JOBS  ?= 2
# WERROR=ON or OFF sets the CMake builds' QUORVANE_WERROR (warnings as errors); unset, each
# build folder keeps the value it was configured with (OFF at first).
WERROR ?=
CMAKE_WERROR = $(if $(WERROR),-DQUORVANE_WERROR=$(WERROR))
export NODE_PATH := /usr/share/nodejs

.PHONY: all build test check run dev dev-data bench clean
all: build

include engine/engine.mk
include ui/ui.mk
include host/host.mk

build: engine ui host

test: engine-test host-test onnx-check ui-test ui-e2e host-e2e package-test

# Every C++ build of the check fails on a compiler warning of the project's own code.
check:
	$(MAKE) WERROR=ON build format-check ui-typecheck lint
	$(MAKE) WERROR=ON test
	$(MAKE) WERROR=ON sanitize-test fuzz-check

run: build
	$(HOST_BIN)

bench: engine-bench storage-bench ui-bench window-bench

# MNIST status and read on the real files.
.PHONY: storage-bench
storage-bench: host real-mnist
	$(HOST_BUILD)/quorvane_storage_bench

clean:
	rm -rf $(BUILD)

# The native suites under AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz
# targets (libFuzzer) built with them: `make fuzz` runs each for FUZZ_SECONDS, `make check`
# briefly on the committed corpus.
FUZZ_SECONDS       ?= 120
FUZZ_CHECK_SECONDS ?= 30
FUZZERS             = $(ENGINE_FUZZERS) $(HOST_FUZZERS)

.PHONY: sanitize-test fuzz fuzz-check
sanitize-test: engine-sanitize-test host-sanitize-test

fuzz: engine-sanitize host-sanitize
	scripts/run-fuzzers.sh $(FUZZ_SECONDS) $(BUILD)/fuzz $(FUZZERS)

fuzz-check: engine-sanitize host-sanitize
	scripts/run-fuzzers.sh $(FUZZ_CHECK_SECONDS) $(BUILD)/fuzz $(FUZZERS)

# One style for the C++ (clang-format) and for the page and its tools (Prettier).
# `make format` applies them; `make check` fails on any difference.
CXX_SOURCES  = $(shell git ls-files '*.cpp' '*.h')
PRETTIER     = cd ui && npx prettier --ignore-path ../.prettierignore
PRETTIER_ON  = . ../engine/web ../host/e2e ../host/bench ../host/packaging ../host/app/bridge.js

.PHONY: format format-check
format:
	@clang-format -i $(CXX_SOURCES)
	$(PRETTIER) --log-level warn --write $(PRETTIER_ON)

format-check:
	@clang-format --dry-run --Werror $(CXX_SOURCES)
	$(PRETTIER) --log-level warn --check $(PRETTIER_ON)
