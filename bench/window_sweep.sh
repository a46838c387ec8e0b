#!/usr/bin/env bash
# The Windows program's main window while it sweeps a large list, under Wine
# and Xvfb, on the field of sweep_field.sh inside a network namespace of its
# own:
#   - the GUI thread's processor time, second by second, through the first
#     sweep (which starts a tenth of a second after the program) and the
#     quiet that follows it (the next sweep comes a minute later); the
#     sweep's share is the first part less the quiet part's rate;
#   - how long a click on the menu bar takes to open its menu while the
#     sweep runs, a click every quarter second.
# A screenshot of the window in the middle of the sweep is kept.
#
#   bench/window_sweep.sh --windows DIR [--build DIR] [--hosts N]
#                         [--sweep SECONDS] [--quiet SECONDS] [--shot FILE]
#
# DIR is a Windows build tree (windows64 on a kernel without 32-bit
# programs); --build is the Linux build tree, whose korvanctl writes the
# field. The CPU is the GUI thread's own, read with GetThreadTimes: the Wine
# server's share of its work is not counted.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build="$here/../build/linux"
windows=""
hosts=10000
sweep=20
quiet=20
shot="$PWD/window_sweep.png"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --windows) windows=$2; shift 2 ;;
    --hosts) hosts=$2; shift 2 ;;
    --sweep) sweep=$2; shift 2 ;;
    --quiet) quiet=$2; shift 2 ;;
    --shot) shot=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
[ -n "$windows" ] || { echo "--windows DIR is needed" >&2; exit 2; }
build=$(cd "$build" && pwd)
windows=$(cd "$windows" && pwd)
shot=$(cd "$(dirname "$shot")" && pwd)/$(basename "$shot")

# shellcheck source=sweep_field.sh
. "$here/sweep_field.sh"
enter_namespace "$0" --build "$build" --windows "$windows" --hosts "$hosts" \
  --sweep "$sweep" --quiet "$quiet" --shot "$shot"
field_setup

# A display of our own, inside the namespace.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
stop_xvfb() { kill "$xvfb_pid" 2>/dev/null; }
on_exit+=(stop_xvfb)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"

export WINEPREFIX="$work/wine"
sh "$here/../tests/windows/app/setup_wine_prefix.sh" "$windows/wine-run" >/dev/null 2>&1

field field "$hosts" 0
mkdir -p "$work/app"
cp "$windows/bin/Korvan3389.exe" "$work/app/"
probe="$windows/bench/windows/window_sweep_probe.exe"
exe=$("$windows/wine-run" winepath -w "$work/app/Korvan3389.exe" 2>/dev/null)

# One run per measure, each on a fresh copy of the field's file: the clicks
# would count in the processor time.
cp "$work/field.db" "$work/app/Remote.db"
"$windows/wine-run" "$probe" "$exe" cpu $((sweep + quiet)) > "$work/cpu.out" &
probe_pid=$!
(sleep $((sweep / 2 + 3)) && import -window root "$shot") &
shot_pid=$!
wait "$probe_pid"
wait "$shot_pid"

cp "$work/field.db" "$work/app/Remote.db"
"$windows/wine-run" "$probe" "$exe" menu "$sweep" > "$work/menu.out" || true

python3 - "$work/cpu.out" "$work/menu.out" "$hosts" "$sweep" <<'PY'
import statistics, sys
cpu = [l.split() for l in open(sys.argv[1]) if l.startswith("cpu ")]
menu = [l.split() for l in open(sys.argv[2]) if l.startswith("menu ")]
hosts, sweep = int(sys.argv[3]), int(sys.argv[4])
per_second = [float(ms) for _, _, ms in cpu]
during, after = per_second[:sweep], per_second[sweep:]
idle = statistics.median(after) if after else 0.0
print("GUI thread, ms per second:", " ".join(f"{ms:.0f}" for ms in per_second))
print(f"window (Wine)  {hosts} hosts  GUI CPU over the first {sweep} s {sum(during):.0f} ms, "
      f"quiet rate {idle:.1f} ms/s, the sweep's share {sum(during) - idle * sweep:.0f} ms")
print("menu clicks, second:ms:", " ".join(f"{s}:{ms}" for _, s, ms in menu))
opened = [float(ms) for _, _, ms in menu if ms != "none"]
missed = sum(1 for _, _, ms in menu if ms == "none")
if opened:
    print(f"window (Wine)  menu clicks during the sweep {len(opened)}, "
          f"median {statistics.median(opened):.1f} ms, slowest {max(opened):.1f} ms, "
          f"none opened {missed}")
else:
    print("window (Wine)  no menu opened")
PY
echo "screenshot: $shot"
