# The two commands of the README:
#   make run   installs what is missing, builds, and opens the example project
#   make test  installs, builds, starts a private MariaDB and runs every test
BUILD ?= build
EXAMPLE ?= examples/shop
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all setup configure build run test test-asan bench fuzz package clean

all: build

setup:
	@bash scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Without a display the player runs the example's start-up in batch mode instead.
run: build
	@scripts/seed-example $(BUILD)/orvanta-player $(EXAMPLE)
	@if [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  $(BUILD)/orvanta-player $(EXAMPLE); \
	else \
	  echo "No display: running the start-up of $(EXAMPLE) in batch mode (use xvfb-run make run to see it)."; \
	  $(BUILD)/orvanta-player --batch $(EXAMPLE); \
	fi

test: build
	@QT_QPA_PLATFORM=offscreen scripts/with-mariadb ctest --test-dir $(BUILD) --output-on-failure -j 2 --timeout 600

# The Debian package (CPack) from the build: build/orvanta-player_<version>-1_<arch>.deb.
package: build
	@cmake --build $(BUILD) -j $(JOBS) --target package

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan.
test-asan: setup
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE=ON -DORVANTA_BENCH=OFF >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz-seeds/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
	  scripts/with-mariadb ctest --test-dir build-asan --output-on-failure -j 2 --timeout 1200

bench: build
	@scripts/run-benchmarks $(BUILD)

# libFuzzer targets, built with clang in their own folder. FUZZ_SECONDS per target.
FUZZ_SECONDS ?= 60
fuzz: setup
	@cmake -S . -B build-fuzzers -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DORVANTA_FUZZ=ON -DORVANTA_BENCH=OFF -DORVANTA_SCRIPT_ONLY=OFF >/dev/null
	@cmake --build build-fuzzers -j $(JOBS) --target $$(cd build-fuzzers && ninja -t targets all | grep -o '^fuzz_[a-z_]*' | sort -u | tr '\n' ' ')
	@for f in build-fuzzers/fuzz_*; do \
	  [ -f "$$f" ] && [ -x "$$f" ] || continue; \
	  name=$$(basename $$f); mkdir -p fuzz-corpus/$$name; \
	  seeds=""; [ -d fuzz-seeds/$$name ] && seeds=fuzz-seeds/$$name; \
	  echo "== $$name"; LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz-seeds/lsan.supp $$f fuzz-corpus/$$name $$seeds -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 || exit 1; \
	done

clean:
	rm -rf $(BUILD) build-fuzzers build-asan
