#!/bin/sh
# Runs the key vault's test program in the kind of desktop session named by
# the first argument, inside a home and runtime folder of its own so that
# neither the developer's keyring nor their session bus is ever touched:
#   keyring  a private session bus with gnome-keyring's Secret Service,
#            its login keyring created and unlocked with an empty password
#   nobus    no session bus at all (an X display is set, so a library that
#            would start a bus through X11 on its own is caught)
#   noservice  a private session bus that can start no services
set -eu
mode=$1
program=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/home" "$scratch/run"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

case $mode in
keyring)
  # The unlock prompt would need a display; with a keyring unlocked from
  # standard input, gnome-keyring never asks.
  unset DISPLAY WAYLAND_DISPLAY
  exec dbus-run-session -- sh -c '
    echo | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
    exec "$0" --gtest_filter="KeyringVault.*"' "$program"
  ;;
nobus)
  DISPLAY=:0 exec "$program" --gtest_filter='NoVault.*'
  ;;
noservice)
  unset DISPLAY WAYLAND_DISPLAY
  cat > "$scratch/bus.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  exec dbus-run-session --config-file="$scratch/bus.conf" -- "$program" --gtest_filter='NoVault.*'
  ;;
*)
  echo "run_sessions.sh: unknown mode $mode" >&2
  exit 2
  ;;
esac
