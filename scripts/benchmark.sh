#!/usr/bin/env bash
# Builds one benchmark program (scroll_benchmark, capture_benchmark, editor_benchmark) and runs it under Wine on a
# private virtual display. Prints its figures; asserts nothing. With WINE_UNMANAGED=1 the windows
# of the benchmark and of tesselora.exe are unmanaged, as the run script has them (wine-env.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:?usage: benchmark.sh NAME [ARGS...]}
shift
build_dir=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" --target "$name"

source "$root/scripts/wine-env.sh"
rm -rf "$build_dir/bench-prefix"
trap wine_env_stop EXIT
wine_env_start "$build_dir/bench-prefix" 1
if [[ ${WINE_UNMANAGED:-0} == 1 ]]; then
  wine_env_unmanaged "$name.exe" tesselora.exe
fi
wine "$build_dir/bin/$name.exe" "$@"
