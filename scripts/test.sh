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

# The scrolling capture's judge (label judge) needs a screen 16,000 pixels tall: it runs beside
# the other tests, on a display and in a Wine prefix of its own, and from a copy of the programs,
# so that the program it starts keeps its log beside itself and never writes into the log the
# other tests read.
judge() {
  _wine_env_xvfb_pids=()
  _wine_env_own_servers=()
  rm -rf "$build_dir/judge-prefix" "$build_dir/judge-bin"
  cp -r "$build_dir/bin" "$build_dir/judge-bin"
  rm -f "$build_dir/judge-bin/tesselora_debug.log"
  trap wine_env_stop EXIT
  unset DISPLAY
  WINE_ENV_SCREEN=1600x16000x24 wine_env_start "$build_dir/judge-prefix" 1
  wine_env_own_user_folders
  timeout 1500 "$root/scripts/wine-exec.sh" "$build_dir/judge-bin/tesselora_e2e_tests.exe" \
    --gtest_filter='*ScrollingJudge*'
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
