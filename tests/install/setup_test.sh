#!/usr/bin/env bash
# With every dependency present, the set-up finds all of them itself: it prints nothing and
# never calls apt-get or sudo (both replaced here by stubs that only log their calls).  A list
# naming something that is not there asks apt-get for exactly that package.
set -euo pipefail
source_dir=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\n' "$tool" "$tmp" > "$tmp/$tool"
  chmod +x "$tmp/$tool"
done
export PATH="$tmp:$PATH"
out=$("$source_dir/scripts/setup.sh" "$source_dir/packages.txt" 2>&1)
[[ -z "$out" && ! -e "$tmp/calls" ]] || { echo "set-up did something: $out"; cat "$tmp/calls" 2>/dev/null; exit 1; }

printf 'cmake cmd:cmake\nzuvo-missing-dev header:zuvo_no_such_header.h\n' > "$tmp/list.txt"
"$source_dir/scripts/setup.sh" "$tmp/list.txt" > "$tmp/out" 2>&1
grep -q "installing zuvo-missing-dev$" "$tmp/out" || { cat "$tmp/out"; exit 1; }
grep -q "install .*zuvo-missing-dev$" "$tmp/calls" || { echo "apt-get was not asked"; exit 1; }
! grep -q " cmake" "$tmp/calls" || { echo "apt-get was asked for a present package"; exit 1; }
