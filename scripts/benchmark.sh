#!/usr/bin/env bash
# Builds one benchmark program (scroll_benchmark, capture_benchmark, editor_benchmark) and runs it under Wine on a
# private virtual display. Prints its figures; asserts nothing. With WINE_UNMANAGED=1 the windows
# of the benchmark and of tesselora.exe are unmanaged, as the run script has them (wine-env.sh).
# BENCH_SCREEN=WxHxD runs it on a virtual screen of that size (e.g. 3840x2160x24) instead of
# the default 1920x1080.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:?usage: benchmark.sh NAME [ARGS...]}
shift
build_dir=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" --target "$name"

source "$root/scripts/wine-env.sh"
if [[ -n ${BENCH_SCREEN:-} ]]; then
  # A screen of another size (BENCH_SCREEN=3840x2160x24 for a 4K screen), with a prefix and a
  # copy of the programs of its own.
  source "$root/scripts/judge-env.sh"
  own_screen_start "bench-$BENCH_SCREEN" "$BENCH_SCREEN"
  bin_dir=$build_dir/bench-$BENCH_SCREEN-bin
else
  rm -rf "$build_dir/bench-prefix"
  trap wine_env_stop EXIT
  wine_env_start "$build_dir/bench-prefix" 1
  bin_dir=$build_dir/bin
fi
if [[ ${WINE_UNMANAGED:-0} == 1 ]]; then
  wine_env_unmanaged "$name.exe" tesselora.exe
fi
wine "$bin_dir/$name.exe" "$@"
