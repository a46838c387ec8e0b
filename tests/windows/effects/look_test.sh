#!/bin/sh
# Starts the real Korvan3389.exe under Wine twice, with the default look and
# with the classic one ("经典"), photographs both, checks that the first
# wears the carried skin and the second none of it, and that the banner
# ripples under the pointer in both.
#   look_test.sh WINE_RUN KORVAN_EXE LOOK_DRIVER SMOKE_DRIVER OUT_DIR
set -eu
run=$1 exe=$2 driver=$3 smoke=$4 out=$5
rm -rf "$out"
for look in skinned classic; do
  mkdir -p "$out/$look"
  cp "$exe" "$out/$look/Korvan3389.exe"
  dir="Z:$(echo "$out/$look" | tr / '\\')"
  if [ "$look" = classic ]; then
    "$run" "$driver" prepare "$dir" classic
  else
    "$run" "$driver" prepare "$dir"
  fi
  "$run" "$out/$look/Korvan3389.exe" &
  program=$!
  "$run" "$smoke" wait
  sleep 1
  "$run" "$driver" shot "$dir\\window.pixels" "$look"
  import -window root "$out/$look.png"
  echo "screenshot: $out/$look.png"
  "$run" "$driver" ripple
  "$run" "$smoke" kill
  wait "$program" 2>/dev/null || true
done
"$run" "$driver" differ "Z:$(echo "$out/skinned/window.pixels" | tr / '\\')" \
                        "Z:$(echo "$out/classic/window.pixels" | tr / '\\')"
