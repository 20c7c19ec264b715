#!/usr/bin/env bash
# Arguments: the build folder, the client program's source, the C compiler.
# Installs into a temporary prefix; the client, built from the installed headers and libraries
# through pkg-config alone, makes a movie with libzuvomake, and the installed player plays it.
set -euo pipefail
build=$1
client=$2
cc=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" > "$tmp/install.log"
libdir=$(find "$prefix" -name zuvomake.pc -printf '%h\n' | head -n 1)
[[ -n "$libdir" ]] || { echo "no zuvomake.pc installed"; exit 1; }
export PKG_CONFIG_PATH="$libdir"
for lib in zuvomake olmutil; do
  soname=$(readelf -d "$libdir/../lib$lib.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  [[ "$soname" == "lib$lib.so.1" ]] || { echo "lib$lib.so has soname '$soname'"; exit 1; }
done
# Strict C, and nothing from the source tree on the include path.
"$cc" -std=c11 -Wall -Wextra -Werror -pedantic $(pkg-config --cflags zuvomake olmutil) \
  "$client" -o "$tmp/client" $(pkg-config --libs zuvomake olmutil)
LD_LIBRARY_PATH="$libdir/.." "$tmp/client" "$tmp/movie.zuv"
out=$("$prefix/bin/zuvoplay" "$tmp/movie.zuv")
echo "$out"
[[ "$out" == "played 64x48, 12 of 12 frames"* ]] || { echo "the installed player did not play the movie"; exit 1; }
