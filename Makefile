# Two entry points for a fresh machine:
#   make run   set up, build, and run the main job (an import into the embedded SQLite database)
#   make test  set up, build, and run every test
PRESET ?= release
BUILD_DIR := build/$(PRESET)

.PHONY: setup build run test windows asan clean

setup:
	@bash scripts/setup.sh

build: setup
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET)

run: build
	@bash scripts/run-main.sh $(BUILD_DIR)

test: build
	@bash scripts/run-tests.sh $(BUILD_DIR)

windows: setup
	@bash scripts/windows-tests.sh

asan: setup
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan

clean:
	rm -rf build
