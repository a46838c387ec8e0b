#!/usr/bin/env bash
# One reachability sweep by korvanctl beside nmap's connect scan, on the same
# field of hosts in the same run, inside a network namespace of its own, so
# that nothing outside it sees a packet.
#
#   bench/sweep_vs_nmap.sh [--build DIR] [--windows DIR] [--sizes "1000 10000"]
#                          [--rate N] [--skip-nmap]
#
# Each field is port 3389 on loopback addresses: a third listening (one
# listener that accepts and closes), a third refusing (iptables REJECT with a
# reset), a third silent (iptables DROP). The late-answer field replaces the
# listening third by hosts whose first SYN is dropped (xt_recent, one table
# per hundred addresses, its default size), so they answer about a second
# late, on the SYN the kernel sends again. For every field and tool the script
# prints wall time, CPU (user + system of the tool's process), its peak
# resident memory and how many of the hosts it got right. With --windows, the Windows build's korvanctl.exe
# runs the same fields under Wine, with a Wine prefix of its own started
# inside the namespace (Wine's sockets live in its wineserver). Its CPU
# figure is the Wine client process's alone: the wineserver, which does
# most of the socket work, is not its child and is not counted.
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

if [ -z "${KORVAN_SWEEP_NETNS:-}" ]; then
  export KORVAN_SWEEP_NETNS=1
  args=(--build "$build" --sizes "$sizes" --rate "$rate")
  [ -z "$windows" ] || args+=(--windows "$windows")
  [ "$nmap_too" = 1 ] || args+=(--skip-nmap)
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare -n "$0" "${args[@]}"
  else
    exec unshare -rn "$0" "${args[@]}"
  fi
fi

ip link set lo up
korvanctl="$build/bin/korvanctl"
work=$(mktemp -d)
listener_pid=""
cleanup() {
  [ -z "$listener_pid" ] || kill "$listener_pid" 2>/dev/null || true
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
ulimit -n "$(ulimit -Hn)"

# One listener for every listening address: bound to the wildcard, it
# accepts on all of 127.0.0.0/8; the firewall decides who refuses or stays
# silent.
python3 - "$work/listening" <<'PY' &
import selectors, socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", 3389))
s.listen(4096)
s.setblocking(False)
open(sys.argv[1], "w").close()
sel = selectors.DefaultSelector()
sel.register(s, selectors.EVENT_READ)
while True:
    sel.select()
    while True:
        try:
            c, _ = s.accept()
        except BlockingIOError:
            break
        c.close()
PY
listener_pid=$!
for _ in $(seq 100); do [ -e "$work/listening" ] && break; sleep 0.05; done

iptables -A INPUT -p tcp --dport 3389 -d 127.11.0.0/16 -j REJECT --reject-with tcp-reset
iptables -A INPUT -p tcp --dport 3389 -d 127.12.0.0/16 -j DROP

# Rules that drop the first SYN to each late address, under names of their
# own for every run so that each tool meets fresh tables.
late_tables=0
late_rules() {  # $1 add|delete, $2 run id
  local op=-A
  [ "$1" = delete ] && op=-D
  for k in $(seq 0 $((late_tables - 1))); do
    iptables $op INPUT -p tcp --syn --dport 3389 -d "127.13.$k.0/24" \
      -m recent --name "late$2x$k" --rdest --rcheck -j ACCEPT
    iptables $op INPUT -p tcp --syn --dport 3389 -d "127.13.$k.0/24" \
      -m recent --name "late$2x$k" --rdest --set -j DROP
  done
}

# field NAME HOSTS LATE(0|1): writes $work/NAME.txt (address expected) and
# $work/NAME.db; kinds interleave row by row.
field() {
  python3 - "$work/$1" "$2" "$3" <<'PY'
import sys
base, n, late = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
rows = []
for i in range(n):
    kind, j = i % 3, i // 3
    if kind == 0 and late:
        rows.append((f"127.13.{j // 100}.{j % 100 + 1}", "open"))
    else:
        rows.append((f"127.{10 + kind}.{j // 250}.{j % 250 + 1}",
                     ("open", "closed", "silent")[kind]))
with open(base + ".txt", "w") as f:
    for a, e in rows:
        f.write(f"{a} {e}\n")
fields = [("分辨率:宽", "1024"), ("分辨率:高", "768"), ("是否全屏", "1"), ("颜色深度", "16"),
          ("键盘资源", "2"), ("硬盘资源", "0"), ("音频资源", "2"), ("连接方式", "console"),
          ("启动认证", "0"), ("启动密码", ""), ("皮肤", ""), ("Count", str(n))]
out = ['<?xml version="1.0" encoding="gb18030"?>', "<主机参数>"]
out += [f"\t<{k}>{v}</{k}>" for k, v in fields]
for i, (a, _) in enumerate(rows, 1):
    out += [f"\t<server_txt{i}>h{i}</server_txt{i}>", f"\t<IP{i}>{a}</IP{i}>",
            f"\t<username{i}>u</username{i}>", f"\t<password{i}>p</password{i}>"]
out.append("</主机参数>")
with open(base + ".xml", "wb") as f:
    f.write(("\n".join(out) + "\n").encode("utf-8"))
PY
  "$korvanctl" encode --out "$work/$1.db" < "$work/$1.xml"
}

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
