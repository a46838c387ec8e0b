#!/usr/bin/env bash
# One reachability sweep by korvanctl beside nmap's connect scan, on the same
# field of hosts in the same run, inside a network namespace of its own, so
# that nothing outside it sees a packet.
#
#   bench/sweep_vs_nmap.sh [--build DIR] [--windows DIR] [--sizes "1000 10000"]
#                          [--rate N] [--skip-nmap]
#
# The fields (a third listening, a third refusing, a third silent, and the
# late-answer field) are described in sweep_field.sh. For every field and
# tool the script prints wall time, CPU (user + system of the tool's
# process), its peak resident memory and how many of the hosts it got right.
# With --windows, the Windows build's korvanctl.exe runs the same fields
# under Wine, with a Wine prefix of its own started inside the namespace
# (Wine's sockets live in its wineserver). Its CPU figure is the Wine client
# process's alone: the wineserver, which does most of the socket work, is
# not its child and is not counted.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build="$here/../build/linux"
windows=""
sizes="1000 10000"
rate=4000  # the default pace of both programs and korvanctl
nmap_too=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --windows) windows=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --skip-nmap) nmap_too=0; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
build=$(cd "$build" && pwd)
[ -z "$windows" ] || windows=$(cd "$windows" && pwd)

args=(--build "$build" --sizes "$sizes" --rate "$rate")
[ -z "$windows" ] || args+=(--windows "$windows")
[ "$nmap_too" = 1 ] || args+=(--skip-nmap)
# shellcheck source=sweep_field.sh
. "$here/sweep_field.sh"
enter_namespace "$0" "${args[@]}"
field_setup

# timed OUT CMD...: runs CMD with its output in OUT and prints "wall cpu
# peak", the peak its resident memory reached in MiB.
timed() {
  local out=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > "$out" 2>"$work/stderr" || {
    echo "failed: $*" >&2
    cat "$work/stderr" >&2
  }
  awk '{printf "%.2f %.2f %.1f", $1, $2 + $3, $4 / 1024}' "$work/time"
}

# right NAME OUT KIND: how many hosts the tool got right, of all.
right() {
  python3 - "$work/$1.txt" "$2" "$3" <<'PY'
import json, re, sys
expected = [l.split() for l in open(sys.argv[1])]
text = open(sys.argv[2], encoding="utf-8", errors="replace").read()
if sys.argv[3] == "nmap":
    up = set(re.findall(r"Host: (\S+) .*Ports: 3389/open/", text))
else:
    hosts = json.loads(text[text.index("{"):])["hosts"]
    up = {h["address"] for h in hosts if h["status"] == "在线"}
good = sum((a in up) == (e == "open") for a, e in expected)
print(f"{good}/{len(expected)}")
PY
}

wine_ready=0
run_field() {  # NAME HOSTS LATE
  local name=$1 hosts=$2 late=$3 run=0
  field "$name" "$hosts" "$late"
  if [ "$late" = 1 ]; then late_tables=$(( (hosts / 3 + 99) / 100 )); fi
  local tools=(korvanctl)
  [ "$nmap_too" = 1 ] && tools+=(nmap)
  [ -n "$windows" ] && tools+=(wine)
  for tool in "${tools[@]}"; do
    run=$((run + 1))
    [ "$late" = 1 ] && late_rules add "$run"
    local out="$work/$name.$tool.out" figures
    case $tool in
      korvanctl)
        figures=$(timed "$out" "$korvanctl" check --db "$work/$name.db" --json --rate "$rate") ;;
      nmap)
        awk '{print $1}' "$work/$name.txt" > "$work/$name.list"
        figures=$(timed "$out" nmap -sT -Pn -n -p3389 -T4 -oG - -iL "$work/$name.list") ;;
      wine)
        if [ "$wine_ready" = 0 ]; then
          export WINEPREFIX="$work/wine" WINEDEBUG=-all
          wineboot -i >/dev/null 2>&1 || true
          wine_ready=1
        fi
        cp "$work/$name.db" "$work/$name.win.db"
        figures=$(timed "$out" wine "$windows/bin/korvanctl.exe" check \
          --db "$(winepath -w "$work/$name.win.db" 2>/dev/null)" --json --rate "$rate") ;;
    esac
    [ "$late" = 1 ] && late_rules delete "$run"
    local kind=korvanctl
    [ "$tool" = nmap ] && kind=nmap
    read -r wall cpu peak <<< "$figures"
    printf "%-10s %6s hosts  %-9s  wall %7s s  cpu %6s s  peak %6s MiB  right %s\n" \
      "$name" "$hosts" "$tool" "$wall" "$cpu" "$peak" "$(right "$name" "$out" "$kind")"
  done
}

for n in $sizes; do run_field "field" "$n" 0; done
run_field "late" 999 1
