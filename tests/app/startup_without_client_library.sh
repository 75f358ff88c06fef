#!/usr/bin/env bash
# Starts the real executable where the client library cannot be loaded, reads the error box it
# shows (Ctrl+C in a message box copies its text), presses Enter and checks that the program
# ends with exit code 1 without showing its main window.
#   startup_without_client_library.sh <Lumbra executable>
set -euo pipefail

exe=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ "${2:-}" != --display ]; then
    # A file of the library's name that is no library, first in the loader's path, stands in
    # for a machine without the client library.
    fake=$(mktemp -d)
    trap 'rm -rf "$fake"' EXIT
    echo "not a library" >"$fake/libfbclient.so.2"
    LD_LIBRARY_PATH=$fake xvfb-run -a bash "$here/$(basename "$0")" "$exe" --display
    exit
fi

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
