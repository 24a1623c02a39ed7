#!/usr/bin/env bash
# Sets up the machine, builds, and starts Tesselora under Wine on the current X display (or on a
# virtual one that it starts and names), in the Wine prefix WINEPREFIX names, or build/run-prefix.
# Arguments go to tesselora.exe. A second run while the program runs wakes it and leaves it
# running: the script stops only the wineserver and display that it started itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target tesselora
build_dir=${BUILD_DIR:-$root/build}

source "$root/scripts/wine-env.sh"
trap wine_env_stop EXIT
wine_env_start "${WINEPREFIX:-$build_dir/run-prefix}"
wine_env_unmanaged tesselora.exe
echo "Starting Tesselora on display $DISPLAY in the Wine prefix $WINEPREFIX"
wine "$build_dir/bin/tesselora.exe" "$@"
