#!/usr/bin/env bash
# korvanctl profile and connect as a script sees them. korvanctl runs from a
# copy beside a recording mstsc.exe, which is found there before PATH.
# close-all is not run: it would end every user's clients on this machine.
. "$(dirname "$0")/../cli/checks.sh"
mkdir -p "$work/bin" "$work/tmp"
cp "$K" "$work/bin/korvanctl"
K=$work/bin/korvanctl
export TMPDIR=$work/tmp

"$K" add --db r.db --note 一 --address 127.0.0.1:3390 --user 管理员 --password pw >/dev/null
"$K" add --db r.db --note 二 --address 127.0.0.2 --user u2 --password pw >/dev/null

# profile: a new file in TMPDIR, 38 lines, the owner's only, path printed
out=$("$K" profile 1 --db r.db); rc=$?
check "profile succeeds" test $rc -eq 0
check "profile name" grep -qE "^$work/tmp/Korvan_[A-Za-z]{4}[02468]{4}\.KV\$" <<<"$out"
check "38 lines" test "$(wc -l <"$out")" -eq 37
check "owner only" test "$(stat -c %a "$out")" = 600
check "GBK user name" contains "$(iconv -f GBK -t UTF-8 <"$out")" "username:s:管理员"
check "address with port" grep -q "full address:s:127.0.0.1:3390" "$out"

for bad in 0 3 -1 ' 1' 0x1 +1 1.0 ''; do
  err=$("$K" profile "$bad" --db r.db 2>&1 >/dev/null); rc=$?
  check "row $bad refused" test $rc -eq 1
  check "row $bad: one line" test "$(wc -l <<<"$err")" -eq 1
done
err=$("$K" connect 1 5 --db r.db 2>&1 >/dev/null); rc=$?
check "connect refuses an unknown row" test $rc -eq 1
check "naming it" contains "$err" "no row 5"
check "and starts nothing" test ! -e args

# connect: the client beside korvanctl, once per row, rows in ascending order
cat >"$work/bin/mstsc.exe" <<'SH'
#!/bin/sh
{ printf '%s|' "$@"; grep -a "full address" "$1" | tr -d '\r'; } >>"$(dirname "$0")/../args"
SH
chmod +x "$work/bin/mstsc.exe"
out=$("$K" connect 2 1 --db r.db); rc=$?
check "connect succeeds" test $rc -eq 0
check "reports each start" test "$(grep -c '^started mstsc.exe ' <<<"$out")" -eq 2
for i in $(seq 50); do [ "$(wc -l <args 2>/dev/null)" = 2 ] && break; sleep 0.1; done
check "two clients" test "$(wc -l <args)" -eq 2
check "row 1 first" grep -qE "^$work/tmp/Korvan_[A-Za-z0-9]{8}\.KV\|/console\|full address:s:127.0.0.1:3390\$" <(sed -n 1p args)
check "row 2 next" grep -qE "\|/console\|full address:s:127.0.0.2:3389\$" <(sed -n 2p args)

# connect --filter: the hosts the filter shows, in list order
rm -f args
"$K" add --db r.db --note 三 --address 127.0.0.3 --user u3 --password pw --group 北京/机房A >/dev/null
"$K" add --db r.db --note 四 --address 127.0.0.4 --user u4 --password pw --group 北京南 >/dev/null
out=$("$K" connect --filter 'g:北京' --db r.db); rc=$?
check "connect --filter succeeds" test $rc -eq 0
for i in $(seq 50); do [ "$(wc -l <args 2>/dev/null)" = 1 ] && break; sleep 0.1; done
sleep 0.2
check "one client, for the host in the group" test "$(wc -l <args)" -eq 1
check "the grouped host's" grep -q "full address:s:127.0.0.3:3389" args
err=$("$K" connect --filter 'no such host' --db r.db 2>&1 >/dev/null); rc=$?
check "a filter that shows nothing fails" test $rc -eq 1
check "saying so" contains "$err" "no host matches"
err=$("$K" connect 1 --filter '北京' --db r.db 2>&1 >/dev/null); rc=$?
check "rows and a filter together are refused" test $rc -eq 1
check "only the one client started" test "$(wc -l <args)" -eq 1

# no client to start: said so, exit 1
rm "$work/bin/mstsc.exe"
err=$(PATH=/usr/bin:/bin "$K" connect 1 --db r.db 2>&1 >/dev/null); rc=$?
check "missing client fails" test $rc -eq 1
check "with a message" contains "$err" "cannot start mstsc.exe"

# Careless and hostile cases: nothing is started, and it is said why.
cat >"$work/bin/mstsc.exe" <<'SH'
#!/bin/sh
echo "$@" >>"$(dirname "$0")/../started"
SH
chmod +x "$work/bin/mstsc.exe"
for bad in ' 1' 0x1; do
  err=$("$K" connect "$bad" --db r.db 2>&1 >/dev/null); rc=$?
  check "connect refuses row '$bad'" test "$rc.$(wc -l <<<"$err")" = 1.1
done
# A user name of blanks loads as none; FreeRDP would then take the password
# for the user name.
printf '<?xml version="1.0" encoding="gb18030"?><主机参数><Count>1</Count><server_txt1>n</server_txt1><IP1>127.0.0.9</IP1><username1>  </username1><password1>secret</password1></主机参数>' \
  | "$K" encode --out nouser.db
err=$("$K" connect 1 --db nouser.db 2>&1 >/dev/null); rc=$?
check "a host without a user name is not connected" test $rc -eq 1
check "saying why" contains "$err" "has no user name"
err=$(TMPDIR=$work/no-such-dir "$K" connect 1 --db r.db 2>&1 >/dev/null); rc=$?
check "an unwritten profile fails the connect" test $rc -eq 1
check "saying so" contains "$err" "cannot write the profile"
sleep 0.3
check "only the connect whose profile failed started a client" test "$(wc -l <started 2>/dev/null || echo 0)" -le 1

finish connect
