# Build, run and test the Vagapedia viewer and builder.
#   make          install missing packages, build everything into build/
#   make run      build the viewer, the builder and the shipped archive, start the viewer on it
#   make test     build the rest (the benchmark program too, not run) and run the suite: plain,
#                 under ASan + UBSan, and its threaded tests under ThreadSanitizer
#   make install  install under PREFIX (default /usr/local), below DESTDIR when given
#   make package  build the Debian package build/package/vagapedia_<version>_<arch>.deb
#   make bench    benchmarks of the engine against SQLite and LMDB
#   make fuzz     run each fuzz harness for FUZZ_SECONDS seconds

# The build's own make runs below this one: without this, each of its steps would print the folder
# it enters and leaves.
MAKEFLAGS  += --no-print-directory

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# Tests at once: twice the jobs, since many of them wait on a terminal or a clock most of the time.
TEST_JOBS  ?= $(shell expr $(JOBS) \* 2)
FUZZ_SECONDS ?= 60
PREFIX     ?= /usr/local
DESTDIR    ?=

PACKAGES       = g++ cmake make pkg-config libncurses-dev hershey-fonts-data libsdl2-dev \
                 libsixel-dev zlib1g-dev libsqlite3-dev libgtest-dev tmux xvfb xterm xfonts-base x11-apps netpbm
# The package and its checks: dpkg-shlibdeps and file (CPack's Depends), lintian.
PACKAGE_PACKAGES = dpkg-dev file
# clang: the tree must also build with it, without a warning (CC=clang CXX=clang++ cmake ...).
TEST_PACKAGES  = $(PACKAGE_PACKAGES) lintian man-db tidy chromium strace clang bash-completion zsh
BENCH_PACKAGES = libbenchmark-dev libsqlite3-dev liblmdb-dev valgrind time python3 ripgrep
FUZZ_PACKAGES  = clang libclang-rt-dev

.PHONY: all deps deps-test deps-package deps-bench deps-fuzz build build-run run test test-plain \
        test-asan test-tsan install package bench fuzz clean

all: deps build

# Installs only what is missing; a no-op when everything is there.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

deps-test: deps
	$(call install_missing,$(TEST_PACKAGES))

deps-package: deps
	$(call install_missing,$(PACKAGE_PACKAGES))

deps-bench: deps
	$(call install_missing,$(BENCH_PACKAGES))

deps-fuzz: deps
	$(call install_missing,$(FUZZ_PACKAGES))

# Warnings are errors in every tree make builds (VAGA_WERROR, off for a bare cmake); the same
# value in each, so that make run and make test share build/ without a rebuild.
WERROR = -DVAGA_WERROR=ON

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" $(WERROR) >/dev/null

build: $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) $(WERROR) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Only what the viewer needs: the test suite is built by make test.
build-run: $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) $(WERROR) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target viewer builder guide

run: deps build-run
	cd $(BUILD)/share/vagapedia && ../../bin/viewer

test: deps deps-test deps-bench test-plain test-asan test-tsan

# The plain build also holds the benchmark program, so that a break of it fails the suite.
test-plain: $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) -DVAGA_BENCH=ON $(WERROR) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVAGA_SANITIZE=ON $(WERROR) >/dev/null

test-asan: $(ASAN_BUILD)/CMakeCache.txt
	cmake -S . -B $(ASAN_BUILD) $(WERROR) >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(TEST_JOBS)

$(TSAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAGA_TSAN=ON $(WERROR) >/dev/null

# Only the tests that start threads, and what they run.
test-tsan: $(TSAN_BUILD)/CMakeCache.txt
	cmake -S . -B $(TSAN_BUILD) $(WERROR) >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target threaded-tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(TEST_JOBS) -L threaded

# The programs, the guide, the manual pages and the documents; nothing of the test suite.
install: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target installable
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

package: deps-package $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target installable
	cd $(BUILD) && cpack --config CPackConfig.cmake
	@ls $(BUILD)/package/*.deb

bench: deps-bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVAGA_BENCH=ON -DVAGA_TESTS=OFF $(WERROR) >/dev/null
	cmake --build build-bench -j $(JOBS)
	./build-bench/bin/engine-bench

fuzz: deps-fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAGA_FUZZ=ON -DVAGA_TESTS=OFF $(WERROR) >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	tests/fuzz/run-fuzzers build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) build-bench build-fuzz
