# Front door of the project: every command a user or CI needs.
#   make run    build the optimized program and start it in the current directory
#   make test   build and pass every test (optimized build, then sanitizer build, then fuzzing)
#   make bench  build and run the benchmarks

PRESET_RELEASE := release
PRESET_SANITIZE := sanitize
RELEASE_DIR := build/release
PACKAGES := cmake ninja-build g++ clang libgtest-dev libgmock-dev libbenchmark-dev libssl-dev \
            libclang-rt-14-dev tmux python3
FUZZ_SECONDS ?= 30

.PHONY: all deps configure build run test test-release test-sanitize test-fuzz bench format clean

all: build

# Installs whatever the build needs and the machine lacks (Debian packages).
deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -eq 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update && $$SUDO apt-get install -y --no-install-recommends $$missing; \
	fi

configure: deps
	@[ -f $(RELEASE_DIR)/build.ninja ] || cmake --preset $(PRESET_RELEASE)

build: configure
	cmake --build --preset $(PRESET_RELEASE)

run: build
	@$(CURDIR)/$(RELEASE_DIR)/tidlist

test: test-release test-sanitize test-fuzz

test-release: build
	ctest --preset $(PRESET_RELEASE)

test-sanitize: deps
	@[ -f build/sanitize/build.ninja ] || cmake --preset $(PRESET_SANITIZE)
	cmake --build --preset $(PRESET_SANITIZE)
	ctest --preset $(PRESET_SANITIZE)

test-fuzz: deps
	@if [ -d fuzz ]; then \
	  [ -f build/fuzz/build.ninja ] || cmake --preset fuzz; \
	  cmake --build --preset fuzz && FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh build/fuzz; \
	fi

bench: build
	$(RELEASE_DIR)/bench/boot_kernel_bench
	$(RELEASE_DIR)/bench/whole_run_bench

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp')

clean:
	rm -rf build
