# Everyday verbs. Each one first makes sure the machine has what the build needs.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
OUT        ?= out
# Every target compiled in batches of sources (see CMakeLists.txt): a clean build in a fraction of
# the time.
CMAKE_FLAGS = -G Ninja -DCMAKE_UNITY_BUILD=ON

.PHONY: all bootstrap configure build run test bench sanitize clean

all: build

bootstrap:
	@bash scripts/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Until the program has its window, `make run` is the headless acceptance run: the demo clip through
# the whole chain, its report printed, "report.json" and "preview.f32le" written into a fresh
# directory under $(OUT) (the run never replaces files, so every run gets its own directory).
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then exec $(BUILD)/app/dizirev; fi; \
	  dir="$(OUT)/run-$$(date -u +%Y%m%d-%H%M%S-%N)"; \
	  mkdir -p "$$dir" && \
	  echo "Acceptance run into $$dir" && \
	  $(BUILD)/app/dizirev --acceptance-smoke --output-dir "$$dir"

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The benchmarks print their figures beside peer programs run on the same material; those peers
# are installed here, for the benchmarks only: x42-dpl through lv2file, and sox.
BENCH_PEERS = lv2file x42-plugins sox

bench: build
	@missing=""; for p in $(BENCH_PEERS); do \
	  dpkg-query -W -f='$${Status}' "$$p" 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "bench: installing$$missing"; \
	  SUDO=""; if [ "$$(id -u)" -ne 0 ]; then SUDO="sudo"; fi; \
	  $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# The galleries' pictures are taken in the optimised build; the sanitized run leaves them out and
# still draws every view through the other window tests and the scripted sessions.
sanitize: bootstrap
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DDIZIREV_SANITIZE=ON -DDIZIREV_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -E 'Gallery'

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
