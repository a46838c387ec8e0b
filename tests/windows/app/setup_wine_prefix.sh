#!/bin/sh
# Prepares this build tree's Wine prefix for the window tests, once.
#   setup_wine_prefix.sh WINE_RUN [--serve]
# --serve: also start the prefix's Wine server and its system processes,
# which stay while programs keep coming (ctest's fixture does this).
set -eu
run=$1
prefix=${WINEPREFIX:-$(sed -n 's/^: "${WINEPREFIX:=\(.*\)}"$/\1/p' "$run")}
ready=$prefix/.korvan-window-tests

# The program that starts a Wine server lends the server and the system
# processes its output. Under ctest that is a test's pipe, and ctest then
# waits for that test until the server ends, after the last test: one of
# its two slots is lost for the whole run. Started here, they write nowhere.
serve() {
  if [ "${2:-}" = --serve ]; then
    WINEPREFIX=$prefix wineserver -p10 </dev/null >/dev/null 2>&1 || true
    "$run" wineboot -i </dev/null >/dev/null 2>&1
  fi
}
if [ -f "$ready" ]; then
  serve "$@"
  exit 0
fi

"$run" wineboot -i
# Wine's own faces have no Chinese glyphs: every face the program and the
# system dialogs ask for is taken from WenQuanYi Micro Hei.
for face in SimSun NSimSun "Microsoft YaHei" "Microsoft YaHei UI" SimHei "MS Shell Dlg" \
            "MS Shell Dlg 2" "宋体" "新宋体" "微软雅黑"; do
  "$run" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "WenQuanYi Micro Hei" /f
done
# Menus, captions and message boxes use Tahoma, which Wine carries itself;
# as on an English Windows, Chinese characters come through font linking.
for face in Tahoma "Microsoft Sans Serif" "Segoe UI"; do
  "$run" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
    /v "$face" /t REG_MULTI_SZ /d "wqy-microhei.ttc,WenQuanYi Micro Hei" /f
done
# No window manager on Xvfb: unmanaged windows need no handshake with one.
# A prefix for a real desktop (KORVAN_WINE_MANAGED=1) keeps its window manager.
if [ "${KORVAN_WINE_MANAGED:-0}" != 1 ]; then
  "$run" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
fi
# A test program that crashes ends with its backtrace on its error output
# instead of waiting, under Xvfb, for somebody to close Wine's crash dialog
# until ctest gives up on it. A prefix for a real desktop keeps the dialog.
if [ "${KORVAN_WINE_MANAGED:-0}" != 1 ]; then
  "$run" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
fi
# The registry reaches the prefix's files only when the server exits.
WINEPREFIX=$prefix wineserver -w
touch "$ready"
serve "$@"
