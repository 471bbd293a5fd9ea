# Front door: `make run` and `make test` set up everything they need.
BUILD        ?= build
BUILD_TYPE   ?= RelWithDebInfo
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CMAKE_GEN    := -G Ninja

.PHONY: all deps configure build check test run bench fuzz fuzz-build sanitize sanitize-build tsan tsan-build package clean

all: build

deps:
	@./scripts/setup-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The quick loop: the release tree's tests only.
check: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Everything CI runs: the tests, the same tests under ASan+UBSan, the engine's
# and korvane-cli's tests under ThreadSanitizer, and a short run of every fuzz
# target on its seed corpus.
test: check sanitize tsan
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_SECONDS)

# Builds the window it opens and korvane-cli (the README's examples run it);
# `make build` and `make test` build the rest.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target korvane korvane-cli
	@./scripts/run-window.sh $(BUILD)

bench: deps
	@cmake -S . -B $(BUILD)-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKORVANE_BENCH=ON >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@./scripts/bench.sh $(BUILD)-bench

fuzz-build: deps
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(BUILD)-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DKORVANE_FUZZ=ON -DKORVANE_UI=OFF >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	@./scripts/fuzz.sh $(BUILD)-fuzz $(FUZZ_SECONDS) $(JOBS)

sanitize-build: deps
	@cmake -S . -B $(BUILD)-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)

sanitize: sanitize-build
	@ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS)

# The engine, korvane-cli and the tests of their threaded parts under
# ThreadSanitizer (tests/CMakeLists.txt says which); the window is left out,
# since Qt's libraries are not built for it. A report fails the test that
# shows it. The writer's copies across 4 GiB are left to the other trees:
# they exercise no thread the smaller copies do not, and take minutes here.
tsan-build: deps
	@cmake -S . -B $(BUILD)-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_TSAN=ON \
		-DKORVANE_UI=OFF >/dev/null
	@cmake --build $(BUILD)-tsan -j $(JOBS)

tsan: tsan-build
	@TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
		ctest --test-dir $(BUILD)-tsan --output-on-failure -j $(JOBS) -E 'WriteClipBigFile'

# The Debian packages (korvane-cli, korvane-decoders, korvane), built for
# release in their own tree:
# $(BUILD)-pkg/<package>_<version>_<arch>.deb.
package: deps
	@cmake -S . -B $(BUILD)-pkg $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKORVANE_UI=ON >/dev/null
	@cmake --build $(BUILD)-pkg -j $(JOBS) --target korvane korvane-cli
	@cd $(BUILD)-pkg && cpack -G DEB

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz $(BUILD)-asan $(BUILD)-tsan $(BUILD)-pkg
