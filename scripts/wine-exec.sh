#!/usr/bin/env bash
# CTest's emulator: runs one cross-built program under Wine.
#
# Under a full parallel test run Wine now and then gives up on starting a process: it exits at
# once, non-zero, before the program has written a line. That says nothing about the program,
# so such a start is tried again (and said so on stderr); any run in which the program got as
# far as writing something keeps its exit code, so a real failure is never retried away.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2 3; do
  wine "$@" >"$out" 2>&1
  rc=$?
  if [[ $rc -eq 0 || -s $out ]]; then
    cat "$out"
    exit "$rc"
  fi
  echo "wine-exec: Wine exited with $rc before $1 wrote anything (start $attempt of 3)" >&2
  sleep 1
done
exit "$rc"
