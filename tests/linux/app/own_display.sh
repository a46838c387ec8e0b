# Sourced by the scripts that run a Qt program on an Xvfb display of its
# own: start_own_display OUT_DIR empties OUT_DIR, makes its home and
# runtime folder, starts Xvfb on a free display number (its process id in
# $xvfb, for the caller's clean-up) and exports DISPLAY, HOME,
# XDG_CONFIG_HOME, XDG_RUNTIME_DIR and QT_QPA_PLATFORM=xcb for it. Its own
# home, runtime folder and display: a copy a developer runs on their own
# desktop is then not the one under test. Exits with 1 when Xvfb does not
# start.
start_own_display() {
    rm -rf "$1"
    mkdir -p "$1/home" "$1/runtime"
    chmod 700 "$1/runtime"
    # Xvfb picks a free display number and writes it to the file.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$1/display" 2>"$1/xvfb.log" &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
    [ -s "$1/display" ] || { echo "Xvfb did not start"; exit 1; }
    DISPLAY=":$(cat "$1/display")"
    HOME="$1/home"
    XDG_CONFIG_HOME="$1/home/.config"
    XDG_RUNTIME_DIR="$1/runtime"
    QT_QPA_PLATFORM=xcb
    export DISPLAY HOME XDG_CONFIG_HOME XDG_RUNTIME_DIR QT_QPA_PLATFORM
}
