# The two commands of the kit:
#   make demo   installs what is needed, builds everything and runs one demo cycle on the virtual kit
#   make test   installs what is needed, builds everything and runs every test (also under ASan/UBSan)
BUILD      ?= build
ASAN_BUILD ?= build-asan
RELEASE_BUILD ?= build-release
# Fuzzing: a separate clang build of the host code; each target runs FUZZ_SECONDS,
# FUZZ_JOBS of them at a time.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS  ?= 1
FUZZ_CC    ?= clang-14
FUZZ_CXX   ?= clang++-14
# Warnings are errors in our own and CI builds: .ci/run sets KIT_WERROR=ON.
KIT_WERROR ?= OFF
JOBS       ?= $(shell nproc)
CMAKE_GEN  ?= -G Ninja

.PHONY: all deps configure build demo test format-check path-check test-plain test-asan test-release \
        pass-plain pass-asan pass-release images bench fuzz clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DKIT_WERROR=$(KIT_WERROR)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	bash scripts/demo.sh $(BUILD)

# The three passes run side by side (make -j3): the plain build and every suite, the sanitizer
# build and its suites, the Release build and its suites. They share nothing but the plain build's
# firmware images, built first; each pass's output is printed whole when it ends (-O). Each build
# and test run takes two thirds of JOBS, so that the three together keep every core busy (one
# pass's tests while another compiles) without three full sets of compilers in memory.
PASS_JOBS  ?= $(JOBS)
SIDE_JOBS  := $(shell echo $$(( ($(JOBS) * 2 + 2) / 3 )))
test: format-check path-check images
	$(MAKE) --no-print-directory -j3 -O PASS_JOBS=$(SIDE_JOBS) pass-plain pass-asan pass-release

# The plain build's firmware images, which every pass runs.
images: configure
	cmake --build $(BUILD) -j $(JOBS) --target firmware firmware_fast

format-check: deps
	bash scripts/format.sh --check

# No two tracked paths that differ only by case (a case-insensitive clone would lose one).
path-check:
	bash scripts/check-paths.sh

# Each pass on its own.
test-plain: configure
	$(MAKE) --no-print-directory pass-plain
test-asan: images
	$(MAKE) --no-print-directory pass-asan
test-release: images
	$(MAKE) --no-print-directory pass-release

# Every suite, on the plain build.
pass-plain:
	cmake --build $(BUILD) -j $(PASS_JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(PASS_JOBS)

# Host code again with AddressSanitizer and UndefinedBehaviorSanitizer; the firmware image
# comes from the plain build. A debug build (assertions on) at -O1, as the sanitizers' own
# documentation advises: they find the same faults as at -O0, and the emulated runs that most
# tests make take a third of the time. Line tables only (-g1): a report's frames still name
# the file and line, inlined calls included, and the build takes a fifth less time than with
# the whole debug information that nobody reads in this build.
pass-asan:
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DKIT_WERROR=$(KIT_WERROR) -DKIT_SANITIZE=ON -DKIT_BENCH=OFF -DKIT_FIRMWARE=OFF \
	      -DKIT_FIRMWARE_DIR=$(abspath $(BUILD))/firmware -DCMAKE_BUILD_TYPE=Debug \
	      "-DCMAKE_C_FLAGS_DEBUG=-g1 -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1"
	cmake --build $(ASAN_BUILD) -j $(PASS_JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(PASS_JOBS)

# Host code once more as a user's Release build (-O3), where compilers warn differently: every
# program and library, and every suite but the generator window's (its code is built here too).
# No precompiled headers and no unity sources here: every source must compile on the includes
# it names.
pass-release:
	cmake -S . -B $(RELEASE_BUILD) $(CMAKE_GEN) -DKIT_WERROR=$(KIT_WERROR) -DKIT_BENCH=OFF -DKIT_FIRMWARE=OFF -DKIT_GUI_TESTS=OFF \
	      -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DKIT_UNITY=OFF \
	      -DKIT_FIRMWARE_DIR=$(abspath $(BUILD))/firmware -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_BUILD) -j $(PASS_JOBS)
	ctest --test-dir $(RELEASE_BUILD) --output-on-failure -j $(PASS_JOBS)

bench: build
	bash bench/run.sh $(BUILD)

# Every libFuzzer target (fuzz/) for FUZZ_SECONDS each, with ASan and UBSan.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_C_COMPILER=$(FUZZ_CC) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
	      -DKIT_FUZZ=ON -DKIT_FIRMWARE=OFF -DKIT_BENCH=OFF -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD) $(FUZZ_BUILD) out
