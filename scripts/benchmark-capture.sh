#!/usr/bin/env bash
# Builds the capture and encoding benchmark against the program's library and runs it under Wine
# on a private virtual display. Prints the medians; asserts nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" --target tesselora_core

x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra \
  -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 \
  -I"$root/src" -isystem "$build_dir/third_party_include" \
  "$root/benchmarks/capture_benchmark.cpp" "$build_dir/libtesselora_core.a" \
  -o "$build_dir/capture_benchmark.exe" -municode -static -static-libgcc -static-libstdc++ \
  -ld2d1 -ldwrite -lwindowscodecs -lole32 -loleaut32 -luuid -ldwmapi -lgdi32 -luser32 -lshell32 \
  -lcomctl32 -lshcore -ladvapi32 -lshlwapi

source "$root/scripts/wine-env.sh"
rm -rf "$build_dir/bench-prefix"
trap wine_env_stop EXIT
wine_env_start "$build_dir/bench-prefix" 1
wine "$build_dir/capture_benchmark.exe"
