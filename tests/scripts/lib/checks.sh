# Sourced by the script tests: fail notes a failed check and lets the script go on to the next one; finish ends
# the script with 1 when any check failed (naming what failed), else prints what passed.
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {  # what the checks are, what passed
  if ((failures > 0)); then
    echo "$failures $1 check(s) failed" >&2
    exit 1
  fi
  echo "$2"
}
