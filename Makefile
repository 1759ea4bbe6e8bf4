# make run    install what is missing, build, start the player
# make test   install what is missing, build, run every test against a private sound server
# make bench  build and run the benchmarks
# make fuzz   build the fuzz programs with clang and run each for FUZZ_SECONDS (default 60)
# make install PREFIX=/usr/local [DESTDIR=...]
SANITIZE ?=
# A sanitizer build gets its own folder, so it never reconfigures the normal one.
BUILD ?= build$(if $(SANITIZE),-$(SANITIZE))
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
# Qt and the sound-server client keep some allocations until exit; only real errors should fail.
export ASAN_OPTIONS ?= detect_leaks=0

FUZZ_SECONDS ?= 60
FUZZ_BUILD ?= build-fuzz

.PHONY: all deps configure build run test bench fuzz install clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DQV_SANITIZE=$(SANITIZE) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/quaverly

# The sound-server tests play and record in real time: they run one at a time after the others,
# so a machine busy with the parallel tests cannot starve them; then once more against PipeWire's
# pulse server, which desktops use as often as PulseAudio itself.
test: build
	QT_QPA_PLATFORM=offscreen bash scripts/with-pulse.sh bash -c '\
	  ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE pulse; first=$$?; \
	  ctest --test-dir $(BUILD) --output-on-failure -L pulse; second=$$?; \
	  [ $$first -eq 0 ] && [ $$second -eq 0 ]'; pulse=$$?; \
	QT_QPA_PLATFORM=offscreen bash scripts/with-pipewire.sh \
	  ctest --test-dir $(BUILD) --output-on-failure -L pulse; pipewire=$$?; \
	[ $$pulse -eq 0 ] && [ $$pipewire -eq 0 ]

bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	QT_QPA_PLATFORM=offscreen bash scripts/with-pulse.sh bash scripts/run-benchmarks.sh $(BUILD)

# A build of its own, with clang and the fuzzer's instrumentation; only the fuzz programs and
# the libraries they use are built.
fuzz:
	@bash scripts/install-deps.sh --fuzz
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQV_FUZZ=ON -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	bash scripts/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
