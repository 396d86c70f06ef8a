# Set-up, build, run and test. Every target installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
ARGS ?=

# Seconds each fuzz target runs in "make fuzz".
FUZZ_SECONDS ?= 60

# The Windows build: tmavina.exe and tmavina-bot.exe, cross-built with MinGW-w64.
WINBUILD ?= build-win

.PHONY: all deps build run test sanitize sanitize-address sanitize-thread fuzz bench clean \
	deps-windows windows test-windows deb dist build-asan build-tsan build-fuzz

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/cmd/tmavina/tmavina $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# The Debian package, build/tmavina_<version>_amd64.deb: the programs stripped, their libraries
# as dependencies.
deb: build
	cd $(BUILD) && cpack -G DEB

# The single file to copy, build-dist/tmavina-<version>-linux-x86_64.tar.gz: the programs linked
# statically against everything but the C library, with the README and the manual pages.
dist: deps
	cmake -S . -B build-dist -G Ninja -DCMAKE_BUILD_TYPE=Release -DTMAVINA_STATIC=ON \
		-DTMAVINA_BENCH=OFF
	cmake --build build-dist -j $(JOBS) --target tmavina tmavina-bot
	scripts/dist build-dist

# Every test again under AddressSanitizer + UndefinedBehaviorSanitizer, then ThreadSanitizer.
sanitize: sanitize-address sanitize-thread

# Each sanitizer's build alone, so that CI can build one while the tests of another run.
build-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTMAVINA_SANITIZE=address -DTMAVINA_BENCH=OFF
	cmake --build build-asan -j $(JOBS)

build-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTMAVINA_SANITIZE=thread -DTMAVINA_BENCH=OFF
	cmake --build build-tsan -j $(JOBS)

sanitize-address: build-asan
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 600

sanitize-thread: build-tsan
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
		ctest --output-on-failure -j $(JOBS) --timeout 600

# Every fuzz target for FUZZ_SECONDS under AddressSanitizer + UndefinedBehaviorSanitizer, built
# with clang; a finding fails the target.
build-fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++ -DTMAVINA_FUZZ=ON -DTMAVINA_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzzers

fuzz: build-fuzz
	scripts/fuzz build-fuzz $(FUZZ_SECONDS)

deps-windows:
	@scripts/install-deps windows

$(WINBUILD)/build.ninja:
	cmake -S . -B $(WINBUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
		-DCMAKE_BUILD_TYPE=Release

# tmavina.exe, tmavina-bot.exe, the test programs and the zip to hand out.
windows: deps-windows $(WINBUILD)/build.ninja
	cmake --build $(WINBUILD) -j $(JOBS)
	cmake --build $(WINBUILD) --target zip

# Every test that runs under Wine, in a private network namespace.
test-windows: windows build
	scripts/test-windows $(WINBUILD) $(BUILD)

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz $(WINBUILD)
