# What a new user runs: `make run` starts the client, `make test` runs the tests.
# Both install what is missing, configure and build first; `make run` only
# what it runs (the client, the stand-in and quarn-config), `make test`
# everything.
BUILD_DIR := build
JOBS ?= $(shell nproc)
WERROR := $(if $(CI),ON,OFF)
# A real quarn service to run and package beside the client instead of the
# stand-in: make run QUARN_SERVICE=/path/to/quarn
QUARN_SERVICE ?=

CONFIGURE = cmake --preset default -DQUARN_WERROR=$(WERROR) -DQUARN_SERVICE_EXECUTABLE=$(QUARN_SERVICE)
RUN_TARGETS := quarn-client quarn_standin quarn-config

.PHONY: all deps configure build test run run-deps run-build package clean fuzz bench format

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@$(CONFIGURE) -DQUARN_BUILD_TESTS=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

run-deps:
	@bash scripts/install-deps.sh run

# A first configure leaves the tests out, whose packages `make run` does not
# install; once `make test` has turned them on they stay on.
run-build: run-deps
	@$(CONFIGURE) $(if $(wildcard $(BUILD_DIR)/CMakeCache.txt),,-DQUARN_BUILD_TESTS=OFF) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS)

run: run-build
	@bash scripts/run-client.sh $(BUILD_DIR)

# A Debian package and a tarball in build/packages/, checked with lintian and
# the desktop and AppStream validators.
package: build
	@cd $(BUILD_DIR) && cpack
	@bash scripts/check-package.sh $(BUILD_DIR)

# Every fuzz target, FUZZ_SECONDS each, built with clang in build-fuzz/.
FUZZ_SECONDS ?= 180
fuzz: deps
	@cmake --preset fuzz -DQUARN_WERROR=$(WERROR) >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@bash fuzz/run-fuzzers.sh $(FUZZ_SECONDS)

# Benchmarks against their references, printed as a Markdown table (see
# bench/README.md). Not part of `make test`. BENCH_ARGS passes options on.
BENCH_DIR := build-bench
bench: build
	@cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_BUILD_BENCH=ON \
		-DQUARN_BUILD_TESTS=OFF -DQUARN_WERROR=$(WERROR) >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS)
	@python3 bench/run_bench.py --client-build $(BUILD_DIR) --bench-build $(BENCH_DIR) $(BENCH_ARGS)

# Formats the tracked C++ sources with clang-format (checked in CI).
format:
	@bash scripts/format.sh

clean:
	rm -rf $(BUILD_DIR) build-asan build-fuzz build-tsan $(BENCH_DIR)
