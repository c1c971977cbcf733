#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and checks what lands
# where: exactly the listed files, programs that run from there, manual
# pages that man renders without a warning, and an example settings file
# whose every key the settings manual page explains.
set -uo pipefail
source "$(dirname "$0")/install_common.sh"

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; finish; }

(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$scratch/installed"
expected_files | sort >"$scratch/expected"
diff -u "$scratch/expected" "$scratch/installed" >&2 || fail "installed files differ from the list"

for program in $(expected_files | sed -n 's|^bin/||p'); do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done

# The installed programs run from the prefix.
out="$("$prefix/bin/recordtool" --help 2>&1)" || fail "recordtool --help failed"
grep -q "recordtool check BASE" <<<"$out" || fail "recordtool --help shows no usage"
out="$("$prefix/bin/klendo" --restore-backup --help 2>&1)" || fail "klendo --restore-backup --help failed"
grep -q "usage: klendo --restore-backup" <<<"$out" || fail "klendo --restore-backup --help shows no usage"

for page in $(expected_files | grep '^share/man/'); do
  file="$(basename "$page" .gz)"
  check_man_page "$prefix/$page" "${file%.*}"
done

# The example keeps every key commented out, and every key in it is one
# the settings manual page explains.
example="$prefix/share/doc/$package/examples/suite.ini"
active="$(grep -v '^[[:space:]]*#' "$example" | grep -v '^[[:space:]]*$')"
[ -z "$active" ] || fail "the example settings file sets keys: $active"
settings_page="$(MANWIDTH=200 man -l "$prefix/share/man/man5/suite.ini.5.gz" 2>/dev/null)"
for key in $(sed -n 's/^#\([a-z0-9.]*\) =.*/\1/p' "$example"); do
  general="$(sed 's/^\(lpt\|com\)[12]\./\1N./; s/^drive\.[a-z]$/drive.letter/' <<<"$key")"
  case "$key" in lpt[12] | com[12]) general="$key" ;; esac
  grep -qF "$general" <<<"$settings_page" || fail "suite.ini(5) does not explain $key"
done

finish
