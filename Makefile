# make test   install what is missing, build, run the whole suite in a private network namespace
# make asan   the same suite under AddressSanitizer and UndefinedBehaviorSanitizer
# make tsan   the same suite under ThreadSanitizer
# make bench  build optimised and run the benchmarks (in a private network namespace)

JOBS ?= $(shell nproc)
CTEST_FLAGS ?= --output-on-failure -j $(JOBS) --timeout 300
NETNS := scripts/netns-run

.PHONY: all deps test asan tsan bench clean

all: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

deps:
	scripts/install-deps

test: all
	$(NETNS) ctest --test-dir build $(CTEST_FLAGS)

asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTETHER_SANITIZE=address -DTETHER_BUILD_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(NETNS) ctest --test-dir build-asan $(CTEST_FLAGS)

# ThreadSanitizer needs a fixed address layout on kernels with wide address randomisation.
tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DTETHER_SANITIZE=thread -DTETHER_BUILD_BENCH=OFF
	cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  setarch $$(uname -m) -R $(NETNS) ctest --test-dir build-tsan $(CTEST_FLAGS)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTETHER_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	$(NETNS) sh -c 'for b in build-bench/bench/*_bench; do echo "== $$b"; "$$b" || exit 1; done'

clean:
	rm -rf build build-asan build-tsan build-bench
