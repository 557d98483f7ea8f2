#!/usr/bin/env bash
# Puts Quillmere in the application menu of the current user: copies the
# desktop entry and the icons of this folder into ${XDG_DATA_HOME:-~/.local/share},
# with the entry's Exec pointing at the program beside this script. Run it
# again after moving the folder.
#   --remove   takes the entry and the icons out again
set -euo pipefail
id=org.quillmere.quillmere
here=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd -P)
data=${XDG_DATA_HOME:-$HOME/.local/share}
entry=$data/applications/$id.desktop
program=$here/quillmere

# Menus notice new entries and icons without this; it only makes them
# notice sooner where the tools are installed.
refresh() {
  if command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$data/applications" 2>/dev/null || true
  fi
  touch "$data/icons/hicolor" 2>/dev/null || true
}

if [ "${1:-}" = --remove ]; then
  rm -f "$entry" "$data"/icons/hicolor/*/apps/"$id".png
  refresh
  echo "Removed $entry and its icons"
  exit 0
fi
if [ $# -ne 0 ]; then
  echo "usage: $0 [--remove]" >&2
  exit 2
fi
if [ ! -x "$program" ]; then
  echo "$0: no program at $program" >&2
  exit 1
fi
case $program in
  *$'\n'* | *$'\r'*)
    echo "$0: the folder's path holds a line break, which a desktop entry cannot name" >&2
    exit 1
    ;;
esac

# Exec is the path in double quotes: inside them a backslash escapes " ` $
# and \ itself; the entry's string escape then doubles every backslash, and
# field codes make % into %%.
quoted=${program//\\/\\\\}
quoted=${quoted//\"/\\\"}
quoted=${quoted//\`/\\\`}
quoted=${quoted//\$/\\\$}
quoted=${quoted//\\/\\\\}
quoted=${quoted//%/%%}

mkdir -p "$data/applications"
tmp=$(mktemp "$entry.XXXXXX")
while IFS= read -r line; do
  case $line in
    Exec=*) printf 'Exec="%s"\n' "$quoted" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$here/share/applications/$id.desktop" >"$tmp"
chmod 644 "$tmp"
mv "$tmp" "$entry"

for icon in "$here"/share/icons/hicolor/*/apps/"$id".png; do
  size=$(basename "$(dirname "$(dirname "$icon")")")
  mkdir -p "$data/icons/hicolor/$size/apps"
  cp "$icon" "$data/icons/hicolor/$size/apps/"
done
refresh
echo "Added $entry (Exec: $program) and its icons"
