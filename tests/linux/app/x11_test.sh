#!/bin/sh
# Runs a Qt test program on an Xvfb display of its own, on Qt's X11
# platform, with its own home and runtime folder.
#   x11_test.sh TEST_PROGRAM OUT_DIR
# Exit status 77: no Xvfb or no xdotool on this machine.
set -eu
program=$1 out=$2
command -v Xvfb >/dev/null || { echo "SKIPPED: Xvfb is not installed"; exit 77; }
command -v xdotool >/dev/null || { echo "SKIPPED: xdotool is not installed"; exit 77; }
. "$(dirname "$0")/own_display.sh"

xvfb=''
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null || true
}
trap cleanup EXIT

start_own_display "$out"
"$program"
