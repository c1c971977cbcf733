#!/usr/bin/env bash
# Makes the Debian package of the build tree with CPack and checks it:
# its fields, that it holds exactly the listed files, lintian's verdict; then
# installs it into a scratch root with dpkg, runs a program and man from
# there and removes it again, leaving nothing. Run as root, it also installs
# it into the real system and removes it, unless the package or any of its
# files is there already (then that step is skipped, so the system stays as
# it was) or SUITE_TEST_NO_SYSTEM_INSTALL is set.
set -uo pipefail
source "$(dirname "$0")/install_common.sh"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; finish; }
deb="$(ls "$scratch"/out/*.deb 2>/dev/null)"
[ "$(wc -w <<<"$deb")" -eq 1 ] || { fail "cpack made no single .deb: $deb"; finish; }
arch="$(dpkg --print-architecture)"
[ "$(basename "$deb")" = "${package}_${version}_${arch}.deb" ] ||
  fail "package file is $(basename "$deb"), not ${package}_${version}_${arch}.deb"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), the header says $version"
[ "$(field Section)" = misc ] || fail "Section is $(field Section)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"
grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' <<<"$(field Maintainer)" || fail "Maintainer is $(field Maintainer)"
[ -n "$(field Description | sed -n 2p)" ] || fail "the description has no extended part"
# The dependencies are read off the programs' shared libraries; the PDF
# drawing library, loaded only when a PDF is drawn, is named in the package.
depends="$(field Depends)"
depend_names="$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')"
for library in libc6 libstdc++6 libncursesw6 libpng16-16 zlib1g libcairo2 libfontconfig1; do
  grep -qxF "$library" <<<"$depend_names" || fail "Depends lacks $library: $depends"
done

# Exactly the listed files, owned by root, under /usr.
dpkg-deb --contents "$deb" >"$scratch/contents"
awk '$1 !~ /^d/ { print $6 }' "$scratch/contents" | sed 's|^\./usr/||' | sort >"$scratch/packaged"
expected_files | sort >"$scratch/expected"
diff -u "$scratch/expected" "$scratch/packaged" >&2 || fail "packaged files differ from the list"
awk '$2 != "root/root" { print }' "$scratch/contents" | grep . >&2 && fail "files not owned by root"
grep ' ./usr/share/doc/[^/]*/copyright$' "$scratch/contents" | grep -q "/$package/copyright" ||
  fail "no copyright file in /usr/share/doc/$package"

# lintian: no error and no warning (docs/installing.md explains the
# informational tags).
lintian --no-tag-display-limit "$deb" >"$scratch/lintian" 2>"$scratch/lintian.err" ||
  fail "lintian failed: $(cat "$scratch/lintian.err")"
if grep -E '^(E|W):' "$scratch/lintian" >&2; then fail "lintian reports the lines above"; fi

# Runs the installed programs below root ("" for the system): klendo
# --version where klendo has it, else recordtool --help; and man renders
# klendo's page from the installed manual pages.
# They run in the scratch directory, away from any office.
check_installed() {
  local root="$1" out
  cd "$scratch" || return
  if grep -rq -- '"--version"' "$source_dir/klendo" "$source_dir/suite"; then
    out="$("$root/usr/bin/klendo" --version </dev/null 2>&1)" || fail "$root/usr/bin/klendo --version failed"
    grep -qF "$version" <<<"$out" || fail "klendo --version says \"$out\", not $version"
  else
    echo "klendo has no --version yet: running recordtool --help instead"
    out="$("$root/usr/bin/recordtool" --help 2>&1)" || fail "$root/usr/bin/recordtool --help failed"
    grep -q "recordtool check BASE" <<<"$out" || fail "recordtool --help shows no usage"
  fi
  out="$(MANPATH="$root/usr/share/man" MANWIDTH=80 man --warnings klendo 2>"$scratch/man.err")" ||
    fail "man klendo failed below '$root': $(cat "$scratch/man.err")"
  [ ! -s "$scratch/man.err" ] || fail "man klendo warns: $(cat "$scratch/man.err")"
  grep -Eq '^ *klendo +- reorganise' <<<"$out" || fail "man klendo below '$root' shows no NAME line"
}

# Everything below root but dpkg's own database.
left_in_root() {
  (cd "$1" && find . -mindepth 1 | grep -v '^\./var$\|^\./var/lib$\|^\./var/lib/dpkg\(/\|$\)')
}

# Into a scratch root: dpkg with its own empty database there (the
# dependencies are the host's, so they are not looked for in it). The
# host's dpkg may be set to leave out manual pages and documentation
# (path-exclude, as in minimal images); here every file is unpacked.
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
if dpkg --root="$root" --force-depends --force-not-root --path-include='/usr/*' \
  -i "$deb" >"$scratch/dpkg.log" 2>&1; then
  [ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' "$package")" = "install ok installed" ] ||
    fail "dpkg does not list $package as installed in the scratch root"
  (cd "$root/usr" && find . -type f | sed 's|^\./||' | sort) >"$scratch/unpacked"
  diff -u "$scratch/expected" "$scratch/unpacked" >&2 || fail "dpkg unpacked other files"
  check_installed "$root"
  dpkg --root="$root" --force-not-root -P "$package" >>"$scratch/dpkg.log" 2>&1 ||
    fail "dpkg -P failed: $(cat "$scratch/dpkg.log")"
  left="$(left_in_root "$root")"
  [ -z "$left" ] || fail "removing the package left: $left"
  dpkg-query --admindir="$root/var/lib/dpkg" -W "$package" >/dev/null 2>&1 &&
    fail "dpkg still knows $package after the purge"
else
  fail "dpkg -i into the scratch root failed: $(cat "$scratch/dpkg.log")"
fi

# Into the real system, as root only. One such install at a time on the
# machine (other build trees run this test too).
if [ "$(id -u)" -ne 0 ] || [ -n "${SUITE_TEST_NO_SYSTEM_INSTALL:-}" ]; then
  echo "not root (or SUITE_TEST_NO_SYSTEM_INSTALL set): the system install is skipped"
  finish
fi
exec 9>/tmp/office-maintenance-package-test.lock
flock 9
present=""
dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed' && present="the package"
for path in $(expected_files); do
  [ -e "/usr/$path" ] && present="$present /usr/$path"
done
if [ -n "$present" ]; then
  echo "already on this system: $present; the system install is skipped so that it stays as it is"
  finish
fi
purge_system() { dpkg -P "$package" >>"$scratch/dpkg.log" 2>&1; }
trap 'purge_system; cleanup_scratch' EXIT
if dpkg -i "$deb" >>"$scratch/dpkg.log" 2>&1; then
  [ "$(dpkg-query -W -f='${Status}' "$package")" = "install ok installed" ] ||
    fail "dpkg does not list $package as installed"
  # dpkg may be set to leave out manual pages (path-exclude in
  # /etc/dpkg/dpkg.cfg.d, as in minimal images); then only the programs run.
  if [ -e /usr/share/man/man1/klendo.1.gz ]; then
    check_installed ""
  else
    echo "dpkg's configuration leaves out manual pages here: man klendo is checked in the scratch root only"
    "/usr/bin/recordtool" --help >/dev/null 2>&1 || fail "/usr/bin/recordtool --help failed"
  fi
  purge_system || fail "dpkg -P failed: $(cat "$scratch/dpkg.log")"
  dpkg-query -W "$package" >/dev/null 2>&1 && fail "dpkg still knows $package after the purge"
  for path in $(expected_files); do
    [ -e "/usr/$path" ] && fail "removing the package left /usr/$path"
  done
  [ -e "/usr/share/doc/$package" ] && fail "removing the package left /usr/share/doc/$package"
else
  fail "dpkg -i failed: $(cat "$scratch/dpkg.log")"
  purge_system
fi
trap cleanup_scratch EXIT
finish
