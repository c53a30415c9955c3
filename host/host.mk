# Host: the native application (GTK + WebKitGTK shell over GUI-free commands and storage).
HOST_BUILD := $(BUILD)/host
HOST_BIN   := $(HOST_BUILD)/quorvane

.PHONY: host host-test host-e2e

host: ui
	cmake -S host -B $(HOST_BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORVANE_UI_DIST=$(UI_DIST) >/dev/null
	cmake --build $(HOST_BUILD) -j $(JOBS)

host-test: host
	ctest --test-dir $(HOST_BUILD) --output-on-failure

host-e2e: host
