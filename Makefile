# Thin wrappers over scripts/ and CMake. `make run` and `make test` install what is missing first:
# `make run` only what the player needs, and builds only the player; `make test` everything.
BUILD     ?= build
SANBUILD  ?= build-san
FUZZBUILD ?= build-fuzz
TSANBUILD ?= build-tsan
JOBS      ?= $(shell nproc)
DEMO      ?= $(BUILD)/demo/camera-01.mp4

PREFIX    ?= /usr/local
# Added to every configure, e.g. CMAKE_ARGS="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache".
CMAKE_ARGS ?=

.PHONY: all deps deps-run configure configure-player build player run install test test-san test-tsan test-fuzz bench clean

all: build

deps:
	bash scripts/install-deps.sh all

deps-run:
	bash scripts/install-deps.sh run

# Line tables only (-g1): backtraces and sanitizer reports keep file and line, and the build takes
# about a fifth less time than with full debug information.
LINE_TABLES = -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(LINE_TABLES) -DLUMIVUE_TESTS=ON $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# A new tree leaves the tests, fuzz targets and benchmarks out; a tree that has them keeps them
# (only the player is built either way).
configure-player: deps-run
	cmake -S . -B $(BUILD) -G Ninja $(LINE_TABLES) $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DLUMIVUE_TESTS=OFF) $(CMAKE_ARGS)

player: configure-player
	cmake --build $(BUILD) -j $(JOBS) --target lumivue

run: player
	bash scripts/run-demo.sh $(BUILD)

# The player, its language files, the desktop entry and the icon under PREFIX (DESTDIR honoured).
install: player
	cmake --install $(BUILD) --prefix $(PREFIX)

# On a failure the failed checks are repeated at the end, where a truncated log still shows them.
FAILED_CHECKS = (echo "== failed checks =="; grep -h -A3 -E "FAIL!|ERROR: AddressSanitizer|WARNING: ThreadSanitizer|runtime error:" Testing/Temporary/LastTest*.log | head -80; exit 1)

test: build
	cd $(BUILD) && (ctest --output-on-failure -j $(JOBS) || $(FAILED_CHECKS))
	$(MAKE) test-san
	$(MAKE) test-fuzz

test-san: deps
	cmake -S . -B $(SANBUILD) -G Ninja -DLUMIVUE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" $(CMAKE_ARGS)
	cmake --build $(SANBUILD) -j $(JOBS) --target sanitize_tests
	cd $(SANBUILD) && (ctest --output-on-failure -j $(JOBS) -L sanitize || $(FAILED_CHECKS))

# By hand, not in CI: the engine tests under ThreadSanitizer. cmake/tsan.supp says which reports
# from FFmpeg's and Qt's own threads are left out and why; a report in our own code fails the test.
test-tsan: deps
	cmake -S . -B $(TSANBUILD) -G Ninja -DLUMIVUE_TSAN=ON -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" $(CMAKE_ARGS)
	cmake --build $(TSANBUILD) -j $(JOBS) --target tsan_tests
	cd $(TSANBUILD) && (ctest --output-on-failure -j $(JOBS) -L tsan || $(FAILED_CHECKS))

# A fixed-time run of every libFuzzer target in its own clang tree.
test-fuzz: deps
	bash fuzz/run.sh $(FUZZBUILD)

bench: deps
	cmake -S . -B $(BUILD) -G Ninja $(LINE_TABLES) -DLUMIVUE_TESTS=ON -DLUMIVUE_BENCH=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SANBUILD) $(FUZZBUILD) $(TSANBUILD)
