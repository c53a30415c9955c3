# Interface: Vite build (embedded into the host), unit tests, end-to-end tests in Chromium,
# and browser development mode.
UI_DIST := $(BUILD)/ui

.PHONY: ui ui-test ui-e2e

ui: engine-wasm
	cd ui && npx vite build

ui-test:
	cd ui && npx vitest run

ui-e2e: ui
