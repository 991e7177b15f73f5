#!/usr/bin/env bash
# The layers of src/: no folder includes a header of another folder that, directly or through others, includes
# one of its own (#include "folder/..." lines), and only the window host's files include SDL. The arguments
# that ctest passes to every script (the binary, the data folder) are not needed.
set -euo pipefail
src=$(cd "$(dirname "$0")/../../src" && pwd)
failures=0

# One "from to" pair per folder that includes another; tsort names the folders of a loop when there is one.
edges=$(cd "$src" && grep -rHE '^#include "[a-z_]+/' --include='*.h' --include='*.cpp' . |
  sed -E 's|^\./([a-z_]+)/[^:]*:#include "([a-z_]+)/.*|\1 \2|' | awk '$1 != $2' | sort -u)
echo "folder includes:"
echo "$edges" | sed 's/^/  /'
if ! loop=$(echo "$edges" | tsort 2>&1 >/dev/null) || [[ -n "$loop" ]]; then
  echo "FAIL: the folders include each other in a loop:" >&2
  echo "$loop" >&2
  failures=$((failures + 1))
fi

# SDL belongs to the window host alone.
allowed='^host/(window_host\.cpp|sdl_keys\.(h|cpp)|sdl_sound\.(h|cpp))$'
while read -r file; do
  [[ -z "$file" || "$file" =~ $allowed ]] && continue
  echo "FAIL: $file includes SDL; only the window host's files may" >&2
  failures=$((failures + 1))
done < <(cd "$src" && grep -rlE '^#include [<"]SDL' --include='*.h' --include='*.cpp' . | sed 's|^\./||')

exit $((failures > 0))
