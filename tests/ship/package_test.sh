#!/usr/bin/env bash
# Makes the packages of a build with CPack, checks the .deb with lintian, installs it into a
# scratch root as dpkg would (dpkg -x), unpacks the .tar.gz, and checks what each installs: the
# programs run, the manual pages show, the gzipped files are those of the sources.
#
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3

. "$(dirname "$0")/check.sh"
require_tools cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog lintian file tar man gzip

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
deb=$work/packages/tabsnap_${version}_$(dpkg --print-architecture).deb
tgz=$work/packages/tabsnap-${version}-Linux.tar.gz
for package in "$deb" "$tgz"; do
  [[ -f $package ]] || { ls "$work/packages"; echo "FAIL: no package $(basename "$package")"; exit 1; }
done

# The .deb's control fields. Its dependencies are the C and C++ runtime (libgcc-s1 comes with the
# C++ runtime) and nothing else.
[[ $(dpkg-deb -f "$deb" Package) == tabsnap ]] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "Version: $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',' '\n' <<<"$depends" | sed -E 's/^ +//; s/[ (].*//' | sort)
for name in $names; do
  case $name in
    libc6 | libgcc-s1 | libstdc++6) ;;
    *) fail "the .deb depends on $name: $depends" ;;
  esac
done
for name in libc6 libstdc++6; do
  grep -qx "$name" <<<"$names" || fail "the .deb does not depend on $name: $depends"
done

# Lintian, with every tag shown down to the pedantic ones, finds nothing; what it would rightly
# say of tabsnap and does not hold for it is overridden in the package, with the reason.
if ! lintian --display-info --pedantic --fail-on error,warning,info,pedantic "$deb" >"$work/lintian.out" 2>"$work/lintian.err" ||
  [[ -s $work/lintian.out ]]; then
  fail "lintian:"$'\n'"$(cat "$work/lintian.out" "$work/lintian.err")"
fi

# A file gzipped as Debian asks (gzip -9n): no name and no time stamp in the header, so that the
# same text gives the same bytes, and it unpacks to SOURCE.
check_gzipped() {
  local file=$1 source=$2
  # The flags byte (no FNAME) and the four bytes of the time stamp, all zero.
  [[ $(od -An -tx1 -j3 -N5 "$file" | tr -d ' \n') == 0000000000 ]] ||
    fail "$file has a name or a time stamp in its gzip header: $(od -An -tx1 -N10 "$file")"
  gzip -dc "$file" | cmp -s - "$source" || fail "$file does not unpack to $source"
}

# Checks what one tree installs and runs its programs (PREFIX holds bin/ and share/).
check_installed() {
  local prefix=$1 from=$2
  local expected="bin/tabsnap
bin/tabsnap-classic
share/doc/tabsnap/changelog.gz
share/doc/tabsnap/copyright
share/lintian/overrides/tabsnap
share/man/man1/tabsnap-classic.1.gz
share/man/man1/tabsnap.1.gz"
  local files
  files=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
  [[ $files == "$expected" ]] || fail "$from installs:"$'\n'"$files"$'\n'"instead of:"$'\n'"$expected"

  local run=$work/run-$from out
  mkdir -p "$run"
  cd "$run"
  out=$("$prefix/bin/tabsnap" --version) || fail "$from: tabsnap --version failed"
  [[ $out == "tabsnap $version" ]] || fail "$from: tabsnap --version printed: $out"
  printf 'report txt 12345\nfoo c 12\n' | "$prefix/bin/tabsnap" name,c,8 ext,c,3 size,n,8 dir >out.txt ||
    fail "$from: tabsnap failed: $(cat out.txt)"
  # A 32-byte header, three descriptors, the terminator, two records of 20 bytes, the end byte.
  [[ $(stat -c %s dir.DBF) == 170 ]] || fail "$from: dir.DBF is $(stat -c %s dir.DBF) bytes"
  printf ' report  txt   12345 foo     c        12\032' | cmp -s - <(tail -c 41 dir.DBF) ||
    fail "$from: the records of dir.DBF: $(tail -c 41 dir.DBF | od -c)"
  out=$("$prefix/bin/tabsnap-classic" --version) || fail "$from: tabsnap-classic --version failed"
  [[ $out == "tabsnap-classic $version" ]] || fail "$from: tabsnap-classic --version printed: $out"
  printf 'hello\n' | "$prefix/bin/tabsnap-classic" greet >out.txt || fail "$from: tabsnap-classic failed"
  # A 65-byte header, one record of 79 bytes, the end byte.
  [[ $(stat -c %s greet.dbf) == 145 ]] || fail "$from: greet.dbf is $(stat -c %s greet.dbf) bytes"
  printf ' hello' | cmp -s - <(tail -c 80 greet.dbf | head -c 6) || fail "$from: the record of greet.dbf"
  cd "$work"
  for page in "$prefix"/share/man/man1/*.1.gz; do
    check_gzipped "$page" "$source/man/$(basename "$page" .gz)"
    LC_ALL=C MANWIDTH=80 man -l "$page" >"$work/man.out" 2>"$work/man.err" || fail "$from: man -l $page failed"
    grep -qx NAME "$work/man.out" || fail "$from: man -l $page shows no NAME section"
    if [[ -s $work/man.err ]]; then fail "$from: man -l $page: $(cat "$work/man.err")"; fi
  done

  # The changelog's latest entry is this version's, signed by the package's maintainer.
  local doc=$prefix/share/doc/tabsnap
  check_gzipped "$doc/changelog.gz" "$source/packaging/changelog"
  local logged
  logged=$(gzip -dc "$doc/changelog.gz" | dpkg-parsechangelog -l- -S Version)
  [[ $logged == "$version" ]] || fail "$from: the changelog's latest version is $logged"
  logged=$(gzip -dc "$doc/changelog.gz" | dpkg-parsechangelog -l- -S Maintainer)
  [[ $logged == "$(dpkg-deb -f "$deb" Maintainer)" ]] || fail "$from: the changelog is signed by $logged"
  # The copyright file's licence is the text of LICENSE, in the file's indented form.
  head -n1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$from: the copyright file is not in the machine-readable form"
  sed -n '/^License: Expat$/,$p' "$doc/copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' |
    cmp -s - <(sed -n '/^Permission/,$p' "$source/LICENSE") ||
    fail "$from: the copyright file's licence differs from LICENSE"
  return 0
}

mkdir "$work/root"
dpkg -x "$deb" "$work/root"
check_installed "$work/root/usr" deb

mkdir "$work/tgz"
tar -xzf "$tgz" -C "$work/tgz"
check_installed "$work/tgz/tabsnap-${version}-Linux" tgz

finish "packages: $(basename "$deb") (Depends: $depends), $(basename "$tgz")"
