# Two ways in: `make run` builds and starts the program, `make test` builds and runs
# every test, then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
# Each target first installs the Debian packages it needs that are missing
# (tools/check-deps, from the list in tools/packages).
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
SWITCH_BUILD ?= build-switch
# The web page: its emscripten build tree, and the static folder it makes.
WEB_BUILD ?= build-web
WEB_OUT ?= $(BUILD)/web
WEB_PORT ?= 8080
FUZZ_SECONDS ?= 60
MEMORY_SECONDS ?= 600
JOBS ?= $(shell nproc)
SHELL := /bin/bash
CMAKE_FLAGS ?=
# The block loop's dispatch: goto (computed goto) or switch; test-switch always uses switch.
DISPATCH ?= goto
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: run test test-fast test-switch test-asan test-web fuzz bench bench-web bench-memory bench-terminal picture install package clean format web serve-web

run:
	@./tools/check-deps run
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSETKOHOD_DISPATCH=$(DISPATCH) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target setkohod
	@$(BUILD)/setkohod

test: test-fast test-asan fuzz test-web

test-fast:
	@./tools/check-deps test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSETKOHOD_WERROR=ON -DSETKOHOD_TESTS=ON -DSETKOHOD_DISPATCH=$(DISPATCH) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	@$(MAKE) --no-print-directory test-switch

# The interpreter's tests again with the block loop's other dispatch, a plain switch
# (DISPATCH=switch in any other target builds with it too).
test-switch:
	@./tools/check-deps test
	cmake -S . -B $(SWITCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DSETKOHOD_WERROR=ON -DSETKOHOD_TESTS=ON -DSETKOHOD_BENCH=OFF -DSETKOHOD_DISPATCH=switch $(CMAKE_FLAGS)
	cmake --build $(SWITCH_BUILD) -j $(JOBS) --target interpreter_tests debugger_tests files_tests ui_tests
	cd $(SWITCH_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) \
	  -R '^(CompiledRun|ScreenBlocks|ScreenRun|StepBack|DebugGo|ObservedRun|Commands|CommandTable|RunLoop|ValueStack|Machine)\.'

test-asan:
	@./tools/check-deps test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSETKOHOD_WERROR=ON -DSETKOHOD_SANITIZE=ON -DSETKOHOD_BENCH=OFF -DSETKOHOD_DISPATCH=$(DISPATCH) $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# Each libFuzzer target for FUZZ_SECONDS from the seeds in fuzz/corpus; any finding fails.
fuzz:
	@./tools/check-deps fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSETKOHOD_FUZZ=ON -DSETKOHOD_SANITIZE=ON -DSETKOHOD_TESTS=OFF -DSETKOHOD_BENCH=OFF -DSETKOHOD_WERROR=ON -DSETKOHOD_DISPATCH=$(DISPATCH) $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for target in program_file line_input interpreter; do \
	  work=$$(mktemp -d); \
	  echo "fuzz_$$target: $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -timeout=10 -error_exitcode=77 \
	    -artifact_prefix=$(FUZZ_BUILD)/ $$work fuzz/corpus/$$target 2>&1 | grep -E 'DONE|ERROR|SUMMARY|Test unit written' ; \
	  status=$${PIPESTATUS[0]}; rm -rf $$work; \
	  if [ $$status -ne 0 ]; then echo "fuzz_$$target found a fault (status $$status)"; exit 1; fi; \
	done

# The native benchmarks and the first runs, their figures written into docs/benchmarks.md
# (tools/bench-report: BENCH_REPETITIONS, BENCH_FILTER, RUNS).
bench:
	@./tools/check-deps bench
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSETKOHOD_DISPATCH=$(DISPATCH) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target setkohod-bench setkohod-first-run setkohod-run
	@tools/bench-report native $(BUILD)

# The same program on a web page: WEB_OUT (build/web) is a folder for any static web
# server. Debian's emscripten finds the node modules of its linker through NODE_PATH.
web:
	@./tools/check-deps web
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DSETKOHOD_WERROR=ON -DSETKOHOD_WEB_OUT=$(abspath $(WEB_OUT)) >/dev/null
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS) --target setkohod-web

# The page on 127.0.0.1:WEB_PORT, for a try in a browser (WEB_PORT=0: any free port).
serve-web: web
	node tests/web/serve.mjs $(WEB_OUT) $(WEB_PORT)

# The page in headless Chromium, driven by key events through the DevTools protocol.
test-web: web
	@./tools/check-deps test
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	SETKOHOD_WEB=$(abspath $(WEB_OUT)) node --test tests/web/page.test.mjs

# The page's size, and its speed beside the native full-screen run's, into docs/benchmarks.md.
bench-web: web
	@./tools/check-deps test
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSETKOHOD_DISPATCH=$(DISPATCH) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target setkohod-bench setkohod-run
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	tools/bench-report web $(BUILD) $(WEB_OUT)

# The full-screen program's resident memory after MEMORY_SECONDS at full speed in tmux, into
# docs/benchmarks.md.
bench-memory:
	@./tools/check-deps test
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSETKOHOD_DISPATCH=$(DISPATCH) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target setkohod
	tools/bench-report memory $(BUILD) $(MEMORY_SECONDS)

# Whole runs in tmux as a user meets them, plain and debugged, into docs/benchmarks.md.
bench-terminal:
	@./tools/check-deps test
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSETKOHOD_DISPATCH=$(DISPATCH) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target setkohod
	tools/bench-report terminal $(BUILD)

# The README's picture, taken from a real run in tmux.
picture:
	@./tools/check-deps picture
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSETKOHOD_DISPATCH=$(DISPATCH) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target setkohod setkohod-run
	python3 tools/readme_picture.py $(BUILD)/setkohod tools/readme_picture.bf docs/screen.png

# Both programs and their manual pages under PREFIX (staged under DESTDIR if given).
install:
	@./tools/check-deps run
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSETKOHOD_DISPATCH=$(DISPATCH) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target setkohod setkohod-run
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package (CPack) in $(BUILD), with its run-time dependencies declared.
package:
	@./tools/check-deps package
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSETKOHOD_DISPATCH=$(DISPATCH) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target setkohod setkohod-run
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(SWITCH_BUILD) $(WEB_BUILD)

# The house style (.clang-format) over every C++ source of the repository.
format:
	@./tools/check-deps format
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i
