#!/usr/bin/env bash
# CTest's emulator: runs one cross-built program under Wine.
#
# The program's output is passed on as it is written (and kept in a file), so a test that its
# time-out kills still shows how far it got.
#
# Under a full parallel test run Wine now and then gives up on starting a process: it exits at
# once, non-zero, before the program has written a line. That says nothing about the program,
# so such a start is tried again (and said so on stderr); any run in which the program got as
# far as writing something keeps its exit code, so a real failure is never retried away.
#
# A test that needs a desktop names it in TESSELORA_DESKTOP ("a" or "b"). scripts/test.sh starts
# a second desktop for "b" and describes it in TESSELORA_DESKTOP_B ("display|prefix|folder"):
# the test then runs there, from that folder's copy of the programs, so that the program it
# starts keeps its log apart from the other desktop's. Without it, "b" runs on the one desktop.
# Either way a desktop serves one test at a time.
if [[ ${TESSELORA_DESKTOP:-} == b && -n ${TESSELORA_DESKTOP_B:-} ]]; then
  IFS='|' read -r DISPLAY WINEPREFIX programs <<<"$TESSELORA_DESKTOP_B"
  export DISPLAY WINEPREFIX
  set -- "$programs/$(basename "$1")" "${@:2}"
fi
if [[ -n ${TESSELORA_DESKTOP:-} ]]; then
  exec 9>"$WINEPREFIX/.tesselora-desktop.lock"
  flock 9
fi

# The program runs under the tests' exit_code program, which writes the exit code the program
# itself returned into a file: Wine's server kills a process that is slow to finish leaving after
# its last thread ended (the graphics library winding its threads down on a busy machine), and
# the shell then sees SIGKILL's status (137) although the program returned 0.
out=$(mktemp)
code_file=$(mktemp)
trap 'rm -f "$out" "$code_file"' EXIT
command=("$@")
reporter="$(dirname "$1")/../unit/tesselora_exit_code.exe"
if [[ -f $reporter ]]; then
  command=("$reporter" "Z:${1//\//\\}" "${@:2}")
  export TESSELORA_EXIT_CODE_FILE="Z:${code_file//\//\\}"
fi
for attempt in 1 2 3; do
  # Into a file, followed until the program ends: a process Wine starts on the way (the desktop's
  # explorer.exe) inherits the output and lingers for seconds after the program, and a pipe would
  # keep CTest waiting for it.
  : >"$out"
  : >"$code_file"
  code=
  wine "${command[@]}" >"$out" 2>&1 9>&- &
  pid=$!
  tail -s 0.1 -n +1 -f --pid="$pid" "$out"
  wait "$pid"
  rc=$?
  if [[ -s $code_file ]]; then
    code=$(<"$code_file")
    if [[ $rc -ne 0 && $code == 0 ]]; then
      echo "wine-exec: $1 returned 0; Wine ended its process with status $rc after that" >&2
    fi
    rc=$(( code == 0 ? 0 : (code & 255) == 0 ? 1 : code & 255 ))
  fi
  if [[ $rc -eq 0 ]]; then
    exit 0
  fi
  if [[ -s $out ]]; then
    # Named, so that a program whose tests all passed but which ended badly (a crash at exit)
    # shows why CTest counts it failed.
    last=$(tr -d '\r' <"$out" | grep -E '^\[  (PASSED|FAILED)  \]' | tail -n 1)
    echo "wine-exec: $1 exited with code ${code:-$rc}${last:+ after \"$last\"}" >&2
    exit "$rc"
  fi
  echo "wine-exec: Wine exited with $rc before $1 wrote anything (start $attempt of 3)" >&2
  sleep 1
done
exit "$rc"
