# make demo   build, install into ./.Rlib and run the demo on real data
# make test   R CMD check on the built tarball, then the testthat suite
# make sanitize  the testthat suite under AddressSanitizer and UBSan
# make longvec   the long-vector test (a 3 x 8e8 raw matrix; about 12 GB)
# make valgrind  the core tests under valgrind
# make bench     benchmarks against base R and the peers (bench/RESULTS.md)
# All install what is missing first (scripts/setup.sh).

R       ?= R
RSCRIPT ?= Rscript
LIB     := $(CURDIR)/.Rlib
VERSION := $(shell sed -n 's/^Version: *//p' DESCRIPTION)
TARBALL := tolvane_$(VERSION).tar.gz

.PHONY: setup build install demo test sanitize longvec valgrind bench clean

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
	@bash scripts/test.sh $(TARBALL) $(LIB)

sanitize:
	@bash scripts/sanitize.sh

longvec: install
	R_LIBS=$(LIB) TOLVANE_LONG_TESTS=true $(RSCRIPT) -e 'testthat::test_file("tests/testthat/test-longvec.R", package = "tolvane", load_package = "installed", reporter = "summary")'

valgrind: install
	@bash scripts/valgrind.sh $(LIB)

bench: install
	@bash scripts/setup.sh bench data.table vctrs collapse
	R_LIBS=$(LIB) $(RSCRIPT) bench/run.R

clean:
	rm -rf $(LIB) tolvane.Rcheck tolvane_*.tar.gz src/*.o src/*.so
