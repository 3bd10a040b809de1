#!/usr/bin/env bash
# Every long option that a program's --help lists has its entry under OPTIONS in the program's
# manual page, so that no option reaches users without its description.
#
#   help_documented_test.sh PROGRAM MAN_PAGE
set -euo pipefail
program=$1 page=$2

. "$(dirname "$0")/check.sh"
require_tools man

"$program" --help >"$work/help" || fail "$program --help failed"
sed -n '/^Long options:$/,$p' "$work/help" | sed -nE 's/^  --([a-z][a-z0-9-]*).*/\1/p' >"$work/names"
[[ -s $work/names ]] || fail "$program --help lists no long options"

LC_ALL=C MANWIDTH=80 man --nh --nj -l "$page" >"$work/page" 2>/dev/null || fail "man -l $page failed"
# The OPTIONS section: from its heading to the next heading.
awk '$0 == "OPTIONS" { inside = 1; next } inside && /^[A-Z]/ { exit } inside { print }' "$work/page" >"$work/options"
while read -r name; do
  grep -qE -- "^       --$name([=[ ]|\$)" "$work/options" ||
    fail "$(basename "$page") has no entry --$name under OPTIONS, which $(basename "$program") --help lists"
done <"$work/names"

finish "$(basename "$program"): every long option of --help has its manual-page entry"
