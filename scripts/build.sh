#!/usr/bin/env bash
# Cross-compiles tesselora.exe and the test programs into BUILD_DIR (default: build/).
# TESSELORA_WERROR=ON|OFF, when set, decides whether warnings are errors (CI: ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}

werror=()
if [[ -n ${TESSELORA_WERROR:-} ]]; then
  werror=(-DTESSELORA_WERROR="$TESSELORA_WERROR")
fi
# The configure output stays in the log: a failed configure must say why.
cmake -S "$root" -B "$build_dir" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" "${werror[@]}"
cmake --build "$build_dir" -j"${JOBS:-$(nproc)}" "$@"
