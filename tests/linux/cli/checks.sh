# What korvanctl's script tests share; sourced with korvanctl's path as $1.
# Each test runs in a folder of its own that goes when it ends, counts its
# failed checks and ends with finish.
set -u
K=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if ! "$@"; then echo "FAIL: $what"; failures=$((failures + 1)); fi
}
contains() { grep -qF -- "$2" <<<"$1"; }
lacks() { ! contains "$@"; }
finish() {  # finish WHAT
  if [ "$failures" -ne 0 ]; then echo "$failures checks failed"; exit 1; fi
  echo "all $1 checks passed"
}
