#!/usr/bin/env bash
# Real runs of the executable where the process's locale has no UTF-8 character types: none set
# at all (the C locale), and a Polish one the machine does not have. Each run is given the
# embedded database .../Kraków.fdb on its command line, presses "Otwórz" and must hold the file
# open instead of showing an error, then ends with "Koniec".
#   polish_path_without_utf8_locale.sh <Lumbra executable>
set -euo pipefail

exe=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ "${2:-}" != --display ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$here/$(basename "$0")" "$exe" --display
fi

export ASAN_OPTIONS=detect_leaks=0
unset QT_QPA_PLATFORM
source "$here/../../scripts/embedded-access"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" | tee -a "$work/failures" >&2
}

# The program from a folder of its own, so that its settings file is written there.
mkdir "$work/program"
cp "$exe" "$work/program/Lumbra"
# Made under an ASCII name, whatever isql makes of other names, then given the Polish one.
mkdir "$work/data"
LC_ALL=C.UTF-8 isql-fb -q -user SYSDBA >/dev/null <<EOF
CREATE DATABASE '$work/data/krakow.fdb' DEFAULT CHARACTER SET UTF8;
CREATE TABLE MIASTA (NAZWA VARCHAR(20));
COMMIT;
EOF
database=$work/data/Kraków.fdb
mv "$work/data/krakow.fdb" "$database"

# Whether process $1 holds the database file open.
holds_database() {
    local fd
    for fd in /proc/"$1"/fd/*; do
        if [ "$(readlink "$fd" 2>/dev/null)" = "$database" ]; then
            return 0
        fi
    done
    return 1
}

# Runs the program with the environment changes that follow (env's arguments), presses "Otwórz"
# and waits for the file to be opened or for an error box; "Koniec" ends the run.
run() {
    local name=$1
    shift
    env "$@" HOME="$work/home" "$work/program/Lumbra" "$database" &
    local pid=$! window error text=
    window=$(timeout 60 xdotool search --sync --name '^kw Tabra' | head -n 1)
    xdotool mousemove --window "$window" 301 78 click 1
    for _ in $(seq 1 300); do
        if holds_database "$pid"; then
            break
        fi
        if error=$(xdotool search --onlyvisible --name '^Lumbra$' | head -n 1) && [ -n "$error" ]; then
            xdotool windowfocus --sync "$error"
            xdotool key ctrl+c
            sleep 0.5
            text=$(xclip -o -selection clipboard -t UTF8_STRING || true)
            xdotool key Return
            break
        fi
        sleep 0.2
    done
    if holds_database "$pid"; then
        echo "$name: the database is open"
    else
        fail "$name: the database was not opened${text:+: $text}"
    fi
    xdotool mousemove --window "$window" 437 34 click 1
    wait "$pid" || fail "$name: exit code $?"
}

if locale -a | grep -qix 'pl_PL\.utf-\?8'; then
    echo "note: pl_PL.UTF-8 is installed here, so the second run has a UTF-8 locale of its own"
fi
run "the C locale" -u LC_ALL -u LC_CTYPE -u LANG -u LANGUAGE
run "a Polish locale the machine lacks" -u LC_ALL -u LC_CTYPE -u LANGUAGE LANG=pl_PL.UTF-8

if [ -s "$work/failures" ]; then
    exit 1
fi
echo "a Polish path without a UTF-8 locale: all runs passed"
