#!/usr/bin/env bash
# Installs the built product and runs it from the installed tree.
#
#   install_test.sh prefix  BUILD CMAKE CPACK   cmake --install into a scratch prefix, moved once
#                                               (the tree must not depend on where it was put)
#   install_test.sh package BUILD CMAKE CPACK   the Debian package: its control fields and file
#                                               list, then its contents unpacked and run
#
# Each run uses a scratch home and its own machine hive; a loader trace proves that no library
# comes from the build tree. Exits non-zero with the failing check named.
set -euo pipefail
kind=$1
build=$(cd "$2" && pwd)
cmake=$3
cpack=$4

scratch=$(mktemp -d /tmp/keelwise-install.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
check() {  # check "what" command...
  local what=$1
  shift
  "$@" || fail "$what"
}

# The files an installed tree must hold, relative to its prefix.
expected_files=(
  bin/keelwise-options bin/keelwise-db bin/keelwise-reg
  lib/keelwise/libVantrel3.so lib/keelwise/libkw_ado.so lib/keelwise/libkw_ado_postgres.so
  share/keelwise/KORInit.nls share/keelwise/keelwise.html
  share/keelwise/schema/sqlite.sql share/keelwise/schema/postgres.sql
  share/applications/keelwise-options.desktop
  share/icons/hicolor/256x256/apps/keelwise-options.png
  share/icons/hicolor/scalable/apps/keelwise-options.svg
  share/man/man1/keelwise-options.1.gz share/man/man1/keelwise-db.1.gz
  share/man/man1/keelwise-reg.1.gz
  share/doc/keelwise-options/copyright share/doc/keelwise-options/changelog.gz
)

# Checks the layout of an installed tree at $1.
check_layout() {
  local prefix=$1 f elf
  for f in "${expected_files[@]}"; do
    [ -f "$prefix/$f" ] || fail "missing $f"
  done
  # Every shared library of the build (but the tests' own) is installed beside the component.
  for f in "$build"/lib/lib*.so; do
    case $(basename "$f") in *test*) continue ;; esac
    [ -f "$prefix/lib/keelwise/$(basename "$f")" ] || fail "library $(basename "$f") not installed"
  done
  # RUNPATHs are relative to the file itself; none names the build tree.
  for elf in "$prefix"/bin/* "$prefix"/lib/keelwise/*.so; do
    local runpath
    runpath=$(readelf -d "$elf" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
    case $elf in
      */bin/*) [ "$runpath" = '$ORIGIN/../lib/keelwise' ] || fail "$elf: RUNPATH '$runpath'" ;;
      *) [ "$runpath" = '$ORIGIN' ] || [ -z "$runpath" ] || fail "$elf: RUNPATH '$runpath'" ;;
    esac
    # The version record: a note, loaded read-only, that nothing relocates or runs.
    local sections
    sections=$(readelf -SW "$elf")
    grep -qE '\.note\.keelwise[[:space:]]+NOTE([[:space:]]+[0-9a-f]+){4}[[:space:]]+A[[:space:]]' \
      <<<"$sections" || fail "$elf: no read-only version note: $(grep keelwise <<<"$sections")"
  done
  # Nothing installed belongs to the tests or benchmarks.
  if ls "$prefix"/bin | grep -qv '^keelwise-'; then fail "unexpected programs: $(ls "$prefix"/bin)"; fi
  check "desktop entry valid" desktop-file-validate "$prefix/share/applications/keelwise-options.desktop"
  grep -q '^Categories=Settings;' "$prefix/share/applications/keelwise-options.desktop" \
    || fail "desktop entry not in Settings"
  # Manual pages and the changelog compressed as Debian's tools expect: best compression, no
  # name and no time stamp in the gzip header (flags byte 3 clear, bytes 4 to 7 zero), so that
  # rebuilding gives the same file.
  for f in "$prefix"/share/man/man1/*.1.gz "$prefix"/share/doc/keelwise-options/changelog.gz; do
    [ "$(od -An -tx1 -j3 -N7 "$f" | tr -d ' \n')" = 00000000000203 ] \
      || fail "$f: not compressed with gzip -9n (header $(od -An -tx1 -N10 "$f"))"
  done
  head -1 "$prefix/share/doc/keelwise-options/copyright" \
    | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    || fail "the copyright file is not machine-readable"
  for f in "$prefix"/share/man/man1/*.1.gz; do
    local out warnings
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$f" 2>&1 >/dev/null) || fail "man -l $f"
    [ -z "$warnings" ] || fail "man -l $f: $warnings"
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man -l "$f" 2>/dev/null)
    grep -q "^NAME" <<<"$out" || fail "$f renders no NAME section"
  done
}

# The version and revision the build recorded in every program and library, as --version and the
# runtime versions list show them: "4.1.0 (revision 2932c6d)".
cache_value() { sed -n "s/^$1:INTERNAL=//p" "$build/CMakeCache.txt"; }
product_version="$(cache_value KEELWISE_BUILD_VERSION) (revision $(cache_value KEELWISE_BUILD_REVISION))"

# The package that lists a file, by its real path or the other name a merged /usr gives it.
owner_of() {
  local real alias
  real=$(readlink -f "$1")
  case $real in /usr/*) alias=${real#/usr} ;; *) alias=/usr$real ;; esac
  { dpkg-query -S "$real" 2>/dev/null || dpkg-query -S "$alias" 2>/dev/null; } | head -1 | cut -d: -f1
}

# The runtime versions list of an installed tree at $1 (run as given after $2): the product's
# programs and libraries with the product's version, system libraries with their package's
# version, a version on every program and library listed, and a place for every missing file.
check_runtime_versions() {
  local prefix=$1 name=$2
  shift 2
  local list="$scratch/versions-$name"
  "$@" "$prefix/bin/keelwise-options" --runtime-versions --print >"$list" 2>"$list.err" \
    || { cat "$list.err" >&2; fail "keelwise-options --runtime-versions --print"; return; }
  tr -d '\r' <"$list" >"$list.txt"
  cell() { awk -F'\t' -v file="$1" -v column="$2" '$1 == file { print $column; exit }' "$list.txt"; }
  local f v
  for f in keelwise-options keelwise-db keelwise-reg libVantrel3.so \
           $(cd "$prefix/lib/keelwise" && ls libkw_*.so); do
    [ "$(cell "$f" 2)" = "$prefix/$(case $f in keelwise-*) echo bin ;; *) echo lib/keelwise ;; esac)/" ] \
      || fail "runtime versions: $f found in '$(cell "$f" 2)'"
    v=$(cell "$f" 3)
    [ "$v" = "$product_version" ] || fail "runtime versions: $f shows '$v', not '$product_version'"
  done
  # The product's data files are found where the installation put them.
  for f in KORInit.nls:share/keelwise keelwise.html:share/keelwise sqlite.sql:share/keelwise/schema \
           keelwise-options.1.gz:share/man/man1 keelwise-db.1.gz:share/man/man1 \
           keelwise-reg.1.gz:share/man/man1 keelwise-options.desktop:share/applications; do
    [ "$(cell "${f%%:*}" 2)" = "$prefix/${f#*:}/" ] \
      || fail "runtime versions: ${f%%:*} found in '$(cell "${f%%:*}" 2)', not $prefix/${f#*:}/"
  done
  local lib package expected
  for lib in libsqlite3.so.0 libQt6Core.so.6; do
    package=$(owner_of "$(cell "$lib" 2)$lib")
    [ -n "$package" ] || { fail "runtime versions: dpkg-query knows no owner of $lib"; continue; }
    expected="$(dpkg-query -W -f='${Version}' "$package") (package $package)"
    v=$(cell "$lib" 3)
    [ "$v" = "$expected" ] || fail "runtime versions: $lib shows '$v', not '$expected'"
  done
  # Every program and library found has a version; every file not found says where it belongs.
  awk -F'\t' 'NR > 2 && $3 == "" && ($1 ~ /\.so/ || $1 ~ /^keelwise-(options|db|reg)$/)' \
    "$list.txt" >"$list.unversioned"
  [ ! -s "$list.unversioned" ] || fail "runtime versions without a version: $(cat "$list.unversioned")"
  awk -F'\t' 'NR > 2 && $2 == ""' "$list.txt" >"$list.nowhere"
  [ ! -s "$list.nowhere" ] || fail "runtime versions without a location: $(cat "$list.nowhere")"
}

# Runs the programs of an installed tree at $1 as a new user would: scratch home, own machine hive,
# no display; the loader's trace goes to $scratch/ld.
run_installed() {
  local prefix=$1 name=$2
  local home="$scratch/home-$name" machine="$scratch/machine-$name"
  mkdir -p "$home" "$machine"
  local run=(env -i PATH=/usr/bin:/bin HOME="$home" KEELWISE_MACHINE_REGISTRY_DIR="$machine"
             LANG=C.UTF-8)
  local p v
  for p in keelwise-options keelwise-db keelwise-reg; do
    v=$("${run[@]}" "$prefix/bin/$p" --version) || fail "$p --version"
    [ "$v" = "$p $product_version" ] || fail "$p --version printed '$v', not '$p $product_version'"
  done
  check_runtime_versions "$prefix" "$name" "${run[@]}"

  # The database tool creates the default database in the new home.
  check "keelwise-db init" "${run[@]}" "$prefix/bin/keelwise-db" init
  [ -s "$home/.local/share/keelwise/keelwise.db" ] || fail "keelwise-db init made no database"
  check "keelwise-db set" "${run[@]}" "$prefix/bin/keelwise-db" set MaxJobs 7 --type integer
  v=$("${run[@]}" "$prefix/bin/keelwise-db" get MaxJobs --type integer) || fail "keelwise-db get"
  [ "$v" = 7 ] || fail "keelwise-db get printed '$v'"

  # The options window, once per tab, from the installed component.
  local shots="$scratch/shots-$name" out
  out=$("${run[@]}" LD_DEBUG=libs LD_DEBUG_OUTPUT="$scratch/ld-$name" \
        timeout 300 "$prefix/bin/keelwise-options" --screenshot "$shots" 2>"$scratch/err-$name") \
    || { cat "$scratch/err-$name" >&2; fail "keelwise-options --screenshot"; }
  grep -q '"NewOptionArray"' <<<"$out" || fail "keelwise-options printed no outcome: $out"
  if grep -q "catalogue" "$scratch/err-$name"; then
    fail "the installed message catalogue was not found: $(grep catalogue "$scratch/err-$name")"
  fi
  local pictures
  pictures=$(find "$shots" -name '*.png' -size +1k 2>/dev/null | wc -l)
  [ "$pictures" -eq 7 ] || fail "$pictures tab images instead of 7"
  grep -qF "calling init: $prefix/lib/keelwise/libVantrel3.so" "$scratch"/ld-"$name".* \
    || fail "the installed component was not loaded"
  if grep -h "calling init:" "$scratch"/ld-"$name".* | grep -qF "$build"; then
    fail "a library was loaded from the build tree: $(grep -h "calling init:.*$build" "$scratch"/ld-"$name".* | head -3)"
  fi
  # The embedded database needs no PostgreSQL client library: neither the plugin nor libpq.
  if grep -h -e "libpq" -e "libkw_ado_postgres" "$scratch"/ld-"$name".*; then
    fail "the options window on the embedded database loaded the PostgreSQL client (lines above)"
  fi
  # A PostgreSQL connection string loads the installed plugin; with no server there the tool
  # reports a database error (1), not a missing provider.
  local status=0
  "${run[@]}" LD_DEBUG=libs LD_DEBUG_OUTPUT="$scratch/ldpg-$name" "$prefix/bin/keelwise-db" \
    --connect "Provider=PostgreSQL;Server=$scratch/no-server;Connect Timeout=5" get MaxJobs \
    >/dev/null 2>"$scratch/errpg-$name" || status=$?
  [ "$status" -eq 1 ] || fail "keelwise-db on PostgreSQL without a server: status $status"
  if grep -q "Provider cannot be found" "$scratch/errpg-$name"; then
    fail "the installed PostgreSQL provider was not found: $(cat "$scratch/errpg-$name")"
  fi
  grep -qF "calling init: $prefix/lib/keelwise/libkw_ado_postgres.so" "$scratch"/ldpg-"$name".* \
    || fail "the installed PostgreSQL plugin was not loaded"
  # The registration written on the first run names the installed component; as root it is
  # machine-wide, else the user's own.
  local exported
  exported=$("${run[@]}" "$prefix/bin/keelwise-reg" export \
             'HKEY_CLASSES_ROOT\CLSID\{4DF48EC2-2957-4C6B-ABB3-E118462C9E71}\InprocServer32') \
    || fail "keelwise-reg export of the registration"
  grep -qF "@=\"$prefix/lib/keelwise/libVantrel3.so\"" <<<"$exported" \
    || fail "the registration names another library: $exported"
}

case $kind in
  prefix)
    "$cmake" --install "$build" --prefix "$scratch/first" >"$scratch/install.log" \
      || { cat "$scratch/install.log" >&2; exit 1; }
    # Moved after installation: everything is found relative to the programs.
    mv "$scratch/first" "$scratch/moved"
    check_layout "$scratch/moved"
    run_installed "$scratch/moved" moved
    ;;
  package)
    (cd "$scratch" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" \
       >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; exit 1; }
    deb=$(ls "$scratch"/pkg/keelwise-options_4.1_*.deb 2>/dev/null | head -1)
    [ -n "$deb" ] || { ls -R "$scratch/pkg" >&2; echo "FAIL: no keelwise-options_4.1_*.deb" >&2; exit 1; }
    [ "$(dpkg-deb -f "$deb" Package)" = keelwise-options ] || fail "package name"
    [ "$(dpkg-deb -f "$deb" Version)" = 4.1 ] || fail "package version $(dpkg-deb -f "$deb" Version)"
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libc6 libqt6widgets6 libsqlite3-0 libpq5; do
      grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
    done
    # The package's file list is the install layout under /usr, and nothing else.
    dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||' | grep -v '/$' | sort >"$scratch/files"
    for f in "${expected_files[@]}"; do
      grep -qx "usr/$f" "$scratch/files" || fail "package lacks usr/$f"
    done
    if grep -v -e '^usr/bin/keelwise-' -e '^usr/lib/keelwise/lib[^/]*\.so$' \
         -e '^usr/share/keelwise/' -e '^usr/share/applications/' -e '^usr/share/icons/hicolor/' \
         -e '^usr/share/man/man1/keelwise-' -e '^usr/share/doc/keelwise-options/' \
         -e '^usr/share/lintian/overrides/keelwise-options$' "$scratch/files"; then
      fail "the package holds files outside the layout (listed above)"
    fi
    # Maintainer scripts: the three, valid shell, none touching users' homes.
    mkdir -p "$scratch/control"
    dpkg-deb -e "$deb" "$scratch/control"
    for script in postinst prerm postrm; do
      [ -x "$scratch/control/$script" ] || fail "no executable $script"
      check "$script is valid shell" sh -n "$scratch/control/$script"
      if grep -q -e '/home' -e 'HOME' -e '\.config' "$scratch/control/$script"; then
        fail "$script touches users' homes"
      fi
    done
    # Debian's own checker: no error and no warning (overrides carry their reasons in the
    # package's lintian overrides file).
    if ! lintian --allow-root --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1; then
      cat "$scratch/lintian.log" >&2
      fail "lintian found errors or warnings (listed above)"
    fi
    dpkg-deb -x "$deb" "$scratch/root"
    check_layout "$scratch/root/usr"
    run_installed "$scratch/root/usr" package
    ;;
  *)
    echo "usage: $0 prefix|package BUILD CMAKE CPACK" >&2
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install $kind: all checks passed"
