#!/usr/bin/env bash
# Sets up the machine, builds, and starts Tesselora under Wine on the current X display
# (or on a virtual one that it starts and names). Arguments go to tesselora.exe.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target tesselora
build_dir=${BUILD_DIR:-$root/build}

source "$root/scripts/wine-env.sh"
trap wine_env_stop EXIT
wine_env_start "$build_dir/run-prefix"
echo "Starting Tesselora on display $DISPLAY"
wine "$build_dir/bin/tesselora.exe" "$@"
