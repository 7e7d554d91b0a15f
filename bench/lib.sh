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

# The generator stops at the first row that reaches the size, so a file may
# overshoot by at most one row; anything beyond this slack is a stale file.
SIZE_SLACK=65536

# ensure_large DATA_DIR MB: the four large CSV files of MB MiB each in
# DATA_DIR (source1.csv … source4.csv), made by $GEN unless they are there
# at that size. Sets SOURCES to their paths.
ensure_large() {
  local dir=$1 mb=$2 target_bytes f size data_ok=1 i
  target_bytes=$(awk -v m="$mb" 'BEGIN { printf "%.0f", m * 1048576 }')
  SOURCES=()
  for i in 1 2 3 4; do SOURCES+=("$dir/source$i.csv"); done
  for f in "${SOURCES[@]}"; do
    if [[ ! -f $f ]]; then data_ok=0; break; fi
    size=$(stat -c %s "$f")
    if (( size < target_bytes || size >= target_bytes + SIZE_SLACK )); then data_ok=0; break; fi
  done
  if (( data_ok )); then
    note "reusing the large input files in $dir"
  else
    note "generating 4 x $mb MB of CSV in $dir"
    rm -f -- "${SOURCES[@]}"
    "$GEN" "$dir" "$mb" || die "quillmar-bench-gen failed"
  fi
}

# ensure_small DIR COUNT KB: COUNT small ';'-delimited CSV files of about KB
# KiB in DIR, made by $GEN unless a complete set is there. Sets SMALL to
# their paths.
ensure_small() {
  local dir=$1 count=$2 kb=$3
  if [[ $(cat "$dir/.complete" 2>/dev/null || true) == "$count $kb" ]]; then
    note "reusing the small input files in $dir"
  else
    note "generating $count CSV files of about $kb KB in $dir"
    rm -rf -- "$dir"
    "$GEN" --small "$dir" "$count" "$kb" || die "quillmar-bench-gen --small failed"
    echo "$count $kb" >"$dir/.complete"
  fi
  SMALL=("$dir"/small*.csv)
  (( ${#SMALL[@]} == count )) || die "expected $count small files in $dir, found ${#SMALL[@]}"
}
