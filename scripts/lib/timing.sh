# suite_times DIR: each suite of the last ctest run in DIR with ctest's own time for it, slowest
# first, its result, and the cases it skipped (QtTest's totals; "-" for a test that keeps none).
# Returns 1 under CI=true when any case was skipped.
suite_times() {
  local log=$1/Testing/Temporary/LastTest.log
  [ -f "$log" ] || { echo "no test run in $1 yet" >&2; return 1; }
  local table
  table=$(awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; skipped[name] = "-"; next }
    /^Totals: / && name != "" { for (i = 1; i <= NF; i++) if ($i ~ /^skipped/) skipped[name] = $(i - 1) + 0 }
    /^Test time = / && name != "" { t[name] = $4 }
    /^Test (Passed|Failed)/ && name != "" { result[name] = $2 ~ /^Passed/ ? "passed" : "failed" }
    END { for (n in t) printf "%10.1f  %-8s %7s  %s\n", t[n], result[n] ? result[n] : "failed", skipped[n], n }
  ' "$log" | sort -rn)
  echo
  echo "Each suite's time (ctest's), slowest first, in $1:"
  printf "%10s  %-8s %7s  %s\n" seconds result skipped suite
  echo "$table"
  local skips
  skips=$(echo "$table" | awk '$3 ~ /^[0-9]+$/ { s += $3 } END { print s + 0 }')
  echo "cases skipped: $skips"
  if [ "${CI:-}" = true ] && [ "$skips" -gt 0 ]; then
    echo "CI=true: no case may skip here, where scripts/test installed every tool" >&2
    return 1
  fi
}
