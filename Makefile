# The two commands of the kit:
#   make demo   installs what is needed, builds everything and runs one demo cycle on the virtual kit
#   make test   installs what is needed, builds everything and runs every test (also under ASan/UBSan)
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_GEN  ?= -G Ninja

.PHONY: all deps configure build demo test test-plain test-asan bench clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	bash scripts/demo.sh $(BUILD)

test: test-plain test-asan

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Host code again with AddressSanitizer and UndefinedBehaviorSanitizer; the firmware image
# comes from the plain build.
test-asan: build
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DKIT_SANITIZE=ON -DKIT_BENCH=OFF -DKIT_FIRMWARE=OFF \
	      -DKIT_FIRMWARE_DIR=$(abspath $(BUILD))/firmware -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

bench: build
	bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) out
