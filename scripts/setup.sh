#!/usr/bin/env bash
# Installs the Debian packages of the given lists whose files the build cannot find.
# A list line is "package [probe]"; the probe says how to find what the package gives:
#   pkg:NAME     pkg-config knows module NAME
#   header:FILE  the C compiler finds <FILE>
#   cmd:NAME     the command NAME is on the PATH
#   py:MODULE    /usr/bin/python3 imports MODULE
#   file:PATH    PATH exists
# A line without a probe is looked up in the package database.  With everything found this
# does nothing and needs no apt.
set -euo pipefail
cd "$(dirname "$0")/.."
cc=${CC:-cc}

found() {
  local package=$1 probe=$2
  case "$probe" in
    pkg:*) command -v pkg-config > /dev/null && pkg-config --exists "${probe#pkg:}" ;;
    header:*) command -v "$cc" > /dev/null &&
                printf '#include <%s>\n' "${probe#header:}" | "$cc" -E -x c - > /dev/null 2>&1 ;;
    cmd:*) command -v "${probe#cmd:}" > /dev/null ;;
    py:*) [[ -x /usr/bin/python3 ]] && /usr/bin/python3 -c "import ${probe#py:}" 2> /dev/null ;;
    file:*) [[ -e "${probe#file:}" ]] ;;
    "") dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed" ;;
    *) echo "setup: unknown probe '$probe' for $package" >&2; return 1 ;;
  esac
}

want=()
for list in "$@"; do
  while read -r package probe _; do
    [[ -z "$package" || "$package" == \#* ]] && continue
    [[ "$probe" == \#* ]] && probe=
    found "$package" "$probe" || want+=("$package")
  done < "$list"
done
((${#want[@]})) || exit 0

echo "setup: installing ${want[*]}"
if ! command -v apt-get > /dev/null; then
  echo "setup: apt-get is not here; install these packages (or what they provide) yourself: ${want[*]}" >&2
  exit 1
fi
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${want[@]}" > /dev/null
