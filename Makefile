# The README's commands. Thin wrappers over scripts/install-deps, cmake and ctest.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build run test test-sanitized test-fuzz bench fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/kestrix

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300
	@$(MAKE) --no-print-directory test-sanitized
	@$(MAKE) --no-print-directory test-fuzz

# Code that handles raw buffers runs its tests once more under ASan and UBSan.
test-sanitized: deps
	@cmake -S . -B $(BUILD)-asan -G Ninja -DKX_SANITIZE=ON -DKX_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS) --target kx_sanitized_tests
	cd $(BUILD)-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -L '^(image_library|device)$$' --no-tests=ignore

# The parsers of outside input under libFuzzer (clang, ASan, UBSan), in their own small build.
FUZZ_SECONDS ?= 5
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja -DKX_FUZZ=ON -DKX_BUILD_TESTS=OFF \
	  -DKX_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target kx_fuzzers

# A short bounded run of each target from its seed corpus; new finds go to the build folder, never into fuzz/.
test-fuzz: fuzz
	@for f in $(BUILD)-fuzz/bin/fuzz_*; do \
	  name=$$(basename $$f); mkdir -p $(BUILD)-fuzz/corpus/$$name; \
	  echo "fuzzing $$name for $(FUZZ_SECONDS) s"; \
	  ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen "$$f" -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 \
	    -timeout=20 -print_final_stats=0 -artifact_prefix=$(BUILD)-fuzz/ \
	    $(BUILD)-fuzz/corpus/$$name fuzz/corpus/$$name 2>$(BUILD)-fuzz/$$name.log \
	    || { tail -n 60 $(BUILD)-fuzz/$$name.log; exit 1; }; \
	done

bench: build
	@KX_WITH_BENCH_PEERS=1 scripts/install-deps
	@for b in $(BUILD)/bin/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-fuzz
