#!/usr/bin/env bash
# Builds the web page's or the Windows program's folder again from this tree, for the tests that load it (ctest's
# fixtures web.build and windows.build run it before them): they never run over what an older tree made. What is
# up to date is not built again (a second or two; a changed source of the show, some seconds). A folder whose
# libraries were never built (the first build-web.sh or build-windows.sh takes minutes) is left alone: its tests
# report themselves skipped.
#
#   rebuild.sh build-web|build-windows FOLDER
set -euo pipefail
script=$(cd "$(dirname "$0")/../../../scripts" && pwd)/$1.sh
folder=$2
if [[ ! -d $folder/deps/lib ]]; then
  echo "no libraries built in $folder ($script makes them): skipped"
  exit 77
fi
exec "$script" "$folder"
