#!/bin/sh
# Starts the real korvan3389 on an Xvfb display of its own with two stored
# hosts, waits for its window (found by its Chinese caption), keeps a
# screenshot, checks that a second copy is refused with "程序已经运行！"
# in a message box, and ends both.
#   smoke_test.sh KORVAN3389 KORVANCTL OUT_DIR
# Exit status 77: no Xvfb on this machine.
set -eu
program=$1 korvanctl=$2 out=$3
command -v Xvfb >/dev/null || { echo "SKIPPED: Xvfb is not installed"; exit 77; }
. "$(dirname "$0")/own_display.sh"

first='' second='' xvfb=''
cleanup() {
    for pid in $second $first $xvfb; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

# Its own display and home: the second-copy check below sees only the two
# started here.
start_own_display "$out"

# The program refuses to start beside another process of its own name, and
# a developer's copy (or another tree's smoke test) may be running: this
# one runs under a name of its own.
cp "$program" "$out/korvan3389-smoke-$$"
program="$out/korvan3389-smoke-$$"

"$korvanctl" add --note "主机1" --address 127.0.0.1:9 --user administrator --password pw >/dev/null
"$korvanctl" add --note "web服务器" --address localhost --user admin --password pw >/dev/null

# Waits until a top-level window with this exact name exists.
wait_for_window() {
    for _ in $(seq 150); do
        xwininfo -root -tree 2>/dev/null | grep -F "\"$1\"" >/dev/null && return 0
        sleep 0.1
    done
    echo "no window named $1"
    return 1
}

"$program" >"$out/first.log" 2>&1 &
first=$!
wait_for_window "Korvan3389远程桌面管理工具V2.2"
sleep 1  # the first check has coloured the statuses
import -window root "$out/korvan3389.png"
echo "screenshot: $out/korvan3389.png"
test -s "$out/korvan3389.png"

"$program" >"$out/second.log" 2>&1 &
second=$!
wait_for_window "信息："
import -window root "$out/second_copy.png"
kill -0 "$first"
echo "second copy refused"
