#!/usr/bin/env bash
# Starts the real executable where the client library cannot be loaded, reads the error box it
# shows (through the clipboard: Ctrl+C in a message box copies its text), presses Enter and
# checks that the program ends with exit code 1 without showing its main window.
#   startup_without_client_library.sh <Lumbra executable>
set -euo pipefail

exe=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

case "${2:-}" in
"")
    # A private mount namespace hides the library from this run alone.
    if [ "$(id -u)" -eq 0 ]; then
        exec unshare --mount bash "$here/$(basename "$0")" "$exe" --hidden
    fi
    exec unshare --mount --map-root-user bash "$here/$(basename "$0")" "$exe" --hidden
    ;;
--hidden)
    library=$(readlink -f "$(ldconfig -p | awk '/libfbclient\.so\.2 / {print $NF; exit}')")
    empty=$(mktemp)
    mount --bind "$empty" "$library"
    exec xvfb-run -a bash "$here/$(basename "$0")" "$exe" --display
    ;;
--display)
    export ASAN_OPTIONS=detect_leaks=0
    unset QT_QPA_PLATFORM
    "$exe" &
    pid=$!
    window=$(timeout 60 xdotool search --sync --name '^Application Error$' | head -n 1)
    xdotool windowfocus --sync "$window"
    if xdotool search --name '^kw Tabra' >/dev/null; then
        echo "the main window was shown" >&2
        exit 1
    fi
    xdotool key ctrl+c
    sleep 0.5
    text=$(xclip -o -selection clipboard -t UTF8_STRING)
    xdotool key Return
    code=0
    wait "$pid" || code=$?
    echo "$text"
    expected="InterBase library libfbclient.so.2 not found in the path. Please install InterBase to use this functionality."
    if ! grep -qF "$expected" <<<"$text"; then
        echo "the error box did not show: $expected" >&2
        exit 1
    fi
    if [ "$code" -ne 1 ]; then
        echo "exit code $code, expected 1" >&2
        exit 1
    fi
    echo "exit code 1"
    ;;
esac
