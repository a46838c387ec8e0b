# Shared by the sweep benchmarks (sourced, not run): a field of hosts on
# port 3389 of loopback addresses, inside a network namespace of its own, so
# that nothing outside it sees a packet.
#
# A third of a field listens (one listener that accepts and closes), a third
# refuses (iptables REJECT with a reset), a third is silent (iptables DROP).
# The late-answer field replaces the listening third by hosts whose first
# SYN is dropped (xt_recent, one table per hundred addresses, its default
# size), so they answer about a second late, on the SYN the kernel sends
# again.
#
# The caller sets `build` (the Linux build tree, whose korvanctl writes the
# fields' Remote.db) and calls enter_namespace with its own arguments first,
# then field_setup.

# Runs the calling script again inside a new network namespace (as root,
# or as root mapped from the user), unless it is already inside one.
enter_namespace() {  # SCRIPT ARGS...
  [ -z "${KORVAN_SWEEP_NETNS:-}" ] || return 0
  export KORVAN_SWEEP_NETNS=1
  local script=$1
  shift
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare -n "$script" "$@"
  else
    exec unshare -rn "$script" "$@"
  fi
}

# Makes $work (removed on exit, with the listener and the Wine server of
# $WINEPREFIX if one was started; a caller may add to `on_exit`), a HOME of
# its own, the listener and the firewall rules.
on_exit=()
field_setup() {
  ip link set lo up
  korvanctl="$build/bin/korvanctl"
  work=$(mktemp -d)
  trap field_cleanup EXIT
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  ulimit -n "$(ulimit -Hn)"
  start_listener
  iptables -A INPUT -p tcp --dport 3389 -d 127.11.0.0/16 -j REJECT --reject-with tcp-reset
  iptables -A INPUT -p tcp --dport 3389 -d 127.12.0.0/16 -j DROP
}

listener_pid=""
field_cleanup() {
  local step
  for step in "${on_exit[@]}"; do $step || true; done
  [ -z "$listener_pid" ] || kill "$listener_pid" 2>/dev/null || true
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}

# One listener for every listening address: bound to the wildcard, it
# accepts on all of 127.0.0.0/8; the firewall decides who refuses or stays
# silent.
start_listener() {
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
}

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

