# Front door for the CMake build. `make run` installs what building and running klarvo takes and
# builds only the programs; `make test` adds the test and benchmark stack and builds everything.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
INSTALL_BUILD ?= build-install
DEB_BUILD  ?= build-deb

.PHONY: deps test-deps build run dev install deb test test-deb test-asan bench fuzz clean

APP_TARGETS = klarvo klarvo-window klarvo-bridge klarvo-sips klarvo-open klarvo-profiles

deps:
	scripts/install-deps

test-deps:
	scripts/install-deps --test

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The window where there is a display; browser mode, on an address to open in a browser, where not.
run: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLARVO_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target $(APP_TARGETS)
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  exec $(BUILD)/bin/klarvo; \
	else \
	  echo "No display: klarvo runs in browser mode. Open the address below in a browser (Ctrl+C ends it)."; \
	  exec $(BUILD)/bin/klarvo-bridge --http 0; \
	fi

# The window on the page's development server (port 1430), which reloads the page as it changes.
dev: deps
	cmake -S . -B build-dev -DKLARVO_DEV_SERVER=ON -DKLARVO_TESTS=OFF
	cmake --build build-dev -j $(JOBS) --target klarvo klarvo-window
	cd page && { node_modules/.bin/vite & server=$$!; trap 'kill $$server' EXIT; sleep 2; ../build-dev/bin/klarvo; }

# A build of its own whose compiled-in folders are the installed ones.
install: deps
	cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=Release -DKLARVO_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  -DKLARVO_TOOL_DIR=$(PREFIX)/lib/klarvo -DKLARVO_DATA_DIR=$(PREFIX)/share/klarvo
	cmake --build $(INSTALL_BUILD) -j $(JOBS)
	cmake --install $(INSTALL_BUILD)
	@! command -v update-desktop-database >/dev/null || update-desktop-database -q $(PREFIX)/share/applications
	@! command -v gtk-update-icon-cache >/dev/null || gtk-update-icon-cache -q -t $(PREFIX)/share/icons/hicolor

# A Debian package of what `make install` installs under /usr: build-deb/klarvo_VERSION_ARCH.deb.
# Built with the test build's flags (stripped when packed), so that after `make build` or `make test`
# the compiler cache holds every object but the one that names the installed folders.
deb: deps
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLARVO_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
	  -DKLARVO_TOOL_DIR=/usr/lib/klarvo -DKLARVO_DATA_DIR=/usr/share/klarvo
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack

# The package's layout, then the package installed with apt-get and used from /usr (removed after).
test-deb: deb
	tests/deb_package.sh $(DEB_BUILD)/klarvo_*.deb

test: test-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLARVO_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-deb
	$(MAKE) test-asan

test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKLARVO_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 ctest --output-on-failure -j $(JOBS) -LE 'e2e|page'

bench: test-deps
	cmake -S . -B $(BUILD) -DKLARVO_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	bench/run-all

fuzz:
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DKLARVO_TESTS=OFF -DKLARVO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j $(JOBS)
	fuzz/run-all build-fuzz

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(INSTALL_BUILD) $(DEB_BUILD) build-dev build-fuzz
