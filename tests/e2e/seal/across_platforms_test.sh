#!/bin/sh
# One protected Remote.db, two builds: a file protected by the Linux
# korvanctl opens with its password in the Windows korvanctl under Wine, and
# one protected under Wine opens natively. A wrong password is refused on
# the other side too, and no side changes a byte of a file it only reads.
#   across_platforms_test.sh KORVANCTL WINDOWS_BUILD_TREE
# Exit status 77: the Windows tree has not been built.
set -eu
korvanctl=$1 tree=$2
wine="$tree/wine-run" winctl="$tree/bin/korvanctl.exe"
if [ ! -x "$wine" ] || [ ! -f "$winctl" ]; then
  echo "SKIPPED: no Windows build with korvanctl.exe in $tree"
  exit 77
fi

scratch=$(mktemp -d)
# Neither program may fall back on a Remote.db of the developer's.
export HOME="$scratch/home"
mkdir -p "$HOME"
# A Wine prefix of its own: one made by the build tree's wrapper under this
# temporary HOME would keep its shell folders pointing into it once it is
# gone, and the Windows tests' file dialogs would then wait for ever.
export WINEPREFIX="$scratch/wine"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
# Wine sees the Unix root as drive Z:.
win() { printf 'Z:%s' "$1"; }

# GBK outside ASCII, so both sides must convert the typed UTF-8 alike.
password='跨平台 口令9'

fail() { echo "FAILED: $*"; exit 1; }

# protected FILE: the file is an envelope and shows no host text.
protected() {
  [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = 894b564e ] || fail "$1 is not protected"
  if grep -a -q -e "$2" "$1"; then fail "$1 shows $2"; fi
}

# opens SIDE FILE NOTE HOSTPW: the other side shows the host and its
# password with the right password, and refuses a wrong one with status 1;
# the file is the same afterwards.
opens() {
  side=$1 file=$2 note=$3 hostpw=$4
  before=$(sha256sum <"$file")
  if [ "$side" = wine ]; then
    printf '%s\n' "$password" | "$wine" "$winctl" show --db "$(win "$file")" --passwords \
      --unlock-fd 0 >"$scratch/out" 2>"$scratch/err" || fail "wine show: $(cat "$scratch/err")"
    status=0
    printf 'wrong\n' | "$wine" "$winctl" show --db "$(win "$file")" --unlock-fd 0 \
      >/dev/null 2>"$scratch/err" || status=$?
  else
    printf '%s\n' "$password" | "$korvanctl" show --db "$file" --passwords --unlock-fd 0 \
      >"$scratch/out" 2>"$scratch/err" || fail "native show: $(cat "$scratch/err")"
    status=0
    printf 'wrong\n' | "$korvanctl" show --db "$file" --unlock-fd 0 \
      >/dev/null 2>"$scratch/err" || status=$?
  fi
  grep -q -e "$note" "$scratch/out" || fail "$side does not show $note: $(cat "$scratch/out")"
  grep -q -e "$hostpw" "$scratch/out" || fail "$side does not show the host's password"
  [ "$status" -eq 1 ] || fail "$side took a wrong password (status $status)"
  [ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "$side's refusal is not one line"
  [ "$(sha256sum <"$file")" = "$before" ] || fail "$side changed $file"
}

# Protected on Linux, opened under Wine.
printf 'linux-pw\n' | "$korvanctl" add --db "$scratch/linux.db" --note linux-host \
  --address 127.0.0.1 --user alice --password-stdin >/dev/null
printf '%s\n' "$password" | "$korvanctl" protect --db "$scratch/linux.db" --unlock-fd 0 2>/dev/null
protected "$scratch/linux.db" linux-host
opens wine "$scratch/linux.db" linux-host linux-pw
echo "protected on Linux, opened under Wine"

# Protected under Wine, opened on Linux.
printf 'wine-pw\n' | "$wine" "$winctl" add --db "$(win "$scratch/wine.db")" --note wine-host \
  --address 127.0.0.2 --user bob --password-stdin >/dev/null
printf '%s\n' "$password" | "$wine" "$winctl" protect --db "$(win "$scratch/wine.db")" \
  --unlock-fd 0 2>/dev/null
protected "$scratch/wine.db" wine-host
opens native "$scratch/wine.db" wine-host wine-pw
echo "protected under Wine, opened on Linux"
