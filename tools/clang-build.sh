#!/usr/bin/env bash
# Builds the package, the standalone library with its native harness, and
# the example packages with clang++ (tools/clang.mk: -Wall -Wextra -pedantic
# and the strict link), into build/clang; fails on a warning from MarTide's
# own code. Then runs the native harness's tests and the example packages'
# tests on that build. The whole suite runs once, with g++ (make test).
#
#   bash tools/clang-build.sh TARBALL JOBS
set -euo pipefail
cd "$(dirname "$0")/.."
tarball=$1
jobs=${2:-2}
root=$PWD
build=$root/build/clang
lib=$build/lib
logs=$build/logs
rm -rf "$build"
mkdir -p "$lib" "$logs"
export R_MAKEVARS_USER=$root/tools/clang.mk
export R_LIBS=$lib${R_LIBS:+:$R_LIBS}
export MAKEFLAGS=-j$jobs

# A warning whose place is a file of MarTide's (its headers, installed or
# not, and its sources) fails the step; warnings from R's, Rcpp's or cpp11's
# own headers are theirs.
own_warnings() {
  grep -E '(inst/include/|MarTide/include/|^[a-z]+/[A-Za-z_]+\.(cpp|h)|^[A-Za-z_]+\.(cpp|h)|src/).*: warning:' "$1" || true
}
check_log() {
  local found
  found=$(own_warnings "$1")
  if [ -n "$found" ]; then
    echo "clang++ warns about MarTide's own code ($1):"
    echo "$found"
    exit 1
  fi
}

R CMD INSTALL --no-multiarch -l "$lib" "$tarball" >"$logs/MarTide.log" 2>&1 ||
  { cat "$logs/MarTide.log"; exit 1; }
check_log "$logs/MarTide.log"

flags="-Wall -Wextra -pedantic"
for what in core harness biomass; do
  case $what in
    core) src=. ;;
    harness) src=tests/native ;;
    biomass) src=examples/biomass ;;
  esac
  cmake -S "$src" -B "$build/$what" -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_PREFIX_PATH="$build/prefix" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$logs/$what.log" 2>&1
  cmake --build "$build/$what" -j "$jobs" >>"$logs/$what.log" 2>&1 ||
    { cat "$logs/$what.log"; exit 1; }
  [ "$what" != core ] || cmake --install "$build/core" --prefix "$build/prefix" >>"$logs/$what.log" 2>&1
  check_log "$logs/$what.log"
done

for dir in forecast mse rcpp cpp11; do
  rm -rf "$build/pkg-$dir" && mkdir -p "$build/pkg-$dir"
  (cd "$build/pkg-$dir" && R CMD build --no-manual "$root/examples/$dir" >"$logs/$dir.log" 2>&1)
  R CMD INSTALL --no-multiarch -l "$lib" "$build/pkg-$dir"/*.tar.gz >>"$logs/$dir.log" 2>&1 ||
    { cat "$logs/$dir.log"; exit 1; }
  check_log "$logs/$dir.log"
done

export MARTIDE_CORE_LIB=$build/prefix/lib/MarCoreClasses.so
export MARTIDE_HARNESS_LIB=$build/harness/MarTideHarness.so
export MARTIDE_EXAMPLE_LIB=$build/biomass/MarTideBiomass.so
export MARTIDE_REQUIRE_ALL=true
Rscript tools/run-tests.R tests/testthat 'native|standalone|linking'
for pkg in forecast:MarTideForecast mse:MarTideMSE rcpp:MarTideRcppExample cpp11:MarTideCpp11Example; do
  dir=${pkg%%:*}
  name=${pkg#*:}
  Rscript -e "res <- as.data.frame(testthat::test_dir('examples/$dir/tests/testthat', package = '$name', load_package = 'installed', reporter = 'summary', stop_on_failure = FALSE)); if (sum(res\$failed) + sum(res\$error) > 0 || sum(res\$skipped) > 0) quit(status = 1)"
done
echo "clang++: the package, the standalone library, its harness and the example packages build without warnings from MarTide's code, and their tests pass"
