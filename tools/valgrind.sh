#!/usr/bin/env bash
# Runs tools/leak-loop.R in R under valgrind and fails on any block definitely
# lost, and on any use of uninitialised memory, whose stack runs through the
# native libraries (their files, MarQuant or mar::), and on any invalid
# access at all: R makes none of its own, so one in R's frames is most likely
# damage done by the library. R's own losses are listed and not counted.
#
#   bash tools/valgrind.sh [iterations]      (default 200)
#
# With MARTIDE_VALGRIND_SUITE=true the whole test suite then runs under
# valgrind too, judged the same way (about five minutes).
#
# The package comes from R_LIBS (default: .lib, as `make install` fills it);
# MARTIDE_CORE_LIB names the standalone library, driven as well when it is
# built (with MARTIDE_REQUIRE_ALL=true it must be), and the suite reads
# MARTIDE_HARNESS_LIB and MARTIDE_EXAMPLE_LIB as usual. Logs and findings go
# to build/valgrind, or to MARTIDE_VALGRIND_BUILD.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${MARTIDE_VALGRIND_BUILD:-$ROOT/build/valgrind}
R=${R:-R}
ITERATIONS=${1:-200}
export R_LIBS=${R_LIBS:-$ROOT/.lib}

if ! command -v valgrind >/dev/null; then
  echo "valgrind: valgrind is not installed" >&2
  exit 1
fi
if ! "$R" --vanilla --no-echo -e 'quit(status = !requireNamespace("MarTide", quietly = TRUE))'; then
  echo "valgrind: MarTide is not installed in R_LIBS=$R_LIBS (make install)" >&2
  exit 1
fi
if [[ ${MARTIDE_REQUIRE_ALL:-} == true && ! -f ${MARTIDE_CORE_LIB:-} ]]; then
  echo "valgrind: the standalone library is not built (MARTIDE_CORE_LIB=${MARTIDE_CORE_LIB:-})" >&2
  exit 1
fi

mkdir -p "$OUT"
START=$SECONDS
failures=()

# Splits a valgrind log into its records (an error or a loss record with its
# stacks, up to the next empty line), files those that matter by kind and by
# whether a frame belongs to the library, and prints "key count" lines.
split_log() {
  local log=$1 prefix=$2
  awk -v prefix="$prefix" '
    function flush(   kind, owner, blocks) {
      if (record == "") return
      kind = ""
      if (head ~ /are definitely lost in loss record/) kind = "leak"
      else if (head ~ /are possibly lost in loss record/) kind = "possible"
      else if (head ~ /^(Invalid (read|write|free)|Mismatched free|Source and destination overlap|Argument .* of function .* has a fishy)/)
        kind = "invalid"
      else if (head ~ /^(Conditional jump or move depends on uninitialised|Use of uninitialised value|Syscall param .* uninitialised)/)
        kind = "uninit"
      if (kind != "") {
        owner = record ~ /(MarTide|MarCoreClasses|MarTideHarness|MarTideBiomass|MarTideForecast|MarTideMSE|MarTideRcppExample|MarTideCpp11Example)\.so|MarQuant|mar::/ ? "library" : "R"
        printf "%s\n", record >> (prefix "-" owner "-" kind ".txt")
        count[owner "-" kind]++
        if (match(head, /in [0-9,]+ blocks/)) {
          blocks = substr(head, RSTART + 3, RLENGTH - 10)
          gsub(",", "", blocks)
          count[owner "-" kind "-blocks"] += blocks
        }
      }
      record = ""
      head = ""
    }
    /^==[0-9]+== *$/ { flush(); next }
    /^==[0-9]+== / {
      line = $0
      sub(/^==[0-9]+== /, "", line)
      if (head == "") head = line
      record = record line "\n"
      next
    }
    END {
      flush()
      for (k in count) print k, count[k]
    }
  ' "$log"
}

# Runs R on a script under valgrind as run NAME, then reports and judges the
# log. The last argument is a line the script prints when it has finished.
valgrind_run() {
  local name=$1 script=$2 done_line=$3
  shift 3
  local log=$OUT/$name.log prefix=$OUT/$name-findings started=$SECONDS status
  rm -f "$log" "$prefix"-*.txt
  echo
  echo "== valgrind: $name ($(date +%T))"
  set +e
  "$R" -d "valgrind --leak-check=full --show-leak-kinds=definite,possible --num-callers=30 --log-file=$log" \
    --vanilla --no-echo -f "$script" --args "$@" 2>&1 | tee "$OUT/$name.out"
  status=${PIPESTATUS[0]}
  set -e
  if [[ ! -s $log ]]; then
    echo "valgrind: no log was written to $log" >&2
    failures+=("$name: no valgrind log")
    return 0
  fi

  declare -A found=()
  local key value
  while read -r key value; do found[$key]=$value; done < <(split_log "$log" "$prefix")
  n() { echo "${found[$1]:-0}"; }
  show() {
    [[ -f $prefix-$1.txt ]] || return 0
    echo "---- $2 ($prefix-$1.txt)"
    cat "$prefix-$1.txt"
  }

  echo
  sed -n '/HEAP SUMMARY/,$p' "$log" | sed 's/^==[0-9]*== //' | grep -v '^ *$' || true
  show library-leak "blocks definitely lost in the library"
  show library-invalid "invalid accesses in the library"
  show library-uninit "uninitialised values used in the library"
  show library-possible "blocks possibly lost in the library (not counted)"
  show R-invalid "invalid accesses in R itself"
  local kind
  for kind in leak possible uninit; do
    if [[ -f $prefix-R-$kind.txt ]]; then
      echo "---- R's own, not counted ($prefix-R-$kind.txt):"
      grep -E 'lost in loss record|uninitialised' "$prefix-R-$kind.txt" | sed 's/^/  /' || true
    fi
  done
  echo "valgrind: $name: library: $(n library-leak) loss records ($(n library-leak-blocks) blocks) definitely lost, $(n library-invalid) invalid accesses, $(n library-uninit) uses of uninitialised values, $(n library-possible) records possibly lost (not counted)"
  echo "valgrind: $name: R itself: $(n R-invalid) invalid accesses; not counted: $(n R-leak) loss records ($(n R-leak-blocks) blocks) definitely lost, $(n R-possible) possibly lost, $(n R-uninit) uses of uninitialised values"
  echo "-- $name took $((SECONDS - started)) s"

  if ((status != 0)); then
    failures+=("$name: R exited with status $status")
  fi
  if ! grep -q "$done_line" "$OUT/$name.out"; then
    failures+=("$name: the script did not finish")
  fi
  if (($(n library-leak) + $(n library-invalid) + $(n library-uninit) + $(n R-invalid) > 0)); then
    failures+=("$name: leaks or invalid memory use (see above)")
  fi
}

# A leak in the loop shows as blocks lost once per failing call.
valgrind_run leak-loop "$ROOT/tools/leak-loop.R" '^leak-loop: done' "$ITERATIONS"
if [[ ${MARTIDE_VALGRIND_SUITE:-} == true ]]; then
  valgrind_run suite "$ROOT/tools/run-tests.R" '^testthat: ' "$ROOT/tests/testthat"
fi

echo
if ((${#failures[@]})); then
  printf 'valgrind: FAILED: %s\n' "${failures[@]}" >&2
  echo "valgrind: failed after $((SECONDS - START)) s" >&2
  exit 1
fi
echo "valgrind: all clean in $((SECONDS - START)) s"
