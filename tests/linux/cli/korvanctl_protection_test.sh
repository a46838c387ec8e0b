#!/usr/bin/env bash
# korvanctl on a protected Remote.db: the password only from a terminal or a
# descriptor, one-line refusals with exit status 1, the file never changed
# by a refusal.
. "$(dirname "$0")/checks.sh"

"$K" add --db r.db --note 机房甲 --address 127.0.0.7 --user operator7 --password 'Tr0ub4dor&3'
"$K" add --db r.db --note 备份 --address 127.0.0.8 --user 管理员 --password 口令xyz
check "show says an old file is not protected" contains "$("$K" show --db r.db)" "protected:        no"

out=$("$K" protect --db r.db --unlock-fd 3 3<<<"马 horse" 2>&1); rc=$?
check "protect from a descriptor" test $rc -eq 0
check "protect warns that a forgotten password is lost" contains "$out" "cannot be recovered"
check "the file is no longer hex" test -n "$(tr -d '0-9A-F,' < r.db)"
for secret in 机房甲 127.0.0.7 operator7 'Tr0ub4dor&3' 口令xyz; do
  gbk=$(printf '%s' "$secret" | iconv -f UTF-8 -t GBK)
  check "no '$secret' in the file's bytes" test "$(grep -caF -- "$gbk" r.db)" -eq 0
done
check "strings finds no address" lacks "$(strings r.db)" 127.0.0
check "decode, the legacy cipher, finds no document" bash -c '! "$0" decode r.db >/dev/null 2>&1' "$K"
out=$("$K" show --db r.db --json --passwords --unlock-fd 3 3<<<"马 horse"); rc=$?
check "show with the password" test $rc -eq 0
check "shows the password" contains "$out" '"password": "Tr0ub4dor&3"'
check "and says it is protected" contains "$out" '"protected": true'

# refusals: one line on standard error, status 1, the file as it was
before=$(sha1sum r.db)
refused() {  # refused DESCRIPTION EXPECTED-TEXT COMMAND...
  local what=$1 expected=$2; shift 2
  local err rc
  err=$("$@" 2>&1 >/dev/null); rc=$?
  check "$what: status 1" test $rc -eq 1
  check "$what: one line" test "$(wc -l <<<"$err")" -eq 1
  check "$what: says why" contains "$err" "$expected"
  check "$what: file unchanged" test "$before" = "$(sha1sum r.db)"
}
refused "no terminal, no descriptor" "--unlock-fd" "$K" show --db r.db </dev/null
refused "wrong password" "wrong password" "$K" show --db r.db --unlock-fd 3 3<<<"horse"
refused "empty descriptor" "holds no line" "$K" show --db r.db --unlock-fd 3 3</dev/null
refused "wrong password for a change" "wrong password" \
  "$K" add --db r.db --note n --address 127.0.0.9 --user u --password p --unlock-fd 3 3<<<"x"
refused "wrong password for unprotect" "wrong password" "$K" unprotect --db r.db --unlock-fd 3 3<<<"x"
refused "protect twice" "protected already" "$K" protect --db r.db --unlock-fd 3 3<<<"马 horse"
refused "passwd with an empty new one" "empty" \
  bash -c 'echo "" | "$0" passwd --db r.db --unlock-fd 3 3<<<"马 horse"' "$K"
refused "passwd with a long new one" "30 bytes" \
  bash -c 'echo "一二三四五六七八九十一二三四五六" | "$0" passwd --db r.db --unlock-fd 3 3<<<"马 horse"' "$K"
printf 'ab' > cut.db; head -c 60 r.db >> cut.db
# One byte near the end flipped: setting it to a fixed value would leave the
# file as it was whenever the byte already held that value.
cp r.db changed.db
python3 -c 'import sys; b = bytearray(open(sys.argv[1], "rb").read()); b[-3] ^= 0xFF
open(sys.argv[1], "wb").write(b)' changed.db
before=$(sha1sum r.db)
refused "a changed byte" "damaged or was changed" "$K" show --db changed.db --unlock-fd 3 3<<<"马 horse"
check "the changed file is kept" test "$(sha1sum < changed.db)" != "$(sha1sum < r.db)"
check "and no copy is made" test ! -e changed.db.bad

# a change keeps the protection; passwd takes the new one from standard input
"$K" set --db r.db desktopWidth 1280 --unlock-fd 3 3<<<"马 horse"
check "a change through a descriptor" contains "$("$K" show --db r.db --unlock-fd 3 3<<<"马 horse")" "1280"
check "and the file stays protected" test -n "$(tr -d '0-9A-F,' < r.db)"
echo "new 密码" | "$K" passwd --db r.db --unlock-fd 3 3<<<"马 horse" 2>/dev/null
check "passwd" test $? -eq 0
"$K" show --db r.db --unlock-fd 3 3<<<"马 horse" >/dev/null 2>&1
check "the old password no longer opens it" test $? -eq 1
check "the new one does" contains "$("$K" show --db r.db --unlock-fd 3 3<<<"new 密码")" "127.0.0.8"

# on a terminal the password is asked without echo
if command -v script >/dev/null; then
  out=$( { sleep 1; printf 'new 密码\n'; sleep 2; } | script -qec "\"$K\" show --db r.db" /dev/null 2>&1)
  check "the terminal is asked" contains "$out" "password of Remote.db:"
  check "what is typed is not shown" lacks "$out" "new 密码"
  check "and opens the file" contains "$out" "127.0.0.8"
fi

"$K" unprotect --db r.db --unlock-fd 3 3<<<"new 密码" 2>/dev/null
check "unprotect" test $? -eq 0
check "writes the old format again" test -z "$(tr -d '0-9A-F,' < r.db)"
check "which opens without a password" contains "$("$K" show --db r.db </dev/null)" "127.0.0.8"
finish "protection"
