#!/usr/bin/env bash
# Writes the notices of one artefact from packaging/notices.list: the project's own licence, then each part the
# artefact carries or links, with its version, licence, copyright and the exact Debian source it came from, then
# the licence texts. For a library linked statically under the LGPL it says how to relink.
#
#   packaging/write-notices.sh [--format text|dep5] [--sources DIR] [--relink TEXT] [--title TEXT]
#                              --output FILE NAME:HOW...
#
# NAME is a part's Name in the list; HOW is "carried" (a font built into the program or drawn into the data),
# "static" (linked into the artefact) or "dynamic" (linked at run time from the system's own copy). The exact
# versions: of the Debian source packages (*.dsc) in DIR when --sources names one (what a static build was built
# from), else of the installed Debian packages (what a native build was built against). A version that does not
# start with the list's Version is an error: the list is out of date. --relink names the script that rebuilds
# the artefact from source. dep5 writes a Debian copyright file (machine-readable format 1.0).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list=$here/notices.list
format=text sources="" relink="" title="Skyward" output=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --format) format=$2; shift 2 ;;
    --sources) sources=$2; shift 2 ;;
    --relink) relink=$2; shift 2 ;;
    --title) title=$2; shift 2 ;;
    --output) output=$2; shift 2 ;;
    --*) echo "write-notices: unknown option $1" >&2; exit 64 ;;
    *) break ;;
  esac
done
[[ -n $output && $# -gt 0 && ($format == text || $format == dep5) ]] ||
  { sed -n '6,7p' "$0" | sed 's/^#   //' >&2; exit 64; }
fail() { echo "write-notices: $*" >&2; exit 1; }

field() {  # NAME KEY: the field of the part NAME, continuation lines joined
  awk -v name="$1" -v key="$2" '
    /^#/ { next }
    /^$/ { part = ""; next }
    /^Name: / { part = substr($0, 7) }
    part == name && index($0, key ": ") == 1 { value = substr($0, length(key) + 3); taking = 1; next }
    part == name && taking && /^ / { sub(/^ +/, ""); value = value " " $0; next }
    { taking = 0 }
    END { print value }' "$list"
}
wrap() { fold -s -w 100 | sed 's/ *$//'; }

exact_version() {  # NAME: the Debian source version the artefact's part came from
  local source package version="" dsc
  source=$(field "$1" Source)
  package=$(field "$1" Package)
  if [[ -n $sources ]]; then
    for dsc in "$sources/${source}"_*.dsc; do
      [[ -f $dsc ]] && version=$(sed -n 's/^Version: //p' "$dsc")
    done
  fi
  if [[ -z $version ]]; then
    version=$(dpkg-query -W -f='${source:Version}' "$package" 2>/dev/null) ||
      fail "$package is not installed, so the version of $1 is not known"
  fi
  local upstream=${version#*:}
  [[ -z $(field "$1" Version) || $upstream == "$(field "$1" Version)"* ]] ||
    fail "$1 is $version here, but packaging/notices.list says $(field "$1" Version): update the list"
  echo "$version"
}

parts=() hows=() texts=()
for argument in "$@"; do
  name=${argument%%:*} how=${argument#*:}
  [[ -n $(field "$name" Title) ]] || fail "no part $name in packaging/notices.list"
  [[ $how == carried || $how == static || $how == dynamic ]] || fail "$argument: carried, static or dynamic?"
  parts+=("$name") hows+=("$how")
  for text in $(field "$name" Texts); do
    [[ -f $here/licenses/$text ]] || fail "no licence text packaging/licenses/$text"
    [[ " ${texts[*]} " == *" $text "* ]] || texts+=("$text")
  done
done

source_line() {  # NAME VERSION
  local source encoded
  source=$(field "$1" Source)
  encoded=${2//:/%3A}
  echo "the Debian source package $source $2 (apt-get source $source=$2, or" \
    "https://snapshot.debian.org/package/$source/$encoded/)"
}
use_line() {  # NAME HOW VERSION
  case $2 in
    carried) echo "$(field "$1" Use)." | sed 's/^./\U&/' ;;
    static) echo "Linked into this build: $(field "$1" Use)." ;;
    dynamic) echo "Linked at run time from the system's own copy (Debian package $(field "$1" Package)," \
      "built against $3), which carries its own notices: $(field "$1" Use)." ;;
  esac
}
relink_line() {  # NAME HOW
  [[ $2 == static && $(field "$1" License) == *LGPL* ]] || return 0
  echo "It is linked statically under the LGPL: Skyward's own source and its build scripts build it from" \
    "that source package and link the program again${relink:+ ($relink)}, so anyone can change it and" \
    "link the changed version in its place."
}

text_notices() {
  echo "$title: licences and notices"
  echo
  echo "Skyward (its code, build files and scripts, and the pictures and music that its generator makes) is" \
    "Copyright 2026 the Skyward developers, under the MIT License (the text of which follows the parts)." \
    "It carries or links these parts, each under its own licence:" | wrap
  local i name version upstream
  for i in "${!parts[@]}"; do
    name=${parts[i]}
    version=$(exact_version "$name")
    upstream=$(field "$name" Version)
    echo
    echo "$(field "$name" Title)${upstream:+ $upstream}"
    {
      echo "  $(use_line "$name" "${hows[i]}" "$version")"
      echo "  Copyright: $(field "$name" Copyright)"
      echo "  Licence: $(field "$name" License); its text follows."
      echo "  Source: $(source_line "$name" "$version")."
      relink_line "$name" "${hows[i]}" | sed 's/^/  /'
    } | fold -s -w 98 | sed 's/ *$//; 2,$s/^\([^ ]\)/    \1/'
  done
  echo
  echo "==== MIT License (Skyward) ===="
  echo
  cat "$here/../LICENSE"
  for text in "${texts[@]}"; do
    echo
    echo "==== $text ===="
    echo
    cat "$here/licenses/$text"
  done
}

dep5_text() {  # FILE: a licence text as a DEP-5 paragraph body
  sed 's/^$/./; s/^/ /' "$1"
}
dep5_notices() {
  local i name version dynamic=""
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: skyward"
  echo "Upstream-Contact: Skyward developers <dev@skyward.invalid>"
  for i in "${!parts[@]}"; do
    [[ ${hows[i]} == dynamic ]] || continue
    version=$(exact_version "${parts[i]}")
    dynamic+="${dynamic:+; }$(field "${parts[i]}" Title) (Debian package $(field "${parts[i]}" Package), built"
    dynamic+=" against $version, $(field "${parts[i]}" License))"
  done
  if [[ -n $dynamic ]]; then
    echo "Comment: The program links at run time, each from its own Debian package with its own copyright" \
      "file: $dynamic." | fold -s -w 98 | sed 's/ *$//; 2,$s/^/ /'
  fi
  echo
  echo "Files: *"
  echo "Copyright: 2026 the Skyward developers"
  echo "License: Expat"
  for i in "${!parts[@]}"; do
    name=${parts[i]}
    [[ ${hows[i]} != dynamic ]] || continue
    version=$(exact_version "$name")
    echo
    # Skyward's own work is in the same files: the program, the data file.
    echo "Files: $(field "$name" Files)"
    printf 'Copyright: 2026 the Skyward developers\n %s\n' "$(field "$name" Copyright)" |
      fold -s -w 98 | sed 's/ *$//; 3,$s/^/ /'
    echo "License: Expat and $(field "$name" Texts | sed 's/ / and /g')"
    { echo "Comment: $(field "$name" Title): $(use_line "$name" "${hows[i]}" "$version")" \
        "Source: $(source_line "$name" "$version")."
      relink_line "$name" "${hows[i]}"; } | fold -s -w 98 | sed 's/ *$//; 2,$s/^/ /'
  done
  echo
  echo "License: Expat"
  dep5_text "$here/licenses/MIT"
  local used=()  # the texts of what the package carries itself
  for i in "${!parts[@]}"; do
    [[ ${hows[i]} != dynamic ]] || continue
    for text in $(field "${parts[i]}" Texts); do
      [[ " ${used[*]} " == *" $text "* ]] || used+=("$text")
    done
  done
  for text in "${used[@]}"; do
    [[ $text != MIT ]] || continue
    echo
    echo "License: $text"
    if [[ -f /usr/share/common-licenses/$text ]]; then
      echo " On Debian systems the full text of this licence is in /usr/share/common-licenses/$text."
    else
      dep5_text "$here/licenses/$text"
    fi
  done
}

mkdir -p "$(dirname "$output")"
if [[ $format == text ]]; then text_notices >"$output.part"; else dep5_notices >"$output.part"; fi
mv "$output.part" "$output"
