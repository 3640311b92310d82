#!/usr/bin/env bash
# Screenshots of the main window, one per tab, on the sample data, taken on
# a virtual display (Xvfb) with a private home so that no real settings are
# read or written: at 100 %, at a scale factor of 150 % (in 150/) and under
# a dark colour scheme (in dark/). Not part of `make test`.
#   scripts/screenshots.sh [build folder] [output folder]
set -euo pipefail
build=${1:-build}
out=${2:-$build/screenshots}
cmake --build "$build" -j "${JOBS:-3}" --target Dravlen DravlenShots >/dev/null
program="$(cd "$build" && pwd)/Quillbarrow/Dravlen/Dravlen"
tool="$build/workbench/app/DravlenShots"
[ -x "$program" ] && [ -x "$tool" ] || { echo "The program was not built."; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is needed (apt-get install xvfb)."; exit 1; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# shoot <folder> <scale factor> [dark]
shoot() {
  mkdir -p "$1"
  rm -rf "$home/Documents" "$home/.config"
  mkdir -p "$home/Documents" "$home/.config"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DOCUMENTS_DIR="$home/Documents" QT_QPA_PLATFORM=xcb \
    QT_SCALE_FACTOR="$2" xvfb-run -a -s "-screen 0 1920x1200x24" "$tool" "$program" "$(cd "$1" && pwd)" ${3:+"$3"}
}
shoot "$out" 1
shoot "$out/150" 1.5
shoot "$out/dark" 1 dark
