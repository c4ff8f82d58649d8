# Front door of the project: every command a user or CI needs.
#   make run      build the optimized program alone and start it in the current directory
#   make install  build it and install it as $(PREFIX)/bin/tidlist (PREFIX=/usr/local; DESTDIR too),
#                 with its man page and docs
#   make uninstall remove what the last make install installed, and the folders it made, once empty
#   make test     build and pass every test (the Windows build's under Wine, the optimized build's
#                 with tidlist.exe under Wine beside the Linux program, the WebAssembly build's
#                 under Node and the page's in headless Chromium, the sanitizer build's, then
#                 fuzzing)
#   make bench    build and run the benchmarks
#   make windows  cross-build the standalone tidlist.exe for 64-bit Windows (build/windows)
#   make dist     the release archives in dist/: the Windows zip and the Linux tarball, each
#                 packed twice and checked to be the same bytes
#   make web      the web page, a static site in build/web (the engine compiled to WebAssembly)
#   make web-serve serve build/web on 127.0.0.1 (WEB_PORT=8000) and print the address
# Each installs the Debian packages it needs and the machine lacks.

PRESET_RELEASE := release
PRESET_TOOL := tool
PRESET_SANITIZE := sanitize
PRESET_WINDOWS := windows
PRESET_WINDOWS_TEST := windows-test
RELEASE_DIR := build/release
WINDOWS_DIR := build/windows
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 30
# Tests run side by side: as many as CTEST_PARALLEL_LEVEL says when it is set, else one per
# core this process may use (nproc follows taskset and the like). `make test TEST_JOBS=N`.
TEST_JOBS ?= $(or $(CTEST_PARALLEL_LEVEL),$(shell nproc))

# The program needs a compiler, CMake and Ninja; the full optimized build adds the test and
# benchmark libraries (OpenSSL is their reference SHA-1); the tests add clang's fuzzing runtime.
TOOL_PACKAGES := cmake ninja-build g++
BUILD_ALL_PACKAGES := $(TOOL_PACKAGES) libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
# The Windows build: MinGW-w64's compilers of the posix thread model (std::thread over
# winpthreads), and Wine, which runs tidlist.exe here.
WINDOWS_PACKAGES := cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64
# Its tests add GoogleTest's sources, cross-built with them; groff checks the man page.
# The web page: Debian's Emscripten (it runs its optimiser on Debian's acorn module, which
# node-acorn brings), and iconv for the texts' CP932 bytes.
WEB_PACKAGES := cmake ninja-build emscripten node-acorn libc-bin
# Its tests: the site under Node and in headless Chromium (driven by playwright-core from
# npm, tests/web/package.json), served by Python's own server; a font for the Japanese
# texts of the screenshots.
# Debian's npm only where no npm came with the machine's Node.
WEB_TEST_PACKAGES := $(WEB_PACKAGES) chromium nodejs python3 fonts-ipafont-gothic \
                     $(if $(shell command -v npm),,npm)
TEST_PACKAGES := $(BUILD_ALL_PACKAGES) $(WINDOWS_PACKAGES) googletest clang libclang-rt-14-dev \
                 tmux python3 groff-base $(WEB_TEST_PACKAGES)
WEB_DIR := build/web
WEB_PORT ?= 8000

# $(call install_missing,packages): installs those of the packages that the machine lacks.
define install_missing
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -eq 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update && $$SUDO apt-get install -y --no-install-recommends $$missing; \
	fi
endef

.PHONY: all deps tool-deps build-deps tool configure build run install uninstall \
        test test-release test-windows test-sanitize test-fuzz test-web bench windows windows-deps \
        dist web web-deps web-serve format clean

all: build

deps:
	$(call install_missing,$(TEST_PACKAGES))

tool-deps:
	$(call install_missing,$(TOOL_PACKAGES))

build-deps:
	$(call install_missing,$(BUILD_ALL_PACKAGES))

# The program alone. A build directory not yet configured is configured without tests and
# benchmarks; one configured with them is used as it is, building only the program.
tool: tool-deps
	@[ -f $(RELEASE_DIR)/build.ninja ] || cmake --preset $(PRESET_TOOL)
	cmake --build --preset $(PRESET_TOOL)

run: tool
	@$(CURDIR)/$(RELEASE_DIR)/src/console/tidlist

# CMake lists what it installed in install_manifest.txt, without DESTDIR, and rewrites that file
# whenever CPack packs the build; the list `make uninstall` reads is kept apart, DESTDIR included.
# The folders the install had to make are listed too (deepest first, with those of an earlier
# install not yet undone), found by a trial install into a scratch folder before the real one:
# `make uninstall` removes them again once empty.
INSTALLED_LIST := $(RELEASE_DIR)/installed_files.txt
MADE_FOLDERS := $(RELEASE_DIR)/installed_folders.txt
INSTALL_TRIAL := $(RELEASE_DIR)/install-trial
install: tool
	@rm -rf $(INSTALL_TRIAL)
	@DESTDIR="$(CURDIR)/$(INSTALL_TRIAL)" cmake --install $(RELEASE_DIR) --prefix "$(PREFIX)" >/dev/null
	@destdir="$(if $(DESTDIR),$(abspath $(DESTDIR)))"; \
	  (cd $(INSTALL_TRIAL) && find . -mindepth 1 -type d | sed 's|^\.||') | sort -r | \
	  { while IFS= read -r folder; do [ -d "$$destdir$$folder" ] || echo "$$destdir$$folder"; done; \
	    [ ! -f $(MADE_FOLDERS) ] || cat $(MADE_FOLDERS); } | sort -ru >$(MADE_FOLDERS).new
	@mv $(MADE_FOLDERS).new $(MADE_FOLDERS)
	@rm -rf $(INSTALL_TRIAL)
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR) --prefix "$(PREFIX)" --strip
	@awk -v destdir="$(if $(DESTDIR),$(abspath $(DESTDIR)))" '{ print destdir $$0 }' \
	  $(RELEASE_DIR)/install_manifest.txt >$(INSTALLED_LIST)

# Removes what the last install wrote, then the folders it made that are left empty.
uninstall:
	cmake -DINSTALLED_LIST=$(CURDIR)/$(INSTALLED_LIST) -DMADE_FOLDERS=$(CURDIR)/$(MADE_FOLDERS) \
	  -P cmake/uninstall.cmake

# The same build directory with tests and benchmarks turned on, so that the program's
# objects built by `make run` are reused.
define configure_release
	@[ -f $(RELEASE_DIR)/build.ninja ] \
	  && grep -qx 'TIDLIST_BUILD_TESTS:BOOL=ON' $(RELEASE_DIR)/CMakeCache.txt \
	  && grep -qx 'TIDLIST_BUILD_BENCH:BOOL=ON' $(RELEASE_DIR)/CMakeCache.txt \
	  || cmake --preset $(PRESET_RELEASE)
endef

configure: build-deps
	$(configure_release)

build: configure
	cmake --build --preset $(PRESET_RELEASE)

test: test-windows test-release test-web test-sanitize test-fuzz

# The optimized build's tests include tidlist.exe's under Wine, so the exe is built first.
test-release: deps windows
	$(configure_release)
	cmake --build --preset $(PRESET_RELEASE)
	ctest --preset $(PRESET_RELEASE) -j $(TEST_JOBS)

test-sanitize: deps
	@[ -f build/sanitize/build.ninja ] || cmake --preset $(PRESET_SANITIZE)
	cmake --build --preset $(PRESET_SANITIZE)
	ctest --preset $(PRESET_SANITIZE) -j $(TEST_JOBS)

test-fuzz: deps
	@if [ -d fuzz ]; then \
	  [ -f build/fuzz/build.ninja ] || cmake --preset fuzz; \
	  cmake --build --preset fuzz && FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh build/fuzz; \
	fi

web-deps:
	$(call install_missing,$(WEB_PACKAGES))

# The site: index.html, its scripts and the engine (tidlist_engine.js and .wasm).
web: web-deps
	@[ -f build/web-engine/build.ninja ] || cmake --preset web
	cmake --build --preset web
	@echo "built $(WEB_DIR): $$(du -sh $(WEB_DIR) | cut -f1)"

web-serve: web
	@echo "serving $(WEB_DIR) at http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C ends)"
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_DIR)

# The site's tests, beside the console tool they compare with: the WebAssembly build's unit
# tests under Node (the same build directory with them turned on), the engine under Node,
# the page in headless Chromium (screenshots in build/web-test/).
WEB_TEST_ENV := TIDLIST_BINARY=$(CURDIR)/$(RELEASE_DIR)/src/console/tidlist \
                TIDLIST_SITE_DIR=$(CURDIR)/$(WEB_DIR)
test-web: deps tool
	@[ -f build/web-engine/build.ninja ] \
	  && grep -qx 'TIDLIST_BUILD_TESTS:BOOL=ON' build/web-engine/CMakeCache.txt \
	  || cmake --preset web-test
	cmake --build --preset web-test
	ctest --preset web-test -j $(TEST_JOBS)
	cd tests/web && npm ci --no-audit --no-fund
	cd tests/web && $(WEB_TEST_ENV) node --test engine.test.mjs boot_timer.test.mjs page.test.mjs \
	  page_players.test.mjs

# The page's benchmarks: its walk under Node beside the native one, then, where Chromium and
# the page tests' playwright-core are installed (make test-web), the single-second walk typed
# into the page beside the console tool.
bench: configure
	cmake --build --preset $(PRESET_RELEASE) --target boot_kernel_bench whole_run_bench result_file_bench \
	  search_bench web_walk_native tidlist
	$(RELEASE_DIR)/bench/boot_kernel_bench
	$(RELEASE_DIR)/bench/result_file_bench
	$(RELEASE_DIR)/bench/whole_run_bench
	$(RELEASE_DIR)/bench/search_bench
	@if command -v emcc >/dev/null && command -v node >/dev/null; then \
	  $(MAKE) --no-print-directory web && \
	  TIDLIST_SITE_DIR=$(CURDIR)/$(WEB_DIR) node bench/web_walk_bench.mjs $(RELEASE_DIR)/bench/web_walk_native; \
	else \
	  echo "web_walk_bench skipped: no Emscripten (make web installs it) or no Node"; \
	fi
	@if command -v emcc >/dev/null && command -v chromium >/dev/null && [ -d tests/web/node_modules ]; then \
	  $(WEB_TEST_ENV) node bench/web_walk_page.mjs; \
	else \
	  echo "web_walk_page skipped: no Emscripten, Chromium or playwright-core (make test-web installs them)"; \
	fi

windows-deps:
	$(call install_missing,$(WINDOWS_PACKAGES))

# tidlist.exe, statically linked: it needs no DLL beyond those every Windows has. A build
# directory configured with the tests (by make test) is used as it is, building only the exe.
windows: windows-deps
	@[ -f $(WINDOWS_DIR)/build.ninja ] || cmake --preset $(PRESET_WINDOWS)
	cmake --build --preset $(PRESET_WINDOWS)
	@echo "built $(WINDOWS_DIR)/src/console/tidlist.exe"

# The same build directory with the unit tests that run under Wine.
test-windows: deps
	@[ -f $(WINDOWS_DIR)/build.ninja ] \
	  && grep -qx 'TIDLIST_BUILD_TESTS:BOOL=ON' $(WINDOWS_DIR)/CMakeCache.txt \
	  || cmake --preset $(PRESET_WINDOWS_TEST)
	cmake --build --preset $(PRESET_WINDOWS_TEST)
	ctest --preset $(PRESET_WINDOWS_TEST) -j $(TEST_JOBS)

# The release archives, from the builds of `make tool` and `make windows`; SOURCE_DATE_EPOCH
# (default: the last commit's time) is every packed file's time stamp.
dist: tool windows
	cmake -DBUILD_DIR=$(CURDIR)/$(RELEASE_DIR) -DDIST_DIR=$(CURDIR)/dist -DSOURCE_DIR=$(CURDIR) \
	  -P cmake/make_dist.cmake
	cmake -DBUILD_DIR=$(CURDIR)/$(WINDOWS_DIR) -DDIST_DIR=$(CURDIR)/dist -DSOURCE_DIR=$(CURDIR) \
	  -P cmake/make_dist.cmake

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp')

clean:
	rm -rf build dist
