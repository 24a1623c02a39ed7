#!/usr/bin/env bash
# The README's first command run a second time while the program runs: the second start wakes the
# first program and ends, and the first program must still be running afterwards (the script
# stops only the wineserver it started). Runs on the test display, in a prefix of its own.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
export WINEPREFIX="$build_dir/run-twice-prefix"

# The tesselora.exe processes running in this test's prefix.
programs() {
  local pid
  for pid in $(pgrep -f 'tesselora\.exe' || true); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
      echo "$pid"
    fi
  done
}

# Runs the command every half second, at most `tries` times, until it prints something; prints that.
poll() {
  local tries=$1 out
  shift
  for _ in $(seq 1 "$tries"); do
    out=$("$@")
    if [[ -n $out ]]; then
      echo "$out"
      return
    fi
    sleep 0.5
  done
}

visible_launcher() { xdotool search --onlyvisible --name '^Tesselora$' 2>/dev/null | head -1; }

first_log=$(mktemp)
bash "$root/scripts/run.sh" --silent >"$first_log" 2>&1 &
first=$!
cleanup() {
  WINEPREFIX="$WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
  wait "$first" 2>/dev/null || true
  rm -f "$first_log"
}
trap cleanup EXIT

poll 240 programs >/dev/null
# Past its start-up, so the second start finds its window; the process is named only then, as
# Wine's loader may hand the program on to a process of its own while it starts.
sleep 2
running=$(programs)
if [[ -z $running ]]; then
  echo "FAIL: the first run did not start the program"; cat "$first_log"; exit 1
fi

second_log=$(mktemp)
if ! timeout 120 bash "$root/scripts/run.sh" --silent >"$second_log" 2>&1; then
  echo "FAIL: the second run failed"; cat "$second_log"; rm -f "$second_log"; exit 1
fi
rm -f "$second_log"
sleep 3
# No window manager runs on the test display: the run script has Wine frame the program's windows
# itself (unmanaged: override-redirect X windows), so the launcher the wake-up showed has a title
# bar, and hiding it does not wait for a manager.
launcher=$(poll 60 visible_launcher)
if [[ -z $launcher ]] || ! xwininfo -id "$launcher" | grep -q 'Override Redirect State: yes'; then
  echo "FAIL: the launcher is left to a window manager that does not run"
  xwininfo -root -tree | grep -i tesselora
  exit 1
fi
if ! kill -0 "$first" 2>/dev/null || [[ $(programs) != "$running" ]]; then
  echo "FAIL: the second run ended the program the first run started (running before: $running; after: $(programs | xargs))"
  cat "$first_log"; exit 1
fi
