# Front door of the project: every target installs what is missing first, so the same
# commands work on a fresh Debian 12 machine and on a developer's.
BUILD_DIR    ?= build
SAN_DIR      ?= build-sanitize
BENCH_DIR    ?= build-bench
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 60
SOAK_SECONDS ?= 600
SOAK_SEED    ?=
FUZZ_DIR     ?= build-fuzz
DEB_DIR      ?= build-deb
PREFIX       ?= /usr/local
DESTDIR      ?=
# -noreset: an X server resets when its last client leaves, and a test starting during that
# reset cannot open the display; with tests running two at a time that happens at random.
XVFB         := xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"
# bench-click also opens the panel on a screen of scale 2, twice its size in each direction.
XVFB_BENCH   := xvfb-run -a -s "-screen 0 2560x1600x24 -noreset"
CTEST_FLAGS  := --output-on-failure -j $(JOBS) --timeout 300

.PHONY: all deps build run test bench sanitize fuzz soak format format-check clean demo install-udev install uninstall deb

all: build

deps:
	@scripts/install-deps

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run-panel $(BUILD_DIR)

test: build
	cd $(BUILD_DIR) && $(XVFB) ctest $(CTEST_FLAGS)

$(SAN_DIR)/build.ninja:
	cmake -S . -B $(SAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BUILD_BENCH=OFF

sanitize: deps $(SAN_DIR)/build.ninja
	cmake --build $(SAN_DIR) -j $(JOBS)
	# GTK's accessibility bridge leaks its attempt to reach a session bus that Xvfb runs
	# without; the tests are not about accessibility, so the bridge stays unloaded here.
	cd $(SAN_DIR) && NO_AT_BRIDGE=1 ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		$(XVFB) ctest $(CTEST_FLAGS)

$(BENCH_DIR)/build.ninja:
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF

bench: deps $(BENCH_DIR)/build.ninja
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@scripts/run-benchmarks $(BENCH_DIR)
	@$(XVFB) scripts/bench-app $(BENCH_DIR)
	@$(XVFB) scripts/bench-window $(BENCH_DIR)
	@$(XVFB) scripts/bench-panel $(BENCH_DIR)
	@$(XVFB_BENCH) scripts/bench-click $(BENCH_DIR)
	@$(XVFB) scripts/bench-a11y $(BENCH_DIR)

# The sources in the style of .clang-format: `format` rewrites them, `format-check` lists the
# files that differ and fails (CI runs it).
FORMATTED = git ls-files -z '*.cpp' '*.h' '*.c'

format: deps
	@$(FORMATTED) | xargs -0 clang-format -i

format-check: deps
	@$(FORMATTED) | xargs -0 clang-format --dry-run -Werror

# libFuzzer targets (clang, ASan + UBSan), each run for FUZZ_SECONDS from the seed corpus.
fuzz: deps
	@scripts/run-fuzzers $(FUZZ_SECONDS) $(CURDIR)/$(FUZZ_DIR)

# The sanitizer build of the panel on the simulator for SOAK_SECONDS under random faults and
# input, checked all along (scripts/soak); SOAK_SEED repeats a run. It needs only the program
# and the simulator, not the whole sanitizer suite.
soak: deps $(SAN_DIR)/build.ninja
	cmake --build $(SAN_DIR) -j $(JOBS) --target corvid-deck-panel corvid-deck-sim
	SOAK_SECONDS="$(SOAK_SECONDS)" SOAK_SEED="$(SOAK_SEED)" scripts/soak $(SAN_DIR)

# The panel on an emulated Corvid Deck: type plug, unplug, power-cycle, stall N, hang, status.
demo: build
	@scripts/demo $(BUILD_DIR)

# Lets the logged-in user open the interface without root.
install-udev:
	@scripts/install-udev

# The program, its desktop entry, icons, metainfo, manual and udev rule under PREFIX (staged
# below DESTDIR when given). Installing to the live system also reloads udev and refreshes
# the desktop's caches; the list of installed files is kept for uninstall.
install: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --strip
	cp $(BUILD_DIR)/install_manifest.txt $(BUILD_DIR)/installed-files.txt
	@if [ -z "$(DESTDIR)" ]; then scripts/refresh-desktop "$(PREFIX)"; fi

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(CURDIR)/$(BUILD_DIR)/installed-files.txt -P cmake/Uninstall.cmake
	@if [ -z "$(DESTDIR)" ]; then scripts/refresh-desktop "$(PREFIX)"; fi

# A Debian package of a Release build installed under /usr; dependencies come from the
# shared libraries the program links (dpkg-shlibdeps).
deb: deps
	cmake -S . -B $(DEB_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
		-DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF
	cmake --build $(DEB_DIR) -j $(JOBS)
	cd $(DEB_DIR) && cpack -G DEB
	@dpkg-deb --info $(DEB_DIR)/corvid-deck-panel_*.deb

clean:
	rm -rf $(BUILD_DIR) $(SAN_DIR) $(BENCH_DIR) $(FUZZ_DIR) $(DEB_DIR)
