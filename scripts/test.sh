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
wine_env_own_user_folders
cp -r "$build_dir/bin" "$build_dir/bin-b"
rm -f "$build_dir/bin-b/tesselora_debug.log"
export TESSELORA_DESKTOP_B="$DISPLAY|$WINEPREFIX|$build_dir/bin-b"
wine_env_start "$build_dir/test-prefix" 1
wine_env_own_user_folders
cd "$build_dir"

# Two kinds of test need a screen of another size, and each runs beside the other tests, on a
# display and in a Wine prefix of its own, and from a copy of the programs, so that the program
# it starts keeps its log beside itself and never writes into the log the other tests read:
# - the scrolling capture's judge (label judge) needs a screen 16,000 pixels tall
#   (scripts/judge-env.sh): its fixed core and a sample of its sweep that the commit picks
#   (JUDGE_SAMPLE cases, 6 by default), so that over successive commits all of the sweep runs,
#   dealt over JUDGE_SHARDS tall screens at once (1 by default: the core and the sample end within
#   the other tests' time on one screen, and a second fast wheel beside it would load the machine
#   more than a user's does);
#   scripts/judge-sweep.sh runs the whole sweep;
# - the overlay past the largest Direct2D bitmap (16,384 pixels) needs a screen 17,000 pixels
#   wide (on an ordinary screen that test skips itself);
# - the windows at another scale (ScaledDesktopTest) need a desktop whose scale is
#   144 and then 192 DPI (the user's LogPixels, which Wine honours; at 96 they skip themselves).
source "$root/scripts/judge-env.sh"
# own_screen NAME SCREEN FILTER [DPI]
own_screen() {
  own_screen_start "$1" "$2"
  if [[ -n ${4:-} ]]; then
    wine_reg_add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$4"
  fi
  timeout 1500 "$root/scripts/wine-exec.sh" "$build_dir/$1-bin/tesselora_e2e_tests.exe" --gtest_filter="$3"
}
scaled() {
  local dpi run_status=0
  for dpi in 144 192; do
    echo "== at $dpi DPI =="
    own_screen "scaled$dpi" 1920x1080x24 'ScaledDesktopTest.*' "$dpi" || run_status=$?
    wine_env_stop
  done
  return "$run_status"
}
# report NAME PID TITLE FAILURE: waits for an own_screen run, shows its log, and keeps its failure.
report() {
  local run_status=0
  wait "$2" || run_status=$?
  echo "---- $3 ----"
  cat "$build_dir/$1.log"
  if [[ $run_status != 0 ]]; then
    echo "$4"
    status=$run_status
  fi
}
# The judge's core and sample, dealt over JUDGE_SHARDS tall screens (1 by default).
judge() {
  local sample judge_status=0
  sample=$(judge_sample "${JUDGE_SAMPLE:-6}")
  echo "The sweep's sample: ${sample:-none}"
  judge_sharded "$judge_core_filter${sample:+:$sample}" "${JUDGE_SHARDS:-1}" \
    "$build_dir/judge-shards.log" || judge_status=$?
  cat "$build_dir/judge-shards.log"
  return "$judge_status"
}
status=0
if [[ $# == 0 ]]; then
  (judge) >"$build_dir/judge.log" 2>&1 &
  judge_pid=$!
  (own_screen wide 17000x900x24 '*WiderThanTheLargestBitmap*') >"$build_dir/wide.log" 2>&1 &
  wide_pid=$!
  (scaled) >"$build_dir/scaled.log" 2>&1 &
  scaled_pid=$!
  ctest --output-on-failure -j"$(nproc)" --timeout 300 -LE judge || status=$?
  report judge "$judge_pid" "the scrolling capture's judge (label judge, on a 1600x16000 screen)" \
    "The judge found captures that differ from the truth (above)."
  report wide "$wide_pid" "the overlay on a 17000x900 screen" \
    "The overlay failed on a screen past the largest bitmap (above)."
  report scaled "$scaled_pid" "the windows on desktops at 144 and 192 DPI" \
    "A window or a capture was wrong at another scale (above)."
else
  ctest --output-on-failure -j"$(nproc)" --timeout 300 -LE judge "$@" || status=$?
fi
exit "$status"
