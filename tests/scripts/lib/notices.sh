# Sourced by the script tests that check an artefact's notices against packaging/notices.list.
notices_list=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../packaging" && pwd)/notices.list
# part_title LIBRARY: the Title of the part whose Libraries name the library file (empty when none does).
part_title() {
  awk -v library="$1" '
    /^#/ { next }
    /^$/ { title = ""; found = 0; next }
    /^Title: / { title = substr($0, 8) }
    /^Libraries: / { for (i = 2; i <= NF; i++) if ($i == library) found = 1 }
    found && title != "" { print title; exit }' "$notices_list"
}
