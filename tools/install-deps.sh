#!/usr/bin/env bash
# Installs the build and test tools that a fresh Debian machine with R may
# lack. Does nothing when everything is there.
set -euo pipefail

missing=()
need() { command -v "$1" >/dev/null 2>&1 || missing+=("$2"); }
need make make
need cmake cmake
need g++ g++
# The second compiler that the package and its examples are built with.
need clang++ clang
need nm binutils
need pkg-config pkg-config
need valgrind valgrind
Rscript -e 'quit(status = !requireNamespace("testthat", quietly = TRUE))' \
  >/dev/null 2>&1 || missing+=(r-cran-testthat)

# The vignette is built by knitr and rmarkdown, which need pandoc;
# R CMD check --as-cran checks the size of its PDFs with qpdf.
# R packages that the package imports: futures for iterApply() and its
# progress reports; ggplot2, suggested, for the vignette's figure of a data
# frame (the vignette builds without it). Suggested, for the tests: Rcpp
# and cpp11, whose example packages the suite builds; the batch-scheduler
# backends that iterApply() is run under; dplyr, whose n() the package must
# not mask; decor, with which cpp11::cpp_register() writes the cpp11
# example's registration, which the suite checks; units (udunits2), which
# reads and converts the units of quant arrays; withr, with which the suite
# restores the options it sets.
need pandoc pandoc
need qpdf qpdf
# R CMD check reads configure and cleanup with checkbashisms.
need checkbashisms devscripts
for pkg in knitr rmarkdown future future.apply progressr ggplot2 parallelly \
           Rcpp cpp11 decor batchtools future.batchtools dplyr units withr; do
  Rscript -e "quit(status = !requireNamespace('$pkg', quietly = TRUE))" \
    >/dev/null 2>&1 || missing+=("r-cran-${pkg,,}")
done

# mirai, suggested, whose daemons iterApply() sends chunks to: from CRAN
# (the repository R's options name), as Debian does not package it.
cran=()
Rscript -e "quit(status = !requireNamespace('mirai', quietly = TRUE))" \
  >/dev/null 2>&1 || cran+=(mirai)

if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "${#cran[@]}" -gt 0 ]; then
  echo "installing from CRAN: ${cran[*]}"
  pkgs=$(printf "'%s'," "${cran[@]}")
  Rscript -e "install.packages(c(${pkgs%,}))"
fi
