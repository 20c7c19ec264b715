# Two entry points for a fresh Debian 12 machine; both install missing packages first.
#   make play   builds the tools and plays the demo movie
#   make test   builds everything and runs every test
JOBS ?= $(shell nproc)
# With JOBS empty a build takes its jobs from the make that started it (its jobserver), so
# that several trees built by one make share its cores (.ci/run).
PARALLEL = $(if $(JOBS),-j $(JOBS))
# Progress, warnings and results only: no directory chatter from the nested makes, no
# configure status lines.
MAKEFLAGS += --no-print-directory
# Extra configure options, e.g. CMAKE_ARGS=-DZUVO_WERROR=ON (CI).
CMAKE_ARGS ?=
CONFIGURE = cmake --log-level=WARNING $(CMAKE_ARGS)
BUILD ?= build
# With ccache installed every build tree compiles through it, so a rebuild or a fresh checkout
# reuses the objects of earlier runs.
ifneq ($(shell command -v ccache 2>/dev/null),)
CONFIGURE += -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR ?= $(CURDIR)
endif

# SETUP= leaves out the package check (.ci/run checks once, then builds the trees side by side).
SETUP ?= setup-test

.PHONY: all setup setup-test build play test test-sanitize test-thread fuzz bench clean \
  test-tree sanitize-tree thread-tree fuzz-tree

all: build

setup:
	scripts/setup.sh packages.txt

setup-test:
	scripts/setup.sh packages.txt packages-test.txt

build: setup
	$(CONFIGURE) -S . -B $(BUILD) -DZUVO_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

play: build
	scripts/play-demo.sh $(BUILD)

test-tree: $(SETUP)
	$(CONFIGURE) -S . -B $(BUILD)-test -DZUVO_TESTS=ON
	+cmake --build $(BUILD)-test $(PARALLEL)

test: test-tree
	cd $(BUILD)-test && ctest --output-on-failure -j $(JOBS)

sanitize-tree: $(SETUP)
	$(CONFIGURE) -S . -B $(BUILD)-asan -DZUVO_TESTS=ON -DZUVO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Release
	+cmake --build $(BUILD)-asan $(PARALLEL)

test-sanitize: sanitize-tree
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The tests that run threads, built with ThreadSanitizer.
thread-tree: $(SETUP)
	$(CONFIGURE) -S . -B $(BUILD)-tsan -DZUVO_TESTS=ON -DZUVO_TSAN=ON -DCMAKE_BUILD_TYPE=Release
	+cmake --build $(BUILD)-tsan $(PARALLEL)

test-thread: thread-tree
	cd $(BUILD)-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --output-on-failure -j $(JOBS) -L threads

fuzz-tree: $(SETUP)
	CC=clang CXX=clang++ $(CONFIGURE) -S . -B $(BUILD)-fuzz -DZUVO_TESTS=OFF -DZUVO_FUZZ=ON
	+cmake --build $(BUILD)-fuzz $(PARALLEL)

fuzz: fuzz-tree
	scripts/run-fuzzers.sh $(BUILD)-fuzz

bench: setup-test
	$(CONFIGURE) -S . -B $(BUILD)-bench -DZUVO_TESTS=OFF -DZUVO_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	scripts/run-benches.sh $(BUILD)-bench

clean:
	rm -rf $(BUILD) $(BUILD)-test $(BUILD)-asan $(BUILD)-tsan $(BUILD)-fuzz $(BUILD)-bench
