#!/usr/bin/env bash
# The Windows job: cross-builds tabsnap.exe and tabsnap-classic.exe with MinGW-w64 and runs the
# black-box tests against them under wine. The test program itself is a native build
# (build/winhost) that starts the .exe files through wine, one wine call per test command.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export DEBIAN_FRONTEND=noninteractive

# The cross compiler and wine, from Debian, without the desktop packages wine recommends, and the
# headers of --json's parser, which the Windows programs are built with too.
missing=()
for package in g++-mingw-w64-x86-64 wine wine64 rapidjson-dev; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  # The package lists, unless scripts/install-test-deps.sh has just fetched them.
  for package in "${missing[@]}"; do
    apt-cache show "$package" >/dev/null 2>&1 || { apt-get update -q; break; }
  done
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The two programs and the platform layer's unit tests, cross-built; the black-box test program,
# built natively.
started=$SECONDS
cmake --preset windows >/dev/null
cmake --build --preset windows
cmake --preset winhost >/dev/null
cmake --build --preset winhost
echo "built in $((SECONDS - started)) s"

tabsnap_exe=$root/build/windows/tabsnap.exe
classic_exe=$root/build/windows/classic/tabsnap-classic.exe
[[ -f $tabsnap_exe ]] || { echo "missing: $tabsnap_exe" >&2; exit 1; }
[[ -f $classic_exe ]] || { echo "missing: $classic_exe" >&2; exit 1; }
export TABSNAP_UNDER_TEST=$tabsnap_exe CLASSIC_UNDER_TEST=$classic_exe

# A fresh prefix for every run. Its server and the prefix's start-up get all three streams on
# /dev/null: wine's background services keep the stderr of the wine process that started them,
# and a test that captures a program's stderr would otherwise wait for them for ever.
work=$(mktemp -d "${TMPDIR:-/tmp}/tabsnap-wine.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Wine's CRT would read a POSIX TZ as UTC; without one, wine and the tests see the host's zone.
unset TZ
# Debian's wine comes without its preloader, which would set aside the addresses a Windows process
# must have before anything else is placed; the loader's heap starts at a random place in the
# gigabyte above it, and about one start in several thousand finds it lying on the shared user
# data at 0x7ffe0000 and ends at once, status 1 ("failed to map the shared user data"). Every wine
# here runs with the address randomisation off, so that the heap stays where it cannot be in the way.
wine="setarch -R wine"
cleanup() {
  timeout 60 wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$WINEPREFIX"
started=$SECONDS
wineserver -p </dev/null >/dev/null 2>&1
timeout 300 setarch -R wineboot -i </dev/null >/dev/null 2>&1 || { echo "wineboot -i failed; WINEDEBUG=err+all shows why" >&2; exit 1; }
echo "wine prefix ready in $((SECONDS - started)) s"

status=0
started=$SECONDS
for unit_tests in tests/platform_unit_tests dbf/dbf_unit_tests tests/tabsnap_unit_tests classic/classic_unit_tests options/options_unit_tests; do
  (cd "$work" && timeout 300 $wine "$root/build/windows/$unit_tests.exe" --gtest_color=no --gtest_brief=1) ||
    status=$?
done
echo "unit tests under wine: $((SECONDS - started)) s"

# Every command line of the tests runs as "timeout 60 setarch -R wine PROGRAM ARGUMENTS <in >out 2>err".
export TABSNAP_RUNNER="timeout 60 $wine" TABSNAP_TARGET_WINDOWS=1
started=$SECONDS
log=$work/cli.log
cli_status=0
(cd "$work" && "$root/build/winhost/tests/tabsnap_cli_tests" --gtest_color=no) >"$log" 2>&1 || cli_status=$?
((cli_status == 0)) || { cat "$log"; status=$cli_status; }
echo "black-box tests under wine, $((SECONDS - started)) s:"
sed -nE 's/^\[       OK \] ([^ ]+) .*/  ran      \1/p; s/^\[  FAILED  \] ([^ ]+) \(.*/  FAILED   \1/p' "$log"
# A skipped test prints its reason between its "Skipped" line and its SKIPPED line.
awk '/^\[ RUN      \]/ { reason = ""; taking = 0; next }
     /: Skipped$/ { taking = 1; next }
     /^\[  SKIPPED \] [^ ]+ \(/ { printf "  skipped  %s: %s\n", $4, reason; taking = 0; next }
     taking { reason = reason == "" ? $0 : reason " " $0 }' "$log"
grep -E '^\[(  PASSED  |  FAILED  |  SKIPPED )\] [0-9]+ tests?' "$log" || true
exit "$status"
