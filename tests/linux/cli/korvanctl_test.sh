#!/usr/bin/env bash
# korvanctl as a script sees it: UTF-8 in and out, exit codes, files on disk.
. "$(dirname "$0")/checks.sh"

# the version the project is built as, with nothing else to do
out=$("$K" --version); rc=$?
check "--version succeeds" test $rc -eq 0
check "--version shows the built version" test "$out" = "korvanctl $KORVAN_VERSION"

# add, then show --json with and without passwords
"$K" add --db r.db --note 主机1 --address 192.168.0.100 --user administrator --password 'p&w<1'
check "add succeeds" test $? -eq 0
"$K" add --db r.db --note 机房 --address srv:3390 --user 用户 --password x >/dev/null
json=$("$K" show --db r.db --json)
check "json has the note in UTF-8" contains "$json" '"note": "机房"'
check "json has the settings by name" contains "$json" '"desktopWidth": "1024"'
check "json counts the hosts" contains "$json" '"hostCount": "2"'
check "json leaves passwords out" test "$(grep -c password <<<"$json")" -eq 0
json=$("$K" show --db r.db --json --passwords)
check "json with passwords" contains "$json" '"password": "p&w<1"'

# refusals of the add dialog: message on stderr, exit 1, file unchanged
before=$(sha1sum r.db)
err=$("$K" add --db r.db --note ' ' --address a --user u --password p 2>&1 >/dev/null); rc=$?
check "blank note refused" test $rc -eq 1
check "with the dialog's message" contains "$err" "请把主机信息输入完整！"
err=$("$K" add --db r.db --note n --address a --user u --password '' 2>&1 >/dev/null); rc=$?
check "empty password refused" test $rc -eq 1
check "with its message" contains "$err" "必须设置一个主机密码！"
check "refusals leave the file alone" test "$before" = "$(sha1sum r.db)"

# set
"$K" set --db r.db colourDepth 32
check "set a field" contains "$("$K" show --db r.db --json)" '"colourDepth": "32"'
"$K" set --db r.db skin 经典
check "set a GBK value" contains "$("$K" show --db r.db --json)" '"skin": "经典"'
"$K" set --db r.db nosuchfield 1 2>/dev/null; check "unknown field fails" test $? -ne 0
"$K" set --db r.db desktopWidth 639 2>/dev/null; check "too narrow fails" test $? -ne 0
"$K" set --db r.db desktopWidth 640; check "640 is accepted" test $? -eq 0

# decode and encode give the file back byte for byte
"$K" decode r.db > doc.txt
check "decode shows the document" contains "$(cat doc.txt)" '<IP2>srv:3390</IP2>'
check "decode unescapes nothing" contains "$(cat doc.txt)" 'p&amp;w&lt;1'
"$K" encode --out r2.db < doc.txt
check "decode | encode is the same file" cmp -s r.db r2.db
"$K" encode < doc.txt > r3.db
check "encode to standard output" cmp -s r.db r3.db
check "only hex digits and commas" test -z "$(tr -d '0-9A-F,' < r.db)"
echo '<a><b>' | "$K" encode --out r4.db 2>/dev/null; check "encode refuses a broken document" test $? -ne 0
check "and writes nothing" test ! -e r4.db

# bad input never crashes and never overwrites
echo "garbage, not hex" > bad.db
"$K" show --db bad.db 2>/dev/null; check "damaged file: show fails" test $? -eq 1
"$K" add --db bad.db --note n --address a --user u --password p 2>/dev/null
check "damaged file: add fails" test $? -eq 1
check "damaged file untouched" test "$(cat bad.db)" = "garbage, not hex"
"$K" decode bad.db 2>/dev/null; check "damaged file: decode fails" test $? -eq 1
"$K" show --db missing.db 2>/dev/null; check "missing --db file: show fails" test $? -eq 1
"$K" decode missing.db 2>/dev/null; check "missing file: decode fails" test $? -eq 1
: >empty.db
"$K" show --db empty.db >/dev/null; check "empty file: an empty database" test $? -eq 0
check "usage line names the program" contains "$("$K" --help)" "Usage: korvanctl [OPTIONS]"

# import: CR LF lines, GBK as it is, UTF-8 and UTF-16 converted
crlf() { printf '%s\r\n' "$@"; }
crlf 主机1/192.168.0.100/administrator/807192 主机2/192.168.0.200:3389/administrator/290573 \
  | iconv -f UTF-8 -t GBK > gbk.txt
out=$("$K" import --db i.db gbk.txt); rc=$?
check "import of a GBK file" test $rc -eq 0
check "says how many" test "$out" = "appended 2 hosts"
crlf 机房/10.0.0.3/管理员/密码 "short/x" "web/10.0.0.4/admin/pw/ignored" > utf8.txt
out=$("$K" import --db i.db utf8.txt)
check "UTF-8 file: short line skipped" test "$out" = "appended 2 hosts"
{ printf '\xFF\xFE'; crlf 备份/10.0.0.5/管理员/pw 备份2/10.0.0.6/管理员/pw | iconv -f UTF-8 -t UTF-16LE; } > utf16.txt
"$K" import --db i.db utf16.txt >/dev/null
json=$("$K" show --db i.db --json --passwords)
check "GBK note kept" contains "$json" '"note": "主机2"'
check "UTF-8 note converted" contains "$json" '"user": "管理员"'
check "UTF-16 note converted" contains "$json" '"note": "备份2"'
check "fifth field ignored" contains "$json" '"password": "pw"'
check "six hosts" contains "$json" '"hostCount": "6"'
printf 'lf1/10.0.0.7/adm/pw\nlf2/10.0.0.8/adm/pw\n' > lf.txt
before=$(sha1sum i.db)
out=$("$K" import --db i.db lf.txt 2>err.txt); rc=$?
check "LF file: nothing appended, exit 0" test "$rc.$out" = "0.appended 0 hosts"
check "LF file: says CR LF is needed" contains "$(cat err.txt)" "CR LF"
"$K" import --db i.db missing.txt 2>/dev/null; check "unreadable file fails" test $? -ne 0
"$K" import --db bad.db gbk.txt 2>/dev/null; check "damaged database: import fails" test $? -ne 0
check "damaged database untouched" test "$(cat bad.db)" = "garbage, not hex"
check "failed imports leave the database alone" test "$before" = "$(sha1sum i.db)"

# locate: the row quick locate selects, notes before addresses
check "locate by note" test "$("$K" locate --db i.db 主机2)" = 2
check "locate by address" test "$("$K" locate --db i.db 10.0.0.5)" = 5
check "first match wins" test "$("$K" locate --db i.db 10.0.0)" = 3
out=$("$K" locate --db i.db ADMIN); rc=$?
check "no match: nothing, exit 1" test "$rc.$out" = "1."
"$K" locate --db i.db ' 主机' >/dev/null; check "leading blank finds nothing" test $? -eq 1
"$K" locate --db bad.db x 2>/dev/null; check "damaged database: locate fails apart from no match" test $? -eq 2

# move: rows of a block move together, the row passed goes to the other end
notes() { "$K" show --db i.db --json | grep '"note"' | sed 's/.*: "\(.*\)",*/\1/' | tr '\n' ' '; }
out=$("$K" move --db i.db 3 4 up)
check "move prints the new rows" test "$out" = "2 3"
check "block moved up" test "$(notes)" = "主机1 机房 web 主机2 备份 备份2 "
"$K" move --db i.db 1 2 up 2>/dev/null; check "top row: nothing moves, exit 0" test $? -eq 0
check "top row: order kept" test "$(notes)" = "主机1 机房 web 主机2 备份 备份2 "
"$K" move --db i.db 1 5 down >/dev/null
check "separate rows each move" test "$(notes)" = "机房 主机1 web 主机2 备份2 备份 "
before=$(sha1sum i.db)
for bad in 0 7 ' 1' 0x1 +1 1.0 ''; do
  "$K" move --db i.db "$bad" up 2>/dev/null; check "move refuses row '$bad'" test $? -ne 0
  "$K" delete --db i.db "$bad" 2>/dev/null; check "delete refuses row '$bad'" test $? -ne 0
done
"$K" move --db i.db 2 sideways 2>/dev/null; check "move needs up or down" test $? -ne 0
check "refused edits leave the database alone" test "$before" = "$(sha1sum i.db)"

# delete
"$K" delete --db i.db 2; check "delete succeeds" test $? -eq 0
check "only that row deleted" test "$(notes)" = "机房 web 主机2 备份2 备份 "

# the usual place: the user's configuration directory, created 0600
if [ ! -e "$(dirname "$K")/Remote.db" ]; then
  export XDG_CONFIG_HOME=$work/config
  "$K" add --note n --address a --user u --password p
  check "default database created" test -f "$XDG_CONFIG_HOME/korvan3389/Remote.db"
  check "readable by the user only" test "$(stat -c %a "$XDG_CONFIG_HOME/korvan3389/Remote.db")" = 600
  check "show finds it" contains "$("$K" show --json)" '"hostCount": "1"'
fi

finish korvanctl
