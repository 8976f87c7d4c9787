# Two ways in: `make run` builds and starts the program, `make test` builds and runs
# every test, then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test test-fast test-asan bench clean

run:
	@./tools/check-deps run
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target setkohod
	@$(BUILD)/setkohod

test: test-fast test-asan

test-fast:
	@./tools/check-deps test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSETKOHOD_WERROR=ON -DSETKOHOD_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

test-asan:
	@./tools/check-deps test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSETKOHOD_WERROR=ON -DSETKOHOD_SANITIZE=ON -DSETKOHOD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

bench:
	@./tools/check-deps bench
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target setkohod-bench setkohod-run
	@$(BUILD)/bench/setkohod-bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
