#!/usr/bin/env bash
# The manual pages: mandoc's lint finds nothing in them, man renders them with every groff
# warning on and gets none, and each page has its sections and describes every option, script
# command, file and message of its program.
#
#   man_pages_test.sh MAN_DIR
set -euo pipefail
man_dir=$1

. "$(dirname "$0")/check.sh"
require_tools mandoc man

# Renders the page as plain text, without hyphenation or justification, so that a word or a
# message is never split; "text" is the whole page on one line with single blanks.
render() {
  local page=$1
  if ! mandoc -T lint "$page" >"$work/lint" 2>&1 || [[ -s $work/lint ]]; then
    fail "mandoc -T lint $(basename "$page"):"$'\n'"$(cat "$work/lint")"
  fi
  LC_ALL=C MANWIDTH=80 man --warnings=w --nh --nj -l "$page" >"$work/page" 2>"$work/warnings" ||
    fail "man -l $(basename "$page") failed"
  if [[ -s $work/warnings ]]; then fail "man -l $(basename "$page"):"$'\n'"$(cat "$work/warnings")"; fi
  tr -s ' \n' '  ' <"$work/page" >"$work/text"
}

# A section heading stands alone on its line. An entry of a tagged list (an option, a command, a
# file, a message) begins a line of its section, or of its subsection ("   Commands").
has_heading() { grep -qxF "$1" "$work/page" || fail "$page_name has no section $1"; }
has_entry() {
  local heading=$1 entry=$2
  awk -v heading="$heading" '
    $0 == heading { inside = 1; depth = match($0, /[^ ]/); next }
    inside && /[^ ]/ && match($0, /[^ ]/) <= depth { exit }
    inside { print }' "$work/page" >"$work/part"
  grep -qE "^       $entry( |\$)" "$work/part" || fail "$page_name has no entry $entry under $heading"
}
mentions() { grep -qF -- "$1" "$work/text" || fail "$page_name does not mention: $1"; }

sections=(NAME SYNOPSIS DESCRIPTION OPTIONS FILES MESSAGES "EXIT STATUS" EXAMPLES
  "DIFFERENCES FROM THE HISTORICAL BEHAVIOUR" "SEE ALSO")

page_name=tabsnap.1
render "$man_dir/tabsnap.1"
for section in "${sections[@]}" "COMMAND LINE" "FIELD SPECIFICATIONS" "DEFINITION SCRIPTS" INPUT VALUES \
  "SAFE MODE" ENVIRONMENT; do
  has_heading "$section"
done
for option in -3 '-B\[n\]' '-D\[D\]pieces' -E -Fscript -Gstring -Ifile -Kn -N -S -T -U -V --date-order=order \
  --help --quiet --rest --strict --summary --version --encoding=name --input-encoding=name; do
  has_entry OPTIONS "$option"
done
for option in '--csv\[=separator\]' --header --infer --no-infer --dry-run --append --memo --json --sync; do
  has_entry OPTIONS "$option"
done
has_heading "DELIMITED DATA"
has_heading "JSON INPUT"
for command in '#FILE' '#OPEN' '#CLOSE' '#INPUT' '#INLINE' '#PIPE' '#RUN' '#DELIM' '#DATE' '#SKIP' '#DETAB' \
  '#SAFE' '#EMPTY' '#VERBOSE' '#ECHO' '#LIST' '#WAIT' '#HELP' '#QUIT'; do
  has_entry "   Commands" "$command"
done
for file in 'name\.DBF' 'name\.DBT' 'name\.BAK' 'name\.BTK' 'name\.CPG' 'name\.BGK' 'pipe\.xyz' 'script\.DEF'; do
  has_entry FILES "$file"
done
for message in "Illegal flag" "Field name truncated" "Illegal field name: using LINE" "Can't create file" \
  "SAFE can't reopen file" "Insufficient memory" "Can't open input file" "Can't open definition file" \
  "Can't create DBT file" "duplicate name" "more than 128 fields" "can't execute #run command" \
  "can't create fields without open file" "Sorry, can't input into memo field yet" \
  "can't input without an open file" "Can't write file" "Can't read file" "n characters not in name written as ?"; do
  has_entry MESSAGES "$message"
done
for text in '"Tabsnap Error: "' '"Tabsnap syntax error: Line "' '"Fatal error."' '"Press any key..."' \
  'AMER' 'ANSI' '#END' 'ls -l |' 'ps -e' 'df -P' 'sub/x.BAK' '512 bytes' 'asterisks' 'eight spaces' \
  'tabsnap-classic(1)' README; do
  mentions "$text"
done

page_name=tabsnap-classic.1
render "$man_dir/tabsnap-classic.1"
for section in "${sections[@]}" INPUT; do
  has_heading "$section"
done
for option in -T -E -S -Ffile --help --quiet --strict --summary --version --encoding=name --input-encoding=name --append \
  --sync --; do
  has_entry OPTIONS "$option"
done
for argument in table field width; do
  has_entry DESCRIPTION "$argument"
done
has_entry FILES 'table\.dbf'
has_entry FILES 'table\.CPG'
for text in '"** TABSNAP ERROR: "' '"** FATAL ERROR **"' "illegal flag" "field too narrow: using default 78" \
  "field too wide: using max 254" "file: can't open" "FILEDEF not yet implemented" "Can't create file" \
  "Can't write file" "Can't read file" "field name truncated" "illegal field name: using LINE" "Input line exceeds field width" \
  "SAFE: Can't reopen file" "characters not in name written as ?" 'ls -l |' 'ps -e' 'df -P' 'tabsnap(1)' README; do
  mentions "$text"
done

finish "manual pages: lint and rendering clean, every entry present"
