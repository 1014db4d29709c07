# make demo   build, install into ./.Rlib and run the demo on real data
# make test   R CMD check on the built tarball, then the testthat suite
# Both install what is missing first (scripts/setup.sh).

R       ?= R
RSCRIPT ?= Rscript
LIB     := $(CURDIR)/.Rlib
VERSION := $(shell sed -n 's/^Version: *//p' DESCRIPTION)
TARBALL := tolvane_$(VERSION).tar.gz

.PHONY: setup build install demo test check clean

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

clean:
	rm -rf $(LIB) tolvane.Rcheck tolvane_*.tar.gz src/*.o src/*.so
