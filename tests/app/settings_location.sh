#!/usr/bin/env bash
# Real runs of the executable, each from a copy in a folder of its own: where the settings file
# is read from (seen in the main window's restored position) and written to at "Koniec".
#   settings_location.sh <Lumbra executable>
set -euo pipefail

exe=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ "${2:-}" != --display ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$here/$(basename "$0")" "$exe" --display
fi

export ASAN_OPTIONS=detect_leaks=0
unset QT_QPA_PLATFORM XDG_CONFIG_HOME
work=$(mktemp -d)
mounts=()
cleanup() {
    for m in "${mounts[@]}"; do umount "$m"; done
    rm -rf "$work"
}
trap cleanup EXIT
# Failures are counted in a file: some checks run in a subshell.
fail() {
    echo "FAILED: $*" | tee -a "$work/failures" >&2
}

# A copy of the executable in $1; "read-only" makes the folder one the program cannot write to:
# a read-only bind mount as root (whom permission bits do not stop), no write bits otherwise.
install_at() {
    mkdir -p "$1"
    cp "$exe" "$1/Lumbra"
    if [ "${2:-}" = read-only ]; then
        if [ "$(id -u)" -eq 0 ]; then
            mount --bind "$1" "$1"
            mounts+=("$1")
            mount -o remount,bind,ro "$1"
        else
            chmod a-w "$1"
        fi
    fi
}

# A settings file that puts the main window at x,y.
seed() {
    mkdir -p "$(dirname "$1")"
    printf '[MAIN]\r\nNormPos=%s,%s,%s,%s\r\n\r\n' "$2" "$3" $(($2 + 480)) $(($3 + 187)) >"$1"
}

# Runs the copy in $1 with the environment that follows, prints where the main window showed,
# and ends the program with "Koniec".
run() {
    local dir=$1
    shift
    env "$@" "$dir/Lumbra" &
    local pid=$! window position
    window=$(timeout 60 xdotool search --sync --name '^kw Tabra' | head -n 1)
    position=$(xdotool getwindowgeometry "$window" | sed -n 's/ *Position: \([0-9]*,[0-9]*\).*/\1/p')
    xdotool mousemove --window "$window" 437 34 click 1
    wait "$pid" || fail "exit code $? in $dir"
    echo "$position"
}

expect() {
    if [ "$2" != "$3" ]; then fail "$1: got '$2', expected '$3'"; fi
}

# Portable: beside a writable executable, whatever the user's folder holds.
home=$work/home1
seed "$home/.config/Lumbra/Lumbra.INI" 123 45
install_at "$work/portable"
run "$work/portable" HOME="$home" >/dev/null
[ -f "$work/portable/Lumbra.INI" ] || fail "no Lumbra.INI beside a writable executable"
expect "the user's file after a portable run" "$(cat "$home/.config/Lumbra/Lumbra.INI")" \
    "$(seed /dev/stdout 123 45)"

# Installed: the executable's folder cannot be written, so $XDG_CONFIG_HOME/Lumbra is read and
# written.
home=$work/home2
seed "$work/xdg/Lumbra/Lumbra.INI" 123 45
install_at "$work/installed" read-only
expect "position from \$XDG_CONFIG_HOME" "$(run "$work/installed" HOME="$home" \
    XDG_CONFIG_HOME="$work/xdg")" "123,45"
grep -q "FormVersion=0" "$work/xdg/Lumbra/Lumbra.INI" || fail "\$XDG_CONFIG_HOME file not written"
[ ! -e "$home/.config/Lumbra/Lumbra.INI" ] || fail "~/.config used although \$XDG_CONFIG_HOME is set"

# Installed, without $XDG_CONFIG_HOME: ~/.config/Lumbra.
run "$work/installed" HOME="$home" >/dev/null
grep -q "FormVersion=0" "$home/.config/Lumbra/Lumbra.INI" || fail "~/.config/Lumbra not written"

# A portable file wins over the user's, also in a folder that cannot be written.
mkdir -p "$work/carried"
seed "$work/carried/Lumbra.INI" 150 60
install_at "$work/carried" read-only
users=$(cat "$work/xdg/Lumbra/Lumbra.INI")
expect "position from the portable file" "$(run "$work/carried" HOME="$home" \
    XDG_CONFIG_HOME="$work/xdg")" "150,60"
expect "the user's file after a run with a portable file" "$(cat "$work/xdg/Lumbra/Lumbra.INI")" \
    "$users"

if [ -s "$work/failures" ]; then
    exit 1
fi
echo "settings location: all cases passed"
