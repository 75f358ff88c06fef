#!/usr/bin/env bash
# Usage: desktop_files_each_generator.sh SOURCE_DIR
# Configures fresh build trees with Make and with Ninja and builds only the desktop files there.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for generator in "Unix Makefiles" Ninja; do
    tree=$work/${generator// /_}
    cmake -S "$source_dir" -B "$tree" -G "$generator" -DLUMBRA_TESTS=OFF >"$work/configure.log" \
        || { cat "$work/configure.log"; exit 1; }
    cmake --build "$tree" --target lumbra_desktop_files
    for size in 16 22 24 32 48 64 128 256; do
        png=$tree/desktop/icons/$size/lumbra.png
        [ -s "$png" ] || { echo "$generator: $png was not rendered"; exit 1; }
    done
    [ -s "$tree/desktop/Lumbra.1.gz" ] || { echo "$generator: the manual page was not packed"; exit 1; }
    echo "$generator: desktop files built"
done
