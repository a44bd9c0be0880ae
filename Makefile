# make run   builds the service (Release) and runs it on port 9999; extra flags: make run ARGS="-port 8080"
# make test  checks formatting, builds (every header also on its own) and runs the whole suite,
#            then again under AddressSanitizer + UBSan
# make fuzz  builds the libFuzzer targets (clang, build/fuzz) and runs each for FUZZ_SECONDS
# make bench builds the benchmarks (Release, build/bench) and runs every bench/*.sh in turn
.PHONY: run test build deps test-deps check-format format tidy bench fuzz clean

JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ARGS ?=
comma := ,

deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps test
	@[ tests/browser/node_modules/.package-lock.json -nt tests/browser/package-lock.json ] || \
		npm ci --prefix tests/browser --no-audit --no-fund --loglevel=error

build/release/build.ninja:
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DWAYGATE_TESTS=OFF $(CMAKE_FLAGS)

run: deps build/release/build.ninja
	cmake --build build/release --target waygate -j $(JOBS)
	./build/release/waygate $(ARGS)

build: deps build/release/build.ninja
	cmake --build build/release --target waygate -j $(JOBS)

# One build type per directory; each suite runs with ctest.
define suite
	cmake -S . -B build/$(1) -G Ninja -DCMAKE_BUILD_TYPE=$(2) -DWAYGATE_WERROR=ON -DWAYGATE_SANITIZE=$(3) $(4) $(CMAKE_FLAGS)
	cmake --build build/$(1) -j $(JOBS)
	cd build/$(1) && ctest --output-on-failure -j $(JOBS) --timeout 300
endef

test: test-deps check-format
	$(call suite,test,RelWithDebInfo,,-DWAYGATE_HEADER_CHECK=ON)
	$(call suite,asan,Debug,address$(comma)undefined)

check-format:
	@scripts/install-deps lint
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.hpp')

format:
	@scripts/install-deps lint
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

# clang-tidy reads its own configuration of the tree: clang flags and no precompiled header.
tidy:
	@scripts/install-deps lint
	cmake -S . -B build/tidy -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON \
		-DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DWAYGATE_TESTS=OFF >/dev/null
	run-clang-tidy -quiet -p build/tidy $(CURDIR)/src

# Each script prints its own table; one that fails does not stop the others.
bench:
	@scripts/install-deps bench
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DWAYGATE_BENCH=ON -DWAYGATE_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build/bench -j $(JOBS)
	@failed=""; for script in bench/*.sh; do \
		echo "== $$script"; BUILD=build/bench $$script || failed="$$failed $$script"; \
	done; \
	if [ -n "$$failed" ]; then echo "failed:$$failed"; exit 1; fi

FUZZ_SECONDS ?= 60
fuzz:
	fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
