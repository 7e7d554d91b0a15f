# Helpers shared by the benchmark scripts; sourced, not run.
# A script sets RUNS and WORK (a scratch folder) before calling measure, and
# may set NICE to run every timed command at that niceness.

die() { printf 'bench: error: %s\n' "$*" >&2; exit 1; }
note() { printf 'bench: %s\n' "$*" >&2; }

# measure LABEL STDOUT_FILE RESET_FUNCTION COMMAND...
# Runs COMMAND RUNS times, RESET_FUNCTION before each run. Sets WALL (the best
# wall time), CPU (the best user + system time, what a busy machine disturbs
# least) and PEAK_KIB (the highest max RSS of all runs, so the memory figure
# is never flattered by a lucky run).
measure() {
  local label=$1 stdout_file=$2 reset=$3
  shift 3
  local i wall user sys kib cpu best="" best_cpu="" peak=0
  for (( i = 1; i <= RUNS; i++ )); do
    "$reset"
    if ! /usr/bin/time -f '%e %U %S %M' -o "$WORK/time.txt" ${NICE:+nice -n "$NICE"} "$@" \
      >"$stdout_file" 2>"$WORK/stderr.txt"; then
      cat "$WORK/stderr.txt" "$WORK/time.txt" >&2 || true
      die "$label failed on run $i: $(printf '%q ' "$@" | head -c 300)"
    fi
    read -r wall user sys kib < <(tail -n 1 "$WORK/time.txt")
    [[ $wall =~ ^[0-9]+([.][0-9]+)?$ && $kib =~ ^[0-9]+$ ]] \
      || die "unexpected output from /usr/bin/time for $label: $(cat "$WORK/time.txt")"
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    note "$label run $i/$RUNS: ${wall} s, cpu ${cpu} s, $(( kib / 1024 )) MB"
    if [[ -z $best ]] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall; fi
    if [[ -z $best_cpu ]] || awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then best_cpu=$cpu; fi
    if (( kib > peak )); then peak=$kib; fi
  done
  WALL=$best
  CPU=$best_cpu
  PEAK_KIB=$peak
}

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# %e has a 10 ms resolution; a 0.00 reading is treated as 10 ms so that the
# ratios stay finite.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b < 0.01) b = 0.01; printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v op="$2" -v t="$3" \
  'BEGIN { ok = (op == ">=") ? (v >= t) : (v <= t); print ok ? "PASS" : "FAIL" }'; }
