# The README's commands. Thin wrappers over scripts/install-deps, cmake and ctest.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build build-program build-plain-app-tests run test test-native run-plain-app-tests \
        check-layering asan-configure build-sanitized run-sanitized test-sanitized run-fuzz test-fuzz bench fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# What `make run` starts and opens at run time, and the simulated engraver, without the tests:
# a first run does not wait for the test programs to compile.
build-program: configure
	@cmake --build $(BUILD) -j $(JOBS) --target kestrix kx-engraver-sim

run: build-program
	$(BUILD)/bin/kestrix

# The program as `make build-program` builds it, and the app's tests, in the plain build.
build-plain-app-tests: configure
	@cmake --build $(BUILD) -j $(JOBS) --target kestrix kx-engraver-sim app_tests

# Each step runs timed (scripts/phase), so a slow phase shows in every log; the run ends with all
# the figures together. The layering check comes first: it takes a second and needs no build.
# The suite runs once, in the sanitized build, which checks all that a run in the plain build checks
# and more; running it in both would double CI's time. `make test-native` runs it in the plain build.
# Only the app's tests, which drive the whole window, run once more in the plain build: they click
# what the screens show, and a screen reached at the optimised build's pace (a panel still sliding
# in) can differ from the one the slower sanitized build reaches. That adds about a minute.
# The plain program and the sanitized build compile side by side: each alone leaves cores idle
# while its last large units and links run.
PHASE_LOG = $(BUILD)/phases.txt
PHASE     = PHASE_LOG=$(abspath $(PHASE_LOG)) scripts/phase
test:
	@mkdir -p $(BUILD) && rm -f $(PHASE_LOG)
	@$(PHASE) packages $(MAKE) --no-print-directory deps
	@$(PHASE) configure $(MAKE) --no-print-directory configure
	@$(PHASE) check-layering $(MAKE) --no-print-directory check-layering
	@$(PHASE) build $(MAKE) --no-print-directory -j2 build-plain-app-tests build-sanitized
	@$(PHASE) tests $(MAKE) --no-print-directory run-sanitized
	@$(PHASE) plain-app-tests $(MAKE) --no-print-directory run-plain-app-tests
	@$(PHASE) fuzzers $(MAKE) --no-print-directory run-fuzz
	@cat $(PHASE_LOG)

# The app's tests in the plain build, one program split into shards that run side by side.
run-plain-app-tests:
	@scripts/run-shards $(JOBS) $(BUILD)/bin/app_tests

# Every test of the plain build, which `make build` builds.
test-native:
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300

check-layering:
	@scripts/check-layering

# Every test runs once more under ASan and UBSan, and the parsers of outside input run under
# libFuzzer; both come from one clang build so the libraries compile once.
ASAN_BUILD = $(BUILD)-sanitize
asan-configure: deps
	@CC=clang-16 CXX=clang++-16 cmake -S . -B $(ASAN_BUILD) -G Ninja -DKX_SANITIZE=ON -DKX_FUZZ=ON \
	  -DKX_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1" >/dev/null

# Every test program and the fuzzers in one build, so its libraries compile in one parallel run.
build-sanitized: asan-configure
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target all kx_fuzzers

# Any sanitizer report fails its test: UBSan does not recover (-fno-sanitize-recover) and ASan stops
# at its first error. Qt's own allocations live as long as the process, so leaks are not checked.
# A smaller quarantine and shorter allocation stacks take a fifth off the run; a use after free is
# still caught within the last 64 MB freed. The symbolizer of clang's version names the functions.
ASAN_RUN_OPTIONS = detect_leaks=0:quarantine_size_mb=64:malloc_context_size=10
run-sanitized:
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=$(ASAN_RUN_OPTIONS) UBSAN_OPTIONS=print_stacktrace=1 \
	  ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer ctest --output-on-failure -j $(JOBS) --timeout 600 \
	  --test-output-size-failed 400000 --test-output-truncation middle

test-sanitized: asan-configure
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@$(MAKE) --no-print-directory run-sanitized

FUZZ_SECONDS ?= 30
FUZZ_WALL_SECONDS ?= 120
fuzz: asan-configure
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target kx_fuzzers

# All fuzzers at once, one per core, from the seeds in fuzz/corpus/; new finds go to the build
# folder, never into fuzz/. On fewer cores than fuzzers the phase stays near FUZZ_WALL_SECONDS.
test-fuzz: fuzz
	@$(MAKE) --no-print-directory run-fuzz

run-fuzz:
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_WALL_SECONDS=$(FUZZ_WALL_SECONDS) FUZZ_JOBS=$(JOBS) \
	  scripts/run-fuzzers $(ASAN_BUILD)

bench: build
	@KX_WITH_BENCH_PEERS=1 scripts/install-deps
	@cmake --build $(BUILD) -j $(JOBS) --target kx_benches
	@for b in $(BUILD)/bin/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
