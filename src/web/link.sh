#!/usr/bin/env bash
# Runs the link of the web program: with the JavaScript modules that emcc's helpers need when the node on PATH
# is not Debian's own, and without Asyncify's warning for each library function of its remove list that the
# program does not link.
set -o pipefail
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
"$@" 2> >(grep -v "removelist contained a non-existing function name" >&2)
