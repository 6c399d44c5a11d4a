# Set-up, build, run and test. Every target installs what is missing first (scripts/install-deps).
BUILD_DIR ?= build/release
TEST_DIR  ?= build/test
BENCH_DIR ?= build/bench
FUZZ_DIR  ?= build/fuzz
FUZZ_SECONDS ?= 600
JOBS      ?= $(shell nproc)
CTEST_ARGS ?=

.PHONY: all deps build run test bench fuzz package check-package check-module format clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQD_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR) -j$(JOBS)
	@$(MAKE) --no-print-directory check-module DIR=$(BUILD_DIR)

# Starts the program with one simulated board.
run: build
	$(BUILD_DIR)/QD4107Ev -SIMBOARD

# Every test, headless, built with AddressSanitizer and UndefinedBehaviorSanitizer. Unoptimised, with line tables
# only (-g1): the sanitizers' reports still name file and line, and the build takes about half the compile time of
# -g -O1 (the tests run a little longer, far less than that saves). Built with clang, which compiles these sources
# in 40% less time than g++; the package and `make run` stay g++ builds, so every program source is compiled by
# both compilers.
test: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O0" -DQD_SANITIZE=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(TEST_DIR) -j$(JOBS)
	@# The tests leave much of the machine idle, waiting on timers, sockets and child processes: the package
	@# builds beside them at the lowest priority, and check-package then finds it built.
	nice -n 19 env JOBS=$(JOBS) scripts/package > $(TEST_DIR)/package-build.log 2>&1 & package=$$!; \
	  (cd $(TEST_DIR) && ctest --output-on-failure -j$(JOBS) $(CTEST_ARGS)); tests=$$?; \
	  wait $$package || { cat $(TEST_DIR)/package-build.log; exit 1; }; exit $$tests
	$(MAKE) --no-print-directory check-package

# The Debian package (build/package/*.deb): program, command-line tool, definition file, udev rule, desktop entry,
# icon, AppStream metadata, manual pages.
package: deps
	JOBS=$(JOBS) scripts/package

# The package validated (desktop entry, AppStream, lintian) and its installed program started; part of `make test`.
check-package: deps
	JOBS=$(JOBS) scripts/check-package

# Speed and memory benchmarks (Google Benchmark), run on demand.
bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DQD_BUILD_TESTS=OFF -DQD_BUILD_BENCHMARKS=ON
	cmake --build $(BENCH_DIR) -j$(JOBS)
	@$(MAKE) --no-print-directory check-module DIR=$(BENCH_DIR)
	@for b in $(BENCH_DIR)/bench/bench_*; do [ -x "$$b" ] && xvfb-run -a -s "-screen 0 1280x1024x24" "$$b"; done
	PYTHONPATH=$(BENCH_DIR) /usr/bin/python3 bench/bench_python.py
	/usr/bin/python3 bench/bench_server_visa.py $(BENCH_DIR)/qd4107d

# Every fuzz harness (tests/fuzz) under libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer, one after
# another, FUZZ_SECONDS each: the core library built with clang in a build folder of its own.
fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQD_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j$(JOBS)
	scripts/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS)

# The Python module of build folder DIR imports and works (the ctest every build folder has, tests or not).
check-module:
	cd $(DIR) && ctest -R '^python_module_imports$$' --no-tests=error --output-on-failure

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
