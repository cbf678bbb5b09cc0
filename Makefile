SHELL := /bin/bash
# The two commands: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
CMAKE_FLAGS ?=

.PHONY: deps configure build test test-sanitized run bench fuzz package screenshot clean

# What building and running need; `make test` adds what testing needs.
deps:
	@scripts/install-deps

# TESTS=ON builds the tests too, which need the test set of packages.
TESTS ?= OFF
configure: deps
	@if [ "$(TESTS)" = ON ]; then scripts/install-deps test; fi
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBUILD_TESTING=$(TESTS) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

test:
	@$(MAKE) --no-print-directory build TESTS=ON
	@ctest --test-dir $(BUILD_DIR) --output-on-failure

run: build
	@$(BUILD_DIR)/bin/osmerin-launch

# The same tests, built with address and undefined-behaviour sanitizers.
test-sanitized: deps
	@scripts/install-deps test
	@cmake -S . -B build-sanitized -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address,undefined >/dev/null
	@cmake --build build-sanitized
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-sanitized --output-on-failure

# Each fuzzer for FUZZ_SECONDS, from the seed corpus, with ASan and UBSan.
FUZZ_SECONDS ?= 60
FUZZERS := cover decode extract listform name request sheet statuslist words
fuzz:
	@scripts/install-deps fuzz
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBUILD_FUZZERS=ON -DSANITIZE=address,undefined >/dev/null
	@cmake --build build-fuzz
	@for f in $(FUZZERS); do \
	  mkdir -p build-fuzz/corpus/$$f && cp -n fuzz/corpus/$$f/* build-fuzz/corpus/$$f/; \
	  echo "fuzzing $$f for $(FUZZ_SECONDS) s"; \
	  build-fuzz/fuzz/$${f}_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=4096 \
	    -artifact_prefix=build-fuzz/ \
	    -print_final_stats=1 build-fuzz/corpus/$$f 2>&1 | grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==|SUMMARY|broken rule)' ; \
	  test $${PIPESTATUS[0]} -eq 0 || exit 1; \
	done

bench:
	@scripts/install-deps test bench
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON >/dev/null
	@cmake --build build-bench --target osmerin_bench
	@QT_QPA_PLATFORM=offscreen build-bench/bench/osmerin_bench $(BENCH_FLAGS)

# The Debian package, its windows searching SITE_HOST (a team's site on
# another host: make package SITE_HOST=docs.example.lan:8000), built apart
# from the tree `make run` uses.
SITE_HOST ?= 127.0.0.1:8000
package: deps
	@cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSITE_HOST=$(SITE_HOST) -DBUILD_TESTING=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-package
	@cd build-package && cpack >/dev/null
	@ls build-package/*.deb

screenshot: build
	@scripts/install-deps test screenshot
	@scripts/screenshot $(BUILD_DIR) docs/screenshot.png
	@/usr/bin/python3 tests/browser_test.py $(BUILD_DIR)/bin/osmerin-docsite --screenshots docs

clean:
	rm -rf $(BUILD_DIR) build-bench build-sanitized build-fuzz build-package
