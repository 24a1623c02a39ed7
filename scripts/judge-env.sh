#!/usr/bin/env bash
# Sourced by test.sh and judge-sweep.sh: the scrolling capture's judge (label judge) on a screen
# 16,000 pixels tall, on a display and in a Wine prefix of its own, and from a copy of the
# programs, so that the program it starts keeps its log beside itself and never writes into the
# log the other tests read. Needs wine-env.sh sourced, `root` and `build_dir` set.

# The fixed core: the judge's exact cases, which run every time.
judge_core_filter='*/ScrollingJudge.*:*/ScrollingJudgeWordPad.*:*/ScrollingJudgeConsole.*:ScrollingJudgeTreeView.*'

# `own_screen_start NAME SCREEN`: a display of SCREEN (e.g. 1600x16000x24), a Wine prefix
# (build/NAME-prefix) and a copy of the programs (build/NAME-bin) of their own.
own_screen_start() {
  local name=$1 screen=$2
  _wine_env_xvfb_pids=()
  _wine_env_own_servers=()
  rm -rf "$build_dir/$name-prefix" "$build_dir/$name-bin"
  cp -r "$build_dir/bin" "$build_dir/$name-bin"
  rm -f "$build_dir/$name-bin/tesselora_debug.log"
  trap wine_env_stop EXIT
  unset DISPLAY
  WINE_ENV_SCREEN=$screen wine_env_start "$build_dir/$name-prefix" 1
  wine_env_own_user_folders
}

# `judge_start [NAME]`: the judge's tall screen, named NAME (judge by default) for its prefix and
# its copy of the programs; judge_run then runs there. An image the judge finds short of exact
# is kept in build/judge-keep (NAME.ppm beside NAME-truth.ppm) to be looked at.
judge_start() {
  judge_name=${1:-judge}
  own_screen_start "$judge_name" 1600x16000x24
  mkdir -p "$build_dir/judge-keep"
  export TESSELORA_JUDGE_KEEP="Z:${build_dir//\//\\}\\judge-keep"
}

# `judge_run FILTER [seconds]`: the judge's cases that FILTER (a GoogleTest filter) names.
judge_run() {
  timeout "${2:-1500}" "$root/scripts/wine-exec.sh" "$build_dir/${judge_name:-judge}-bin/tesselora_e2e_tests.exe" \
    --gtest_filter="$1"
}

# `judge_sharded FILTER SHARDS LOG [seconds]`: the cases FILTER names, dealt one by one over
# SHARDS tall screens that run at once (at most 3: the machine is shared), each with a display,
# a Wine prefix and a copy of the programs of its own (judge, judge-2, judge-3), so that one
# shard's wheel, keys and focus never reach another's programs. Shard K writes LOG.K as it goes;
# at the end LOG holds them all, shard after shard. Non-zero when a shard was.
judge_sharded() {
  local filter=$1 shards=$2 log=$3 seconds=${4:-1500}
  ((shards >= 1)) || shards=1
  ((shards <= 3)) || shards=3
  local k pids=() status=0
  rm -f "$log" "$log".*
  for ((k = 1; k <= shards; ++k)); do
    (
      judge_start "judge$([[ $k == 1 ]] || echo "-$k")"
      echo "Shard $k of $shards on display $DISPLAY"
      GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$((k - 1)) judge_run "$filter" "$seconds"
    ) >"$log.$k" 2>&1 &
    pids+=($!)
  done
  for k in "${!pids[@]}"; do
    wait "${pids[k]}" || status=$?
  done
  for ((k = 1; k <= shards; ++k)); do
    cat "$log.$k" >>"$log"
  done
  return "$status"
}

# The sweep's cases, one full name a line (in the Wine prefix started last).
judge_sweep_cases() {
  "$root/scripts/wine-exec.sh" "$build_dir/bin/tesselora_e2e_tests.exe" --gtest_list_tests \
    --gtest_filter='*ScrollingJudgeSweep*' 2>/dev/null | tr -d '\r' | awk '
      /^[^ ]/ { suite = $1; next }
      /^  [^ ]/ { print suite $1 }'
}

# A seed that changes with every commit: the checkout's commit, or outside a git checkout a
# checksum of the sources, so that successive versions still run different parts of the sweep.
judge_seed() {
  local commit
  if commit=$(git -C "$root" rev-parse HEAD 2>/dev/null) && [[ -n $commit ]]; then
    echo $((16#${commit:0:7}))
  else
    find "$root/src" "$root/tests" -type f -print0 2>/dev/null | sort -z | xargs -0 cat 2>/dev/null | cksum |
      awk '{print $1}'
  fi
}

# `judge_sample COUNT`: about COUNT of the sweep's cases, every k-th from a place the seed picks,
# as a GoogleTest filter (empty when there is no sweep). Over successive commits every case runs.
judge_sample() {
  local count=$1 cases total stride offset
  ((count > 0)) || return 0
  mapfile -t cases < <(judge_sweep_cases)
  total=${#cases[@]}
  ((total > 0 && count > 0)) || return 0
  stride=$(((total + count - 1) / count))
  offset=$(($(judge_seed) % stride))
  local i filter=
  for ((i = offset; i < total; i += stride)); do
    filter+="${filter:+:}${cases[i]}"
  done
  echo "$filter"
}
