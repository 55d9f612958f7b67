# make run: set-up, optimised build, then the program.
# make test: set-up, sanitizer builds (build/debug with the one-definition
# check, odr_check, and the optimised compile's warning check,
# optimised_check), then every test, then a short run of each fuzz target
# (build/fuzz, clang's libFuzzer) over its seeds.
# make fuzz: the fuzz targets for FUZZ_SECONDS (default 60), side by side.
# make bench: set-up, optimised build with the benchmarks (build/bench), then
# each benchmark. make test's tree builds the benchmarks too, without running them.
# make setup installs what every target needs (once, as root: the packages
# of both parts of scripts/packages.txt), make setup-run what make run needs.
# The set-up is an order-only prerequisite of every configure step: with
# make -j a tree must not be configured before the fonts are installed.
# Run as root in a clone that belongs to another user (sudo make), the
# set-up installs the packages and then stops every target that would write
# in the clone (scripts/setup --build), so none of its files become root's.
JOBS ?= $(shell nproc)
CMAKE_GEN = -G Ninja

FUZZ_SECONDS ?= 60

.PHONY: all setup setup-run build run test test-asan test-tsan test-fuzz fuzz-build fuzz bench clean

all: build

# --build unless the set-up is all that was asked for.
SETUP_BUILD = $(if $(filter-out setup setup-run,$(or $(MAKECMDGOALS),all)),--build)

setup:
	@bash scripts/setup test $(SETUP_BUILD)

setup-run:
	@bash scripts/setup run $(SETUP_BUILD)

# Only the program: no tests, so neither GoogleTest nor OpenSSL is needed.
build/release/build.ninja: | setup-run
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELMAR_TESTS=OFF -DTRELMAR_BENCH=OFF

build: setup-run build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target trelmar

run: build
	./build/release/trelmar

# The sanitizer trees keep line tables only (-g1), all that the sanitizers'
# stack traces read (function, file and line): less to compile and to link.
SANITIZER_TREE = $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1

build/debug/build.ninja: | setup
	cmake -S . -B build/debug $(SANITIZER_TREE) -DTRELMAR_SANITIZER=asan -DTRELMAR_ODR_CHECK=ON -DTRELMAR_OPTIMISED_CHECK=ON -DTRELMAR_BENCH=ON

build/tsan/build.ninja: | setup
	cmake -S . -B build/tsan $(SANITIZER_TREE) -DTRELMAR_SANITIZER=tsan

test-asan: setup build/debug/build.ninja
	cmake --build build/debug -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build/debug --output-on-failure -j $(JOBS)

test-tsan: setup build/tsan/build.ninja
	cmake --build build/tsan -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	  bash scripts/tsan-run ctest --test-dir build/tsan --output-on-failure -j $(JOBS) --no-tests=ignore

# Only the folders of src/ that hold the fuzzed readers are compiled there (fuzz/CMakeLists.txt).
build/fuzz/build.ninja: | setup
	cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTRELMAR_FUZZ=ON

fuzz-build: setup build/fuzz/build.ninja
	cmake --build build/fuzz -j $(JOBS)

test-fuzz: fuzz-build
	bash fuzz/run build/fuzz check

fuzz: fuzz-build
	bash fuzz/run build/fuzz fuzz $(FUZZ_SECONDS)

test: test-asan test-tsan test-fuzz

build/bench/build.ninja: | setup
	cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELMAR_BENCH=ON

bench: setup build/bench/build.ninja
	cmake --build build/bench -j $(JOBS) --target benchmarks
	@for b in build/bench/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

clean:
	rm -rf build
