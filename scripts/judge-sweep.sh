#!/usr/bin/env bash
# Runs the scrolling capture's whole sweep (or the cases a GoogleTest filter names, e.g.
# 'Sweep/*Notepad*Wheel*') on a screen 16,000 pixels tall, and prints a table of the verdicts:
# E exact, G in order with every missing stretch told, W wrong, - no verdict (the run failed
# before one: a program did not start, no image came). Builds first unless NO_BUILD=1.
#   [JUDGE_SHARDS=3] bash scripts/judge-sweep.sh [FILTER]
# The cases are dealt over JUDGE_SHARDS tall screens that run at once (3 by default, at most 3;
# 1 runs them one after the other): the whole sweep takes about a third of the time. Each
# verdict is shown as it comes; the runs' output is kept in build/judge-sweep.log (each shard's
# in build/judge-sweep.log.K while it runs), and the images not found exact in build/judge-keep
# (NAME.png, the judged rows, beside NAME-truth.png and NAME-whole.png, the image whole). Exits non-zero when a run was wrong or gave no verdict. `--table LOG...` prints the table of runs already made (parts of the sweep
# run one after the other), without running anything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
table() {
  python3 - "$@" <<'PY'
import re, sys
verdicts, order = {}, []
letter = {"exact": "E", "in order, gaps told": "G", "wrong": "W"}
lines = [line for log in sys.argv[1:] for line in open(log, errors="replace")]
for line in lines:
    m = re.search(r"\[judge\] verdict (\S+): (exact|in order, gaps told|wrong) ", line)
    if m:
        verdicts[m.group(1)] = letter[m.group(2)]
        continue
    m = re.search(r"\[ +(OK|FAILED) +\] Sweep/ScrollingJudgeSweep\.\w+/(\w+)", line)
    if m and m.group(2) not in order:
        order.append(m.group(2))
for name in order:
    verdicts.setdefault(name, "-")
if not verdicts:
    print("No run of the sweep gave a verdict.")
    sys.exit(0)
programs, inputs = [], []
for name in verdicts:
    program, rest = name.split("_", 1)
    scroll, height = rest.rsplit("_", 1)
    if program + " " + height not in programs:
        programs.append(program + " " + height)
    if scroll not in inputs:
        inputs.append(scroll)
short = {"Wheel20": "W20", "Wheel60": "W60", "Wheel120": "W120", "Wheel300": "W300", "WheelIrregular": "Wirr",
         "DownArrow": "Down", "PageDownCaretAtStart": "PgDnStart", "PageDownCaretAtEnd": "PgDnEnd",
         "CtrlEnd": "CtrlEnd", "WheelUpFromEnd": "UpFromEnd", "WheelFromMiddle": "Middle"}
width = max(len(p) for p in programs)
print()
print("Verdicts (E exact, G in order with every gap told, W wrong, - no verdict, blank not run):")
print(" " * width + " " + " ".join(f"{short.get(i, i)[:10]:>10}" for i in inputs))
for p in programs:
    program, height = p.split(" ")
    row = [verdicts.get(f"{program}_{i}_{height}", "") for i in inputs]
    print(f"{p:<{width}} " + " ".join(f"{v:>10}" for v in row))
counts = {k: sum(1 for v in verdicts.values() if v == k) for k in "EGW-"}
print(f"\n{len(verdicts)} runs: {counts['E']} exact, {counts['G']} in order with gaps told, "
      f"{counts['W']} wrong, {counts['-']} without a verdict")
PY
}
if [[ ${1:-} == --table ]]; then
  shift
  table "$@"
  exit 0
fi
if [[ ${NO_BUILD:-0} != 1 ]]; then
  TESSELORA_WERROR=${TESSELORA_WERROR:-ON} "$root/scripts/build.sh"
fi
build_dir=${BUILD_DIR:-$root/build}
source "$root/scripts/wine-env.sh"
source "$root/scripts/judge-env.sh"
filter=${1:-*ScrollingJudgeSweep*}
[[ $filter == *ScrollingJudgeSweep* || $filter == Sweep/* ]] || filter="*ScrollingJudgeSweep*$filter"
log="$build_dir/judge-sweep.log"
shards=${JUDGE_SHARDS:-3}
((shards >= 1 && shards <= 3)) || { echo "JUDGE_SHARDS is 1, 2 or 3 (the machine is shared)" >&2; exit 2; }
started=$(date +%s)
status=0
rm -f "$log".*
judge_sharded "$filter" "$shards" "$log" 36000 &
sweep_pid=$!
# The verdicts as they come, from every shard.
shard_logs=()
for ((k = 1; k <= shards; ++k)); do
  shard_logs+=("$log.$k")
done
tail -q -n +1 -F --pid="$sweep_pid" "${shard_logs[@]}" 2>/dev/null |
  grep --line-buffered -E '\[judge\] verdict|^\[  FAILED  \]|^Shard ' &
wait "$sweep_pid" || status=$?
wait
# The kept images as PNG, a tenth of the room.
if command -v convert >/dev/null; then
  for image in "$build_dir"/judge-keep/*.ppm; do
    [[ -f $image ]] && convert "$image" "${image%.ppm}.png" && rm -f "$image"
  done
fi
table "$log"
echo "Wall time: $(( ($(date +%s) - started) / 60 )) min $(( ($(date +%s) - started) % 60 )) s over $shards shard(s)"
if grep -qE '\[judge\] verdict [^:]*: wrong|^\[  FAILED  \] Sweep/' "$log"; then
  status=1
fi
exit "$status"
