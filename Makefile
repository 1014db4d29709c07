# make demo   build, install into ./.Rlib and run the demo on real data
# make test   R CMD check on the built tarball, then the testthat suite
# make sanitize  the testthat suite under AddressSanitizer and UBSan
# make portable  the testthat suite on a build with every engine technique off
# make longvec   the long-vector test (a 3 x 8e8 raw matrix; about 12 GB)
# make valgrind  the core tests under valgrind
# make compilers the testthat suite on builds with g++ 11 and clang 14
# make bench     benchmarks against base R and the peers (bench/RESULTS.md)
# make floor     a bare loop on the engines' container: how fast they could get
# make coverage  line coverage of the R code and the C++ by the tests
# All install what is missing first (scripts/setup.sh).

R       ?= R
RSCRIPT ?= Rscript
LIB     := $(CURDIR)/.Rlib
VERSION := $(shell sed -n 's/^Version: *//p' DESCRIPTION)
TARBALL := tolvane_$(VERSION).tar.gz
PORTLIB := $(CURDIR)/.Rlib-portable
# The engines' opt-outs: node arena, huge pages, direct element hashing,
# 8-row block hashing, look-ahead scan with prefetch, cheap emptying,
# prefaulted result pages, late encoding check, string copies by blocks.
PORTABLE := -DTOLVANE_NO_ARENA -DTOLVANE_NO_HUGEPAGES -DTOLVANE_NO_FASTHASH \
            -DTOLVANE_NO_BLOCKHASH -DTOLVANE_NO_LOOKAHEAD -DTOLVANE_NO_CHEAPEMPTY \
            -DTOLVANE_NO_PREFAULT -DTOLVANE_NO_LATEUTF8 -DTOLVANE_NO_BLOCKCOPY

.PHONY: setup build install demo test sanitize portable longvec valgrind compilers bench floor coverage clean

setup:
	@bash scripts/setup.sh

build: setup
	@rm -f $(TARBALL)
	$(R) CMD build --no-manual --no-build-vignettes .

install: build
	@mkdir -p $(LIB)
	$(R) CMD INSTALL --library=$(LIB) $(TARBALL)

demo: install
	R_LIBS=$(LIB) $(RSCRIPT) scripts/demo.R

test: install
	@bash scripts/test.sh $(TARBALL) $(LIB) $(PORTLIB)

sanitize:
	@bash scripts/sanitize.sh

portable: install
	@bash scripts/portable.sh $(LIB) $(PORTLIB) "$(PORTABLE)"

longvec: install
	R_LIBS=$(LIB) TOLVANE_LONG_TESTS=true $(RSCRIPT) -e 'testthat::test_file("tests/testthat/test-longvec.R", package = "tolvane", load_package = "installed", reporter = "summary")'

valgrind: setup
	@bash scripts/valgrind.sh $(CURDIR)/.Rlib-vg

compilers: install
	@EXTRA_DEBS="g++-11 clang-14" bash scripts/setup.sh
	@bash scripts/compilers.sh $(LIB)

bench: install
	@bash scripts/setup.sh bench data.table vctrs collapse
	@bash scripts/bench-builds.sh $(TARBALL) $(CURDIR)/.bench-builds
	R_LIBS=$(LIB) BENCH_BUILDS=$(CURDIR)/.bench-builds $(RSCRIPT) bench/run.R

# Built with the compiler R builds the package with, at R's optimisation.
floor: setup
	$$($(R) CMD config CXX) $$($(R) CMD config CXXFLAGS) -std=c++17 -o .floor bench/floor.cpp
	./.floor

coverage: setup
	@bash scripts/setup.sh covr
	$(RSCRIPT) scripts/coverage.R

clean:
	rm -rf $(LIB) $(PORTLIB) .Rlib-san .Rlib-vg .Rlib-g++-11 .Rlib-clang++-14 .bench-builds tolvane.Rcheck tolvane_*.tar.gz src/*.o src/*.so .floor
