# make demo   build, install into ./.Rlib and run the demo on real data
# make test   R CMD check on the built tarball, then the testthat suite
# make sanitize  the testthat suite under AddressSanitizer and UBSan
# make portable  the testthat suite on a build with every engine technique off
# make optouts   each technique's opt-out alone: it builds and gives the same answers
# make longvec   the long-vector tests (a 3 x 8e8 and a (2^31 - 1) x 2 raw matrix; about 14 GB)
# make valgrind  the core tests under valgrind
# make compilers the testthat suite on builds with g++ 11, clang 14, clang 14 + libc++
# make debugmode the testthat suite on a build with libstdc++'s checked containers
# make bench     benchmarks against base R and the peers (bench/RESULTS.md)
# make against REF=rev  this tree's engines against those of revision rev
# make grid      the grid of shapes against the peers and the floor (bench/GRID.md)
# make floor     a bare loop on the engines' container: how fast they could get
# make first     first calls in fresh processes against the peers' (bench/FIRST.md)
# make match     matching and set operations against the peers (bench/MATCH.md)
# make simulate  callgrind's simulated counts a row: ours, collapse, the floor (bench/SIMULATE.md)
# make coverage  line coverage of the R code and the C++ by the tests
# All install what is missing first (scripts/setup.sh). Every build installs
# from the built tarball into a library of its own, so the source tree is
# left as it was and builds can run side by side.

R       ?= R
RSCRIPT ?= Rscript
LIB     := $(CURDIR)/.Rlib
VERSION := $(shell sed -n 's/^Version: *//p' DESCRIPTION)
TARBALL := tolvane_$(VERSION).tar.gz
PORTLIB := $(CURDIR)/.Rlib-portable
# Every technique's opt-out define (scripts/techniques.txt).
TECHNIQUES := scripts/techniques.txt
PORTABLE := $(shell awk '!/^\#/ && NF { printf "-D%s ", $$2 }' $(TECHNIQUES))

.PHONY: setup build install demo test sanitize portable optouts longvec valgrind compilers debugmode bench grid against floor first match simulate coverage clean

# callr runs the tests' child processes; data.table is what a test hands a
# data.table to.
setup:
	@bash scripts/setup.sh callr data.table bit64

build: setup
	@rm -f $(TARBALL)
	$(R) CMD build --no-manual --no-build-vignettes .

install: build
	@mkdir -p $(LIB)
	$(R) CMD INSTALL --library=$(LIB) $(TARBALL)

demo: install
	R_LIBS=$(LIB) $(RSCRIPT) scripts/demo.R

test: install
	@bash scripts/test.sh $(TARBALL) $(LIB) $(PORTLIB) "$(PORTABLE)"

sanitize: build
	@bash scripts/sanitize.sh $(TARBALL) $(CURDIR)/.Rlib-san

portable: install
	@bash scripts/portable.sh $(TARBALL) $(LIB) $(PORTLIB) "$(PORTABLE)"

# Each opt-out alone: it builds, and gives the full build's answers.
optouts: install
	@bash scripts/optouts.sh $(TARBALL) $(LIB) $(CURDIR)/.Rlib-optouts

debugmode: install
	@bash scripts/debugmode.sh $(TARBALL) $(LIB) $(CURDIR)/.Rlib-debug

longvec: install
	R_LIBS=$(LIB) TOLVANE_SRC=$(CURDIR)/src TOLVANE_LONG_TESTS=true $(RSCRIPT) -e 'testthat::test_file("tests/testthat/test-longvec.R", package = "tolvane", load_package = "installed", reporter = "summary")'

valgrind: build
	@bash scripts/valgrind.sh $(TARBALL) $(CURDIR)/.Rlib-vg

compilers: install
	@EXTRA_DEBS="g++-11 clang-14 libc++-14-dev libc++abi-14-dev" bash scripts/setup.sh
	@bash scripts/compilers.sh $(TARBALL) $(LIB)

bench: install
	@bash scripts/setup.sh bench data.table vctrs collapse
	@bash scripts/bench-builds.sh $(TARBALL) $(CURDIR)/.bench-builds
	R_LIBS=$(LIB) BENCH_BUILDS=$(CURDIR)/.bench-builds $(RSCRIPT) bench/run.R
	@$(MAKE) --no-print-directory grid
	@$(MAKE) --no-print-directory first
	@$(MAKE) --no-print-directory match

# First calls, each in a fresh process, beside the peers' (BENCH_CPU pins them).
first: install
	@bash scripts/setup.sh bench data.table vctrs collapse
	R_LIBS=$(LIB) $(RSCRIPT) bench/first.R

match: install
	@bash scripts/setup.sh bench data.table vctrs collapse
	R_LIBS=$(LIB) $(RSCRIPT) bench/match.R

# The grid of shapes against the peers and the container's floor.
grid: install .floor
	@bash scripts/setup.sh bench data.table vctrs collapse
	R_LIBS=$(LIB) BENCH_FLOOR=$(CURDIR)/.floor $(RSCRIPT) bench/grid.R

against: install
	@test -n "$(REF)" || { echo "usage: make against REF=<git revision>"; exit 1; }
	@bash scripts/setup.sh bench data.table vctrs collapse
	@bash scripts/bench-ref.sh $(REF) $(TARBALL) $(CURDIR)/.bench-against
	R_LIBS=$(LIB) BENCH_BUILDS=$(CURDIR)/.bench-against $(RSCRIPT) bench/against.R

# Built with the compiler R builds the package with, at R's optimisation.
.floor: bench/floor.cpp
	@bash scripts/setup.sh
	$$($(R) CMD config CXX) $$($(R) CMD config CXXFLAGS) -std=c++17 -o .floor bench/floor.cpp

floor: .floor
	./.floor

# The VM gives no hardware counters, so callgrind's models stand in for them.
simulate: install .floor
	@EXTRA_DEBS=valgrind bash scripts/setup.sh collapse
	R_LIBS=$(LIB) BENCH_FLOOR=$(CURDIR)/.floor $(RSCRIPT) bench/simulate.R

coverage: setup
	@bash scripts/setup.sh covr
	$(RSCRIPT) scripts/coverage.R

clean:
	rm -rf $(LIB) $(PORTLIB) .Rlib-* .bench-builds .bench-against .bench-against.*.log tolvane.Rcheck tolvane_*.tar.gz .floor
