#!/usr/bin/env bash
# Arguments: the build folder, this folder, the C compiler (gcc: its -aux-info lists what the
# headers declare).
# Installs into a temporary prefix; programs built from the installed headers and libraries
# through pkg-config alone call every declared function, make a movie (the installed example)
# and open it, and the installed player plays it.
set -euo pipefail
build=$1
here=$2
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
include=$(pkg-config --variable=includedir zuvomake)
# Strict C, and nothing from the source tree on the include path.
build_c() {  # output, sources...
  local out=$1
  shift
  "$cc" -std=c11 -Wall -Wextra -Werror -pedantic $(pkg-config --cflags zuvomake olmutil) "$@" -o "$out" \
    $(pkg-config --libs zuvomake olmutil)
}
# Every function the installed headers declare is called and so must link.
for h in "$include"/*.h; do echo "#include <$(basename "$h")>"; done > "$tmp/all.c"
"$cc" -std=c11 -fsyntax-only -aux-info "$tmp/declared.txt" -I"$include" "$tmp/all.c"
/usr/bin/python3 "$here/call_every_function.py" "$tmp/declared.txt" "$include" "$tmp/calls.c"
build_c "$tmp/calls" "$tmp/calls.c"
LD_LIBRARY_PATH="$libdir/.." "$tmp/calls"
example="$prefix/share/doc/zuvo/examples/make_movie.c"
[[ -f "$example" ]] || { echo "no example program installed"; exit 1; }
build_c "$tmp/make_movie" "$example"
build_c "$tmp/client" "$here/install_client.c"
LD_LIBRARY_PATH="$libdir/.." "$tmp/make_movie" "$tmp/movie.zuv"
LD_LIBRARY_PATH="$libdir/.." "$tmp/client" "$tmp/movie.zuv" 30
out=$("$prefix/bin/zuvoplay" "$tmp/movie.zuv")
echo "$out"
[[ "$out" == "played 160x120, 30 of 30 frames"* ]] || { echo "the installed player did not play the movie"; exit 1; }
