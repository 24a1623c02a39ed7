#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test under Wine on a private virtual
# display, in a private Wine prefix, with one warm wineserver for the whole run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# Tests build as CI builds: any warning fails the build.
TESSELORA_WERROR=${TESSELORA_WERROR:-ON} "$root/scripts/build.sh"
build_dir=${BUILD_DIR:-$root/build}

source "$root/scripts/wine-env.sh"

rm -rf "$build_dir/test-prefix" "$build_dir/test-prefix-b" "$build_dir/bin-b"
trap wine_env_stop EXIT
# The end-to-end tests share two desktops (scripts/wine-exec.sh): "b" has a display, a prefix
# and a copy of the programs of its own.
wine_env_start "$build_dir/test-prefix-b" 1
cp -r "$build_dir/bin" "$build_dir/bin-b"
rm -f "$build_dir/bin-b/tesselora_debug.log"
export TESSELORA_DESKTOP_B="$DISPLAY|$WINEPREFIX|$build_dir/bin-b"
wine_env_start "$build_dir/test-prefix" 1
cd "$build_dir"

# The scrolling capture's judge (label judge) needs a screen 16,000 pixels tall: it runs beside
# the other tests on a display of its own (scripts/judge-env.sh), its fixed core and a sample of
# its sweep that the commit picks (JUDGE_SAMPLE cases, 10 by default), so that over successive
# commits all of the sweep runs. scripts/judge-sweep.sh runs the whole sweep.
source "$root/scripts/judge-env.sh"
judge() {
  judge_start
  local sample
  sample=$(judge_sample "${JUDGE_SAMPLE:-10}")
  echo "The sweep's sample: ${sample:-none}"
  judge_run "$judge_core_filter${sample:+:$sample}"
}
status=0
if [[ $# == 0 ]]; then
  (judge) >"$build_dir/judge.log" 2>&1 &
  judge_pid=$!
  ctest --output-on-failure -j"$(nproc)" --timeout 300 -LE judge || status=$?
  judge_status=0
  wait "$judge_pid" || judge_status=$?
  echo "---- the scrolling capture's judge (label judge, on a 1600x16000 screen) ----"
  cat "$build_dir/judge.log"
  if [[ $judge_status != 0 ]]; then
    echo "The judge found captures that differ from the truth (above)."
    status=$judge_status
  fi
else
  ctest --output-on-failure -j"$(nproc)" --timeout 300 -LE judge "$@" || status=$?
fi
exit "$status"
