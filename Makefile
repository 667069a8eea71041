# The two commands of the README. Both do every set-up step on a fresh Debian 12 machine.
PRESET ?= default
BUILD_DIR := build/$(PRESET)
JOBS ?= $(shell nproc)

.PHONY: deps configure build build-program run test clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

# Only the program and what it links (its libraries and resources): no test or benchmark programs.
build-program: configure
	cmake --build --preset $(PRESET) --target tolmar -j $(JOBS)

# Starts the program on the embedded default data folder (pocket mode: "tolmardata" next to the program).
run: build-program
	bash scripts/prepare-run.sh $(BUILD_DIR)/bin
	$(BUILD_DIR)/bin/tolmar

test: build
	ctest --preset $(PRESET) -j $(JOBS)

clean:
	rm -rf build
