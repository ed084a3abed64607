#!/usr/bin/env bash
# The quick loop: install the package into .lib without its vignette,
# compiling only what changed, rebuild the example packages when a public
# header changed, and run one test file against what is installed.
#
#   make quick FILE=tests/testthat/test-working-stock.R
#   make quick FILE=examples/mse/tests/testthat/test-run.R
#
# The package is installed from a copy of the tree in build/quick/MarTide
# that keeps its object files between runs. R's make rebuilds an object
# whose source changed but knows nothing of headers, so a changed header
# removes every object of the copy first. The standalone library and the
# native harness are rebuilt too (CMake follows headers) once `make native`
# has configured them.
set -euo pipefail
cd "$(dirname "$0")/.."

file=${1:-}
if [ -z "$file" ] || [ ! -f "$file" ]; then
  echo "usage: make quick FILE=tests/testthat/test-NAME.R" >&2
  exit 2
fi
jobs=${JOBS:-4}
lib=$PWD/.lib
quick=$PWD/build/quick
stamp=$quick/stamp
mkdir -p "$lib" "$quick"

# Copies directory $1 to $2, keeping the times of files that did not change
# and the copy's object files, and removing what the tree no longer has.
mirror() {
  local from=$1 to=$2
  mkdir -p "$to"
  (cd "$to" && find . -type f ! -name '*.o' ! -name '*.so') | while read -r f; do
    [ -e "$from/$f" ] || rm -f "$to/$f"
  done
  (cd "$from" && find . -type f ! -name '*.o' ! -name '*.so' \
     ! -path './.git/*' ! -path './.lib/*' ! -path './build/*' ! -path './.check/*' \
     ! -path './examples/*' ! -path './bench/*' -print0) |
    (cd "$from" && xargs -0 cp -u --parents -p -t "$to")
}

newer() { [ ! -e "$stamp" ] || [ -n "$(find "$@" -newer "$stamp" -print -quit)" ]; }

touch "$quick/stamp.new"
public_changed=false
newer inst/include -name '*.h' && public_changed=true

mirror "$PWD" "$quick/MarTide"
if newer src inst/include -name '*.h'; then
  find "$quick/MarTide/src" -name '*.o' -delete
fi
MAKEFLAGS=-j$jobs R CMD INSTALL --no-multiarch -l "$lib" "$quick/MarTide" >"$quick/install.log" 2>&1 ||
  { cat "$quick/install.log"; exit 1; }
echo "quick: MarTide installed into $lib"

# Every example package includes MarTide's umbrella header (directly or
# through a framework header), so a changed public header rebuilds them all;
# one whose own sources changed, or that is not installed, is rebuilt too.
for dir in examples/*/; do
  [ -f "$dir/DESCRIPTION" ] || continue
  pkg=$(sed -n 's/^Package: *//p' "$dir/DESCRIPTION")
  if $public_changed || newer "$dir" || [ ! -d "$lib/$pkg" ]; then
    copy=$quick/$pkg
    mirror "$PWD/$dir" "$copy"
    $public_changed && find "$copy" -name '*.o' -delete
    MAKEFLAGS=-j$jobs R CMD INSTALL --no-multiarch -l "$lib" "$copy" >"$quick/$pkg.log" 2>&1 ||
      { cat "$quick/$pkg.log"; exit 1; }
    echo "quick: $pkg rebuilt"
  fi
done

if [ -d build/core ]; then
  make --no-print-directory native JOBS="$jobs" >"$quick/native.log" 2>&1 ||
    { cat "$quick/native.log"; exit 1; }
fi
mv "$quick/stamp.new" "$stamp"

name=$(basename "$file" .R)
name=${name#test}
name=${name#-}
R_LIBS="$lib${R_LIBS:+:$R_LIBS}" Rscript tools/run-tests.R "$(dirname "$file")" "^${name}\$"
