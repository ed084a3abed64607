# Developer and CI entry points. `make demo` runs the demonstration,
# `make test` builds, checks and tests everything.

R        ?= R
RSCRIPT  ?= Rscript
CMAKE    ?= cmake
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)

LIB      := $(CURDIR)/.lib
BUILD    := $(CURDIR)/build
PREFIX   := $(BUILD)/prefix
VERSION  := $(shell sed -n 's/^Version: *//p' DESCRIPTION)
TARBALL  := MarTide_$(VERSION).tar.gz

export R_LIBS := $(LIB)$(if $(R_LIBS),:$(R_LIBS))
export MARTIDE_CORE_LIB    := $(PREFIX)/lib/MarCoreClasses.so
export MARTIDE_HARNESS_LIB := $(BUILD)/harness/MarTideHarness.so
export MARTIDE_EXAMPLE_LIB := $(BUILD)/biomass/MarTideBiomass.so

.PHONY: all install demo check layers standalone native clang test sanitize valgrind bench clean
.PHONY: forecast forecast-install mse mse-install frameworks frameworks-install
.PHONY: quick demo-roundtrip

all: install

# Installs from a freshly built tarball, so the source tree never holds
# object files.
install:
	mkdir -p $(LIB) $(BUILD)/pkg
	cd $(BUILD)/pkg && $(R) CMD build --no-manual $(CURDIR)
	$(R) CMD INSTALL --no-multiarch -l $(LIB) $(BUILD)/pkg/$(TARBALL)

demo: install
	$(RSCRIPT) demo/quant.R
	$(RSCRIPT) demo/stock.R
	$(RSCRIPT) demo/fleet.R

# --as-cran without the network: no remote incoming checks. The example
# package that some tests use is suggested, but no repository has it: a
# machine without it still checks. The check runs everything but the test
# suite, which `make test` runs once, directly, against both libraries.
check:
	mkdir -p .check
	cd .check && $(R) CMD build ..
	cd .check && _R_CHECK_FUTURE_FILE_TIMESTAMPS_=FALSE \
	  _R_CHECK_CRAN_INCOMING_REMOTE_=FALSE _R_CHECK_FORCE_SUGGESTS_=FALSE \
	  $(R) CMD check --as-cran --no-manual --no-tests $(TARBALL)
	$(RSCRIPT) tools/check-log.R .check/MarTide.Rcheck/00check.log

# No include of the native sources runs back up their layer order (the order
# is written at the top of the tool).
layers:
	$(RSCRIPT) tools/check-layers.R

standalone:
	$(CMAKE) -S . -B $(BUILD)/core -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build $(BUILD)/core -j $(JOBS)
	$(CMAKE) --install $(BUILD)/core --prefix $(PREFIX)

native: standalone
	$(CMAKE) -S tests/native -B $(BUILD)/harness -DCMAKE_PREFIX_PATH=$(PREFIX)
	$(CMAKE) --build $(BUILD)/harness -j $(JOBS)
	$(CMAKE) -S examples/biomass -B $(BUILD)/biomass -DCMAKE_PREFIX_PATH=$(PREFIX)
	$(CMAKE) --build $(BUILD)/biomass -j $(JOBS)

# The package, the standalone library with its native harness and the
# example packages built with clang++ into build/clang (without warnings
# from MarTide's code at -Wall -Wextra -pedantic), with the harness's tests
# and the example packages' tests run on that build.
clang: install
	bash tools/clang-build.sh $(BUILD)/pkg/$(TARBALL) $(JOBS)

# The example packages link with LinkingTo: MarTide alone; the strict link
# shows that nothing is left for MarTide's shared object to provide.
ifeq ($(shell uname -s),Linux)
forecast-install mse-install frameworks-install forecast mse frameworks: \
  export R_MAKEVARS_USER := $(CURDIR)/tools/strict-link.mk
endif

# The example package built on MarTide, made like any downstream package
# with R's own tools: built, checked and installed into .lib next to
# MarTide. Its tests, like those of every example package, run with the
# package's suite (tools/run-tests.R), once.
FORECAST_DIR     := $(CURDIR)/examples/forecast
FORECAST_VERSION := $(shell sed -n 's/^Version: *//p' $(FORECAST_DIR)/DESCRIPTION)
FORECAST_TARBALL := MarTideForecast_$(FORECAST_VERSION).tar.gz
FORECAST_BUILD   := $(BUILD)/forecast

forecast-install: install
	rm -rf $(FORECAST_BUILD) && mkdir -p $(FORECAST_BUILD)
	cd $(FORECAST_BUILD) && $(R) CMD build --no-manual $(FORECAST_DIR)
	$(R) CMD INSTALL --no-multiarch -l $(LIB) $(FORECAST_BUILD)/$(FORECAST_TARBALL)

forecast: forecast-install
	cd $(FORECAST_BUILD) && _R_CHECK_FUTURE_FILE_TIMESTAMPS_=FALSE $(R) CMD check --no-manual --no-tests $(FORECAST_TARBALL)
	$(RSCRIPT) tools/check-log.R $(FORECAST_BUILD)/MarTideForecast.Rcheck/00check.log

# The worked management-strategy evaluation (examples/mse), made the same
# way.
MSE_DIR     := $(CURDIR)/examples/mse
MSE_VERSION := $(shell sed -n 's/^Version: *//p' $(MSE_DIR)/DESCRIPTION)
MSE_TARBALL := MarTideMSE_$(MSE_VERSION).tar.gz
MSE_BUILD   := $(BUILD)/mse

mse-install: install
	rm -rf $(MSE_BUILD) && mkdir -p $(MSE_BUILD)
	cd $(MSE_BUILD) && $(R) CMD build --no-manual $(MSE_DIR)
	$(R) CMD INSTALL --no-multiarch -l $(LIB) $(MSE_BUILD)/$(MSE_TARBALL)

mse: mse-install
	cd $(MSE_BUILD) && _R_CHECK_FUTURE_FILE_TIMESTAMPS_=FALSE $(R) CMD check --no-manual --no-tests $(MSE_TARBALL)
	$(RSCRIPT) tools/check-log.R $(MSE_BUILD)/MarTideMSE.Rcheck/00check.log

# The example packages written with Rcpp and with cpp11, made in the same
# way: examples/<dir> builds into build/<dir>. Their registration code
# (compileAttributes(), cpp11::cpp_register()) is kept in the source tree, as
# a package on CRAN keeps it.
FRAMEWORK_EXAMPLES := rcpp cpp11

frameworks-install: install
	@set -e; for dir in $(FRAMEWORK_EXAMPLES); do \
	  rm -rf $(BUILD)/$$dir && mkdir -p $(BUILD)/$$dir; \
	  (cd $(BUILD)/$$dir && $(R) CMD build --no-manual $(CURDIR)/examples/$$dir); \
	  $(R) CMD INSTALL --no-multiarch -l $(LIB) $(BUILD)/$$dir/*.tar.gz; \
	done

frameworks: frameworks-install
	@set -e; for dir in $(FRAMEWORK_EXAMPLES); do \
	  (cd $(BUILD)/$$dir && _R_CHECK_FUTURE_FILE_TIMESTAMPS_=FALSE $(R) CMD check --no-manual --no-tests *.tar.gz); \
	  $(RSCRIPT) tools/check-log.R $(BUILD)/$$dir/*.Rcheck/00check.log; \
	done

# The example packages go first, so that the package's own check and suite
# never meet one built against an older MarTide. Each test runs once: the
# check leaves the suite to the last step.
test: layers install native forecast mse frameworks check
	MARTIDE_REQUIRE_ALL=true $(RSCRIPT) tools/run-tests.R tests/testthat

# The quick loop (tools/quick.sh): install without the vignette, compiling
# what changed, rebuild the example packages when a public header changed,
# and run one test file: make quick FILE=tests/testthat/test-NAME.R
quick:
	JOBS=$(JOBS) bash tools/quick.sh $(FILE)

sanitize:
	bash tools/sanitize.sh

valgrind: install native forecast-install mse-install frameworks-install
	MARTIDE_REQUIRE_ALL=true bash tools/valgrind.sh

bench: install forecast-install mse-install
	$(RSCRIPT) bench/bench.R
	$(RSCRIPT) bench/methods.R
	$(RSCRIPT) bench/composites.R
	$(RSCRIPT) bench/views.R
	$(RSCRIPT) bench/forecast.R
	$(RSCRIPT) bench/iterations.R
	$(RSCRIPT) bench/workers.R
	$(RSCRIPT) bench/summaries.R
	$(RSCRIPT) bench/working-stock.R
	$(RSCRIPT) bench/mse.R
	$(RSCRIPT) bench/io.R

clean:
	rm -rf $(BUILD) $(LIB) .check
