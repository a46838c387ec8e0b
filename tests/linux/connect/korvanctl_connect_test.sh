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

# A command account: its command runs once for all its rows in a connect,
# its password goes into the profiles only, and Remote.db is not touched.
rm -f "$work/started"
cat >"$work/pw.sh" <<'SH'
#!/bin/sh
echo run >>"$(dirname "$0")/runs"
cat >"$(dirname "$0")/input"
printf 'S3cret\n'
SH
chmod +x "$work/pw.sh"
for i in $(seq 50); do
  "$K" add --db c.db --note "n$i" --address "127.0.1.$i" --user x --password old >/dev/null
done
"$K" account add vault --db c.db --user 'CORP\svc' --command "[\"$work/pw.sh\"]" >/dev/null
"$K" account assign vault $(seq 50) --db c.db >/dev/null
before=$(sha256sum <c.db)
out=$("$K" connect $(seq 50) --db c.db); rc=$?
check "connect through a command account succeeds" test $rc -eq 0
check "its command ran once for 50 rows" test "$(wc -l <runs)" -eq 1
check "told about the first row" grep -q "^host=127.0.1.1\$" input
check "and the account" grep -q "^account=vault\$" input
check "50 clients reported" test "$(grep -c '^started mstsc.exe ' <<<"$out")" -eq 50
for i in $(seq 50); do [ "$(wc -l <started 2>/dev/null)" = 50 ] && break; sleep 0.1; done
check "50 clients started" test "$(wc -l <started)" -eq 50
check "Remote.db untouched" test "$(sha256sum <c.db)" = "$before"
check "the password is printed nowhere" lacks "$out" "S3cret"
out=$("$K" show --db c.db --passwords 2>&1)
check "the rows keep their own password cells" test "$(grep -c 'old' <<<"$out")" -ge 50

# account test: the command for a row, its password's length only
out=$("$K" account test vault --row 3 --db c.db 2>&1); rc=$?
check "account test succeeds" test $rc -eq 0
check "says the length" contains "$out" "a password of 6 bytes (exit status 0) for row 3"
check "never the password" lacks "$out" "S3cret"
check "told about row 3" grep -q "^host=127.0.1.3\$" input
check "a second run" test "$(wc -l <runs)" -eq 2
out=$("$K" profile 5 --db c.db); rc=$?
check "profile of a command account's row runs its command" test "$rc.$(wc -l <runs)" = 0.3
check "told about that row" grep -q "^host=127.0.1.5\$" input
"$K" account add broken --db c.db --user u --command '["sh","-c","echo vault is locked >&2; exit 4"]' >/dev/null
out=$("$K" account test broken --db c.db 2>&1); rc=$?
check "a failing command fails the test" test $rc -eq 1
check "with the status and its error line" contains "$out" "退出码 4）：vault is locked"
out=$("$K" account test nobody --db c.db 2>&1); rc=$?
check "an unknown account is refused" test $rc -eq 1

# A failing command: none of its rows is connected, the others are.
rm -f "$work/started"
"$K" add --db c.db --note plain --address 127.0.1.99 --user p --password pw >/dev/null
"$K" account assign broken 1 2 --db c.db >/dev/null
out=$("$K" connect 1 2 3 4 51 --db c.db 2>&1); rc=$?
check "a connect with a failing command fails" test $rc -eq 1
check "naming the account and why" contains "$out" "无法获取账户 broken 的密码"
check "with its error line" contains "$out" "vault is locked"
for i in $(seq 50); do [ "$(wc -l <started 2>/dev/null)" = 3 ] && break; sleep 0.1; done
sleep 0.3
check "the other rows connect" test "$(wc -l <started)" -eq 3

finish connect
