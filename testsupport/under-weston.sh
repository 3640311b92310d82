#!/usr/bin/env bash
# Runs a test program inside a Wayland session of its own: weston with its
# headless back end on a private socket, the program on Qt's wayland
# platform. A machine without weston or without Qt's wayland platform plugin
# skips the test (exit 77, which CTest counts as skipped), saying which is
# missing; a compositor that is there but does not start fails it.
#   testsupport/under-weston.sh <Qt plugin folder> <test program> [arguments]
set -u
plugins=$1
program=$2
shift 2
skip() {
  echo "SKIPPED: $* - the test needs a Wayland session and was not run."
  exit 77
}
command -v weston >/dev/null || skip "weston is not installed (scripts/install-deps.sh installs it)"
[ -e "$plugins/platforms/libqwayland-generic.so" ] ||
  skip "Qt's wayland platform plugin is not installed in $plugins (package qt6-wayland)"

runtime=$(mktemp -d "${TMPDIR:-/tmp}/weston.XXXXXX")
chmod 700 "$runtime"
socket="$runtime/wayland-test"
# Weston 12 named its back ends; earlier ones take the module's file name.
major=$(weston --version 2>/dev/null | sed -n 's/^weston \([0-9]*\)\..*/\1/p')
backend=headless-backend.so
[ "${major:-0}" -ge 12 ] && backend=headless
XDG_RUNTIME_DIR="$runtime" weston --backend="$backend" --socket="$(basename "$socket")" --idle-time=0 \
  --no-config >"$runtime/weston.log" 2>&1 &
weston_pid=$!
trap 'kill "$weston_pid" 2>/dev/null; wait "$weston_pid" 2>/dev/null; rm -rf "$runtime"' EXIT

# The socket appears once weston listens; a weston that ends first failed.
for _ in $(seq 300); do
  [ -S "$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -S "$socket" ]; then
  echo "weston did not start:"
  cat "$runtime/weston.log"
  exit 1
fi

XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland "$program" "$@"
status=$?
exit "$status"
