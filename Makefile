# Convenience targets over CMake. The build lives in build/ (BUILD=... to move it).
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo test clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/pclraster examples/sample.ppm > $(BUILD)/sample.pcl
	@echo "demo: the job for examples/sample.ppm is in $(BUILD)/sample.pcl ($$(wc -c < $(BUILD)/sample.pcl) bytes)"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
