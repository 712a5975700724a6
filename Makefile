# Front end for the CMake build. Every target that compiles first makes sure the
# packages it needs are present (`deps`): installed with apt on a Debian-like machine,
# checked with pkg-config elsewhere. Build chatter goes to standard error, so that
# `make run > out.csv` holds only the CSV.

SHELL := /bin/bash

PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=
# The Debian interpreter, which the Debian pybind11, Dask and pytest packages serve.
PYTHON ?= /usr/bin/python3

RELEASE_DIR := build/release
TEST_DIR := build/test
TSAN_DIR := build/tsan
FUZZ_DIR := build/fuzz
PYTHON_DIR := build/python
DIST_DIR := build/dist
VERSION := $(shell sed -n 's/^project.gridwain VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# A shell pattern: the file exists only once `make wheel` has run.
WHEEL := $(DIST_DIR)/gridwain-$(VERSION)-*.whl
BINARY := $(RELEASE_DIR)/gridwain
SAMPLE := examples/sample.xlsx

# `time` is not needed: the benchmark driver measures with its own runner.
PACKAGES := g++ cmake ninja-build pkg-config libzip-dev libexpat1-dev libpcre2-dev zlib1g-dev libisal-dev \
            libgtest-dev libgmock-dev libbenchmark-dev python3 \
            pybind11-dev python3-dev python3-distributed python3-pytest parallel clang-format clang-tidy \
            python3-setuptools python3-wheel python3-build python3-pip python3-venv dpkg-dev
# What the same packages provide, as checked without apt.
TOOLS := c++ cmake ninja pkg-config python3 parallel clang-format clang-tidy run-clang-tidy
PKG_CONFIG_MODULES := libzip expat libpcre2-8 libisal zlib gtest gmock benchmark pybind11 python3
PYTHON_MODULES := distributed pytest setuptools wheel build pip venv

.PHONY: deps test-deps build run test format-check tidy tsan bench install uninstall clean fuzz python wheel deb

# On Debian-like systems installs only what is missing; apt lists are fetched only then,
# so a machine that already has everything needs neither network nor root. Elsewhere it
# checks and names what is missing.
deps:
	@if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then \
	  missing=""; \
	  for tool in $(TOOLS); do command -v "$$tool" >/dev/null 2>&1 || missing="$$missing $$tool"; done; \
	  for module in $(PKG_CONFIG_MODULES); do \
	    pkg-config --exists "$$module" 2>/dev/null || missing="$$missing $$module(pkg-config)"; \
	  done; \
	  for module in $(PYTHON_MODULES); do \
	    $(PYTHON) -c "import $$module" 2>/dev/null || missing="$$missing $$module(python)"; \
	  done; \
	  if [ -n "$$missing" ]; then echo "error: missing:$$missing; install them with your package manager" >&2; exit 1; fi; \
	  exit 0; \
	fi; \
	missing=""; \
	for package in $(PACKAGES); do \
	  case "$$(dpkg-query -W -f='$${Status}' "$$package" 2>/dev/null)" in \
	    *" ok installed") ;; \
	    *) missing="$$missing $$package" ;; \
	  esac; \
	done; \
	if [ -z "$$missing" ]; then exit 0; fi; \
	echo "Installing missing packages:$$missing" >&2; \
	if [ "$$(id -u)" -eq 0 ]; then as_root=""; \
	elif command -v sudo >/dev/null 2>&1; then as_root="sudo"; \
	else echo "error: packages missing:$$missing; run 'make deps' as root or install sudo" >&2; exit 1; fi; \
	{ $$as_root apt-get update && \
	  $$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; } >&2

build: deps
	@echo "cmake: configuring and building $(RELEASE_DIR)" >&2
	@{ cmake -G Ninja -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release && \
	   cmake --build $(RELEASE_DIR) -j $(JOBS) --target gridwain gridwain_core gridwain_documents; } >&2

run: build
ifeq ($(strip $(ARGS)),)
	@$(BINARY) $(SAMPLE)
else
	@$(BINARY) $(ARGS)
endif

# The Python package, importable with PYTHONPATH=$(PYTHON_DIR)/site. It has a build of
# its own: release, position-independent, and never sanitized, since an ASan library
# cannot be loaded into an interpreter that was not started with the ASan runtime.
python: deps
	@echo "cmake: configuring and building $(PYTHON_DIR)" >&2
	@{ cmake -G Ninja -S . -B $(PYTHON_DIR) -DCMAKE_BUILD_TYPE=Release -DGRIDWAIN_PYTHON=ON \
	     -DPython3_EXECUTABLE=$(PYTHON) && \
	   cmake --build $(PYTHON_DIR) -j $(JOBS) --target gridwain_python; } >&2

# The wheel of the Python package (module, stubs, batch) in $(DIST_DIR), built from the
# build of `make python` rather than compiling the library again.
wheel: python
	@rm -f $(DIST_DIR)/gridwain-*.whl
	@GRIDWAIN_CMAKE_BUILD_DIR=$(PYTHON_DIR) $(PYTHON) -m build --wheel --no-isolation --outdir $(DIST_DIR) . >&2
	@rm -rf python/gridwain.egg-info

# gridwain_<version>_<arch>.deb in $(DIST_DIR): a staged install of the build of
# `make python` (release, the command and its documents built too) and of the wheel.
deb: wheel
	@cmake --build $(PYTHON_DIR) -j $(JOBS) --target gridwain gridwain_documents >&2
	@tools/make-deb.sh $(PYTHON_DIR) $(WHEEL) $(DIST_DIR) $(PYTHON) >&2
	@if command -v lintian >/dev/null 2>&1; then \
	  lintian --suppress-tags pkg-config-unavailable-for-cross-compilation \
	    $(DIST_DIR)/gridwain_$(VERSION)_*.deb >&2; fi

# Debug keeps assertions on; the sanitizers check every corpus run of the binary too.
# The benchmarks and the fuzz replay driver are compiled as well, so they cannot rot.
# Warnings in src/ are errors there (GRIDWAIN_WERROR follows GRIDWAIN_TESTS). The format,
# clang-tidy and ThreadSanitizer checks and the Python tests, against the package of
# `make python`, follow; then the wheel in a fresh virtual environment, the .deb unpacked
# into a scratch root, and an install into a home-directory prefix and its removal.
TEST_CONFIGURE := cmake -G Ninja -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DGRIDWAIN_TESTS=ON \
  -DGRIDWAIN_SANITIZE=ON -DGRIDWAIN_BENCH=ON -DGRIDWAIN_FUZZ=ON -DGRIDWAIN_EXAMPLE_PYTHON=$(PYTHON)
# pandas for the tests of to_pandas, which skip without it; the module itself does not need it.
# locales for the source the decimal-comma locale test compiles de_DE from; groff for the
# manual page's markup check; lintian, installed before the .deb is built, to check it.
TEST_PACKAGES := python3-pandas locales groff-base lintian
test-deps: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(TEST_PACKAGES)" PYTHON_MODULES=pandas
test: test-deps deb format-check
	$(TEST_CONFIGURE) >&2
	cmake --build $(TEST_DIR) -j $(JOBS) >&2
	ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory tidy tsan
	PYTHONPATH=$(PYTHON_DIR)/site $(PYTHON) -m pytest -q -p no:cacheprovider python/tests
	tests/install/packages.sh $(PYTHON_DIR) $(WHEEL) $(DIST_DIR)/gridwain_$(VERSION)_*.deb $(SAMPLE) $(PYTHON)

# Every tracked C++ file in the style of .clang-format.
format-check: deps
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# The checks of .clang-tidy over src/, from the compile commands of the test build.
tidy: deps
	$(TEST_CONFIGURE) >/dev/null
	run-clang-tidy -quiet -j $(JOBS) -p $(TEST_DIR) '$(CURDIR)/src/' >&2

# The tests of the reading threads under ThreadSanitizer, in a build of their own.
tsan: deps
	cmake -G Ninja -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DGRIDWAIN_TESTS=ON -DGRIDWAIN_TSAN=ON >&2
	cmake --build $(TSAN_DIR) -j $(JOBS) --target test_threads >&2
	ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS)

# pandas only for the comparison of to_pandas with read_csv.
bench: test-deps python
	cmake -G Ninja -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DGRIDWAIN_BENCH=ON >&2
	cmake --build $(RELEASE_DIR) -j $(JOBS) >&2
	bench/run.sh $(RELEASE_DIR) build/bench-data
	PYTHON=$(PYTHON) bench/many_workbooks.sh $(RELEASE_DIR) $(PYTHON_DIR)/site build/bench-data/many
	PYTHONPATH=$(PYTHON_DIR)/site $(PYTHON) bench/python_rows.py build/bench-data/plain-$${BIG_ROWS:-1000000}.xlsx

# The Python package goes where $(PYTHON) imports it for PREFIX: the user site for a
# prefix under $$HOME, its site directory below PREFIX otherwise (see tools/prefix_install.py).
install: build wheel
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target gridwain_documents >&2
	@$(PYTHON) tools/prefix_install.py install $(PREFIX) --build $(RELEASE_DIR) --wheel $(WHEEL) \
	  --python $(PYTHON) --records build/installs

# Removes what `make install PREFIX=...` from this tree put into PREFIX, the directories it
# made and the byte-code caches written since.
uninstall:
	@$(PYTHON) tools/prefix_install.py uninstall $(PREFIX) --records build/installs

# libFuzzer needs clang, which `make deps` for the other targets does not install.
# Each target runs FUZZ_SECONDS in turn, seeded from the members of the shared corpus
# (extracted into the build directory) and its committed fixtures; findings land in
# $(FUZZ_DIR)/findings.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := convert sheet shared_strings styles tree_parts scanner options
CORPUS := $(wildcard ../shared/corpus)
# clang and the libFuzzer runtime of Debian 12 are installed here only.
FUZZ_PACKAGES := clang libclang-rt-14-dev
fuzz: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(FUZZ_PACKAGES)"
	CXX=clang++ cmake -G Ninja -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRIDWAIN_FUZZ=ON >&2
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS)) >&2
	python3 fuzz/seeds.py "$(or $(CORPUS),/nonexistent)" $(FUZZ_DIR)/seeds
	mkdir -p $(FUZZ_DIR)/findings
	set -e; for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$target; \
	  seeds="$(FUZZ_DIR)/seeds/$$target"; \
	  if [ $$target = convert ]; then seeds="$$seeds examples $(CORPUS)"; fi; \
	  dict=""; max_len=65536; \
	  if [ $$target != options ]; then dict=-dict=fuzz/xlsx.dict; fi; \
	  if [ $$target = convert ]; then max_len=262144; fi; \
	  echo "== fuzz_$$target"; \
	  $(FUZZ_DIR)/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -max_len=$$max_len -rss_limit_mb=2048 \
	    -timeout=30 $$dict -artifact_prefix=$(FUZZ_DIR)/findings/$$target- \
	    $(FUZZ_DIR)/corpus/$$target fuzz/fixtures/$$target $$seeds; \
	done

clean:
	rm -rf $(RELEASE_DIR) $(TEST_DIR) $(TSAN_DIR) $(FUZZ_DIR) $(PYTHON_DIR) $(DIST_DIR) build/bench-data
	@rmdir build 2>/dev/null || true
