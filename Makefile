# Thin wrapper around CMake; `make test` and `make demo` are the two commands a newcomer needs.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all configure build test test-fast test-slow test-sanitize fuzz fuzz-build fuzz-ci demo bench clean format format-check

all: build

# The build system is the mark of a finished configure: a configure that
# failed leaves a CMakeCache.txt but no Makefile, and is run again (from a
# clean cache, so that nothing it found wrong is kept) by the next make.
$(BUILD_DIR)/Makefile:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) || \
	  { rm -f $(BUILD_DIR)/CMakeCache.txt; exit 1; }

configure: $(BUILD_DIR)/Makefile

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Without GoogleTest the configure leaves a note instead of the tests; it is
# asked again first, in case GoogleTest has been installed since.
NO_TESTS_NOTE = $(BUILD_DIR)/tests-not-built.txt
define check_tests_built
	@if [ -f $(NO_TESTS_NOTE) ]; then cmake $(BUILD_DIR) >/dev/null && cmake --build $(BUILD_DIR) -j $(JOBS) >/dev/null; fi
	@if [ -f $(NO_TESTS_NOTE) ]; then cat $(NO_TESTS_NOTE) >&2; exit 1; fi
endef

test: build
	$(check_tests_built)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-fast: build
	$(check_tests_built)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) -LE slow

test-slow: build
	$(check_tests_built)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) -L slow

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer;
# any report stops the test that hit it and fails the run. SANITIZE_LABELS
# chooses the tests (default: all but those labelled slow).
SANITIZE_DIR ?= build-sanitize
SANITIZE_LABELS ?= -LE slow
SANITIZER_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

test-sanitize:
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOF_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) $(SANITIZE_LABELS)

# libFuzzer targets (clang); `make fuzz TARGET=scan_table FUZZ_SECONDS=600` fuzzes
# one target for longer, `make fuzz-ci` gives every target a short run.
FUZZ_DIR ?= build-fuzz
TARGET ?= scan_table
FUZZ_SECONDS ?= 60
FUZZ_CI_SECONDS ?= 20

fuzz-build:
	FUZZ_BUILD_DIR=$(FUZZ_DIR) fuzz/build.sh

fuzz: fuzz-build
	FUZZ_BUILD_DIR=$(FUZZ_DIR) fuzz/run.sh $(TARGET) $(FUZZ_SECONDS)

fuzz-ci: fuzz-build
	FUZZ_BUILD_DIR=$(FUZZ_DIR) fuzz/run_all.sh $(FUZZ_CI_SECONDS)

demo: build
	tools/demo.sh $(BUILD_DIR)

bench: build
	bench/run.sh $(BUILD_DIR)

# gapfinder.out and bandprofile.out at 100 million rows against 10 million
# (about 10 GB of memory and 11 GB of disk in /tmp; not part of make test).
# BENCH_SCALE_FLAGS=--keep keeps the generated data for the next run.
# The hand-written kernels beside their plain twins (Google Benchmark).
.PHONY: bench-kernels
bench-kernels: build
	bench/kernels/run.sh $(BUILD_DIR) $(BENCH_KERNELS_FLAGS)

# vof-distance against gapfinder.out, and voftools.distance against scipy's cKDTree.
.PHONY: bench-distance
bench-distance: build
	bench/distance.sh $(BUILD_DIR)

.PHONY: bench-scale
bench-scale: build
	bench/scale.sh $(BUILD_DIR) $(BENCH_SCALE_FLAGS)

# vof-profile against bandprofile.out on the 10M-row ensemble of make bench
# (BENCH_PROFILE_FLAGS="--rows 100000000" for that of make bench-scale).
.PHONY: bench-profile
bench-profile: build
	bench/profile.sh $(BUILD_DIR) $(BENCH_PROFILE_FLAGS)

# The programs, vof-generate, the helper scripts and the manual pages;
# `make install PREFIX=~/.local` for a personal install.
PREFIX ?= /usr/local
.PHONY: install
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# Every tracked C++ file, as .clang-format has it; format-check changes
# nothing and fails on the first file that differs.
CXX_FILES = $$(git ls-files '*.cpp' '*.h')
format:
	clang-format -i $(CXX_FILES)

format-check:
	clang-format --dry-run -Werror $(CXX_FILES)

clean:
	rm -rf $(BUILD_DIR)
