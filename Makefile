# Convenience targets over CMake. The build lives in build/ (BUILD=... to move it).
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60

.PHONY: all build demo test package sanitize fuzz tidy format bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/pclraster examples/sample.ppm > $(BUILD)/sample.pcl
	@echo "demo: the job for examples/sample.ppm is in $(BUILD)/sample.pcl ($$(wc -c < $(BUILD)/sample.pcl) bytes)"

test: build
	@[ -f $(BUILD)/tests/CTestTestfile.cmake ] || { echo "make test needs GoogleTest: install the Debian package libgtest-dev"; exit 1; }
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Debian packages: the programs and the CUPS driver, and (where PAPPL is
# installed) the printer application.
package: build
	cd $(BUILD) && cpack -G DEB
	@echo "package: $$(ls $(BUILD)/pclraster*.deb)"

# The whole test suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="$(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPCLRASTER_SANITIZE=ON -DPCLRASTER_BENCH=OFF"

# Replays the seed corpus and fuzzes each target for FUZZ_SECONDS (needs clang).
fuzz:
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPCLRASTER_FUZZ=ON -DPCLRASTER_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS)
	tests/fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# clang-tidy's bug and performance checks on the programs' sources.
tidy:
	cmake -S . -B $(BUILD) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON $(CMAKE_FLAGS) > /dev/null
	git ls-files 'src/*.cpp' 'tools/*.cpp' | xargs -P $(JOBS) -n 4 clang-tidy -p $(BUILD) --quiet

# Formats every C++ file in place with clang-format (.clang-format).
format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

# Whole-process timings, memory and instruction counts on the standard
# images (generated into $(BUILD)/bench-images, about 800 MB), then the
# microbenchmarks.
bench: build
	@[ -x $(BUILD)/bench/microbench ] || { echo "make bench needs Google Benchmark: install the Debian package libbenchmark-dev"; exit 1; }
	bench/run.sh $(BUILD)
	bench/app.sh $(BUILD)
	bench/mixed_pages.sh $(BUILD)
	$(BUILD)/bench/microbench

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz
