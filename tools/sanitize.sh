#!/usr/bin/env bash
# Builds the package, the standalone library, the native test harness and the
# example consumer with AddressSanitizer and UndefinedBehaviorSanitizer, runs
# the whole test suite against them, the round trips under gctorture(TRUE)
# included. Any invalid access or undefined behaviour aborts R and
# any leak fails R's exit, so the run fails.
#
#   bash tools/sanitize.sh
#
# Everything is built under build/asan. MARTIDE_SRC names another source tree
# to build and test (default: this checkout), MARTIDE_ASAN_BUILD another build
# folder. With MARTIDE_REQUIRE_ALL=false a missing CMake project is skipped
# instead of failing the run (its tests then skip).
set -euo pipefail

ROOT=$(cd "${MARTIDE_SRC:-$(dirname "$0")/..}" && pwd)
OUT=${MARTIDE_ASAN_BUILD:-$ROOT/build/asan}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
R=${R:-R}
RSCRIPT=${RSCRIPT:-Rscript}
CMAKE=${CMAKE:-cmake}
CXX=${CXX:-g++}
export MARTIDE_REQUIRE_ALL=${MARTIDE_REQUIRE_ALL:-true}

SAN_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
ASAN_RUNTIME=$("$CXX" -print-file-name=libasan.so)
if [[ ! -e $ASAN_RUNTIME ]]; then
  echo "sanitize: no AddressSanitizer runtime for $CXX" >&2
  exit 1
fi

mkdir -p "$OUT/logs"
START=$SECONDS
STEP_START=$SECONDS
step() {
  echo
  echo "== sanitize: $* ($(date +%T))"
  STEP_START=$SECONDS
}
done_step() {
  echo "-- took $((SECONDS - STEP_START)) s"
}

# Runs a command with its output in logs/NAME.log; shows the tail on failure.
logged() {
  local name=$1
  shift
  if ! "$@" >"$OUT/logs/$name.log" 2>&1; then
    tail -n 60 "$OUT/logs/$name.log" >&2
    echo "sanitize: $name failed; full log in $OUT/logs/$name.log" >&2
    exit 1
  fi
}

# Memory R asks for and cannot get must come back as NULL, as with the system
# allocator, so that R raises its own error. A fake stack for use-after-return
# would move frames off the C stack that R measures for its stack checks.
# LeakSanitizer checks R's process at exit: R itself loses nothing there, so
# any leak is the libraries'. The programs R's start-up script runs (sed and
# the like) inherit the runtime and leak a little of their own; they are not
# under test. Nor is fontconfig, which the PNG device of the plot tests loads
# and which keeps its font caches until the process ends, nor udunits2,
# which the units package loads and whose unit database lives as long.
printf '%s\n' 'leak:/usr/bin/' 'leak:libfontconfig.so' 'leak:libudunits2.so' >"$OUT/lsan.supp"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=0:allocator_may_return_null=1:halt_on_error=1:abort_on_error=0:print_summary=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$OUT/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# ---------------------------------------------------------------------------
step "package"
# R CMD INSTALL builds in the folder it is given: build a fresh copy, so the
# checkout keeps no objects and no object from another build is reused.
rm -rf "$OUT/pkg" "$OUT/lib"
mkdir -p "$OUT/pkg" "$OUT/lib"
(cd "$ROOT" && tar -cf - --exclude=./.git --exclude=./build --exclude=./.lib \
   --exclude=./.check --exclude=./MarTide.Rcheck --exclude='*.o' \
   --exclude='*.so' .) | tar -xf - -C "$OUT/pkg"
{
  for v in CXXFLAGS CXX11FLAGS CXX14FLAGS CXX17FLAGS CXX20FLAGS; do
    echo "$v = -g -O1 $SAN_FLAGS"
  done
  echo "LDFLAGS = $SAN_FLAGS"
} >"$OUT/Makevars"
# The test load would start R without the sanitizer runtime; the suite loads
# the package below.
logged install-package env R_MAKEVARS_USER="$OUT/Makevars" \
  "$R" CMD INSTALL --preclean --no-multiarch --no-test-load -l "$OUT/lib" "$OUT/pkg"
done_step

# ---------------------------------------------------------------------------
# CMake projects: configure, build and, for the standalone library, install.
cmake_project() {
  local name=$1 source=$2 build=$3
  shift 3
  rm -rf "$build"
  if [[ ! -f $source/CMakeLists.txt ]]; then
    if [[ $MARTIDE_REQUIRE_ALL == true ]]; then
      echo "sanitize: $source/CMakeLists.txt is missing" >&2
      exit 1
    fi
    echo "sanitize: no $source/CMakeLists.txt; $name skipped"
    return 0
  fi
  logged "configure-$name" "$CMAKE" -S "$source" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARTIDE_SANITIZE=ON "$@"
  logged "build-$name" "$CMAKE" --build "$build" -j "$JOBS"
}

step "standalone library"
rm -rf "$OUT/prefix"
cmake_project core "$ROOT" "$OUT/core"
if [[ -d $OUT/core ]]; then
  logged install-core "$CMAKE" --install "$OUT/core" --prefix "$OUT/prefix"
fi
done_step

step "harness and example"
cmake_project harness "$ROOT/tests/native" "$OUT/harness" \
  -DCMAKE_PREFIX_PATH="$OUT/prefix"
cmake_project biomass "$ROOT/examples/biomass" "$OUT/biomass" \
  -DCMAKE_PREFIX_PATH="$OUT/prefix"
done_step

# ---------------------------------------------------------------------------
# The example package built on MarTide, linked against the instrumented
# MarTide.so. Its Makevars asks MarTide for the linker flags, which loads the
# instrumented library, so the install runs with the sanitizer runtime; the
# compilers it starts are not under test and their leaks are not counted.
step "example package"
for example in forecast mse rcpp cpp11; do
  rm -rf "${OUT:?}/$example"
  mkdir -p "$OUT/$example"
  cp -R "$ROOT/examples/$example/." "$OUT/$example"
  logged "install-$example" env R_MAKEVARS_USER="$OUT/Makevars" R_LIBS="$OUT/lib" \
    LD_PRELOAD="$ASAN_RUNTIME" ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" \
    "$R" CMD INSTALL --preclean --no-multiarch --no-test-load -l "$OUT/lib" "$OUT/$example"
done
done_step

# ---------------------------------------------------------------------------
export R_LIBS=$OUT/lib
export MARTIDE_CORE_LIB=$OUT/prefix/lib/MarCoreClasses.so
export MARTIDE_HARNESS_LIB=$OUT/harness/MarTideHarness.so
export MARTIDE_EXAMPLE_LIB=$OUT/biomass/MarTideBiomass.so

# Every R below runs with the sanitizer runtime loaded first, as the
# instrumented libraries require. A sanitizer's finding ends R with a
# non-zero status, leaks once R has finished.
# Programs that R starts inherit the preloaded runtime, and some that are not
# under test hang with it: procps' ps waits for ever on a lock (future and
# its backends run ps to see whether a worker lives). They run from a folder
# put first on PATH, through a wrapper that starts them without it.
WRAPPED=$OUT/unsanitized-bin
mkdir -p "$WRAPPED"
for program in ps; do
  real=$(command -v "$program") || continue
  printf '#!/bin/sh\nLD_PRELOAD= exec %s "$@"\n' "$real" > "$WRAPPED/$program"
  chmod +x "$WRAPPED/$program"
done
sanitized() {
  env LD_PRELOAD="$ASAN_RUNTIME${LD_PRELOAD:+:$LD_PRELOAD}" PATH="$WRAPPED:$PATH" "$@"
}

step "sanitized libraries are the ones loaded"
sanitized "$RSCRIPT" --vanilla -e '
  out <- Sys.getenv("R_LIBS")
  library(MarTide)
  path <- normalizePath(getLoadedDLLs()[["MarTide"]][["path"]])
  if (!startsWith(path, normalizePath(out)))
    stop("MarTide was loaded from ", path, ", not from ", out)
  maps <- readLines("/proc/self/maps")
  if (!any(grepl("libasan", maps))) stop("the sanitizer runtime is not loaded")
  libs <- Sys.getenv(c("MARTIDE_CORE_LIB", "MARTIDE_HARNESS_LIB",
                       "MARTIDE_EXAMPLE_LIB"))
  for (pkg in c("MarTideForecast", "MarTideMSE", "MarTideRcppExample",
                "MarTideCpp11Example"))
    libs <- c(libs, system.file("libs", paste0(pkg, ".so"), package = pkg))
  for (lib in c(path, libs[file.exists(libs)])) {
    needed <- system2("readelf", c("-d", shQuote(lib)), stdout = TRUE)
    if (!any(grepl("libasan", needed))) stop(lib, " is not instrumented")
    cat("instrumented:", lib, "\n")
  }
'
done_step

# The suite includes the round trips under gctorture(TRUE)
# (test-gc-torture.R), so they run under the sanitizers too, and the example
# packages' tests (run-tests.R runs them after the package's own).
failures=()
step "test suite"
if ! sanitized "$RSCRIPT" --vanilla "$ROOT/tools/run-tests.R" \
    "$ROOT/tests/testthat" 2>&1 | tee "$OUT/logs/tests.log"; then
  failures+=("test suite (log: $OUT/logs/tests.log)")
fi
done_step

echo
if ((${#failures[@]})); then
  printf 'sanitize: FAILED: %s\n' "${failures[@]}" >&2
  echo "sanitize: failed after $((SECONDS - START)) s" >&2
  exit 1
fi
echo "sanitize: all passed in $((SECONDS - START)) s"
