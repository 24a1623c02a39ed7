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
rm -rf "$build_dir/test-prefix"
trap wine_env_stop EXIT
wine_env_start "$build_dir/test-prefix" 1

cd "$build_dir"
ctest --output-on-failure -j"$(nproc)" --timeout 300 "$@"
