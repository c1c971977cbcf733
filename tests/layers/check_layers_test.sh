#!/usr/bin/env bash
# The layer check itself (scripts/check-layers) on scratch trees: a tree
# whose includes run downwards passes; one upward include, a library that
# includes a test fixture, or a library reaching a program fails, naming the
# file, the line and the two units.
#
#   check_layers_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
check=$source_dir/scripts/check-layers
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A small tree: one file per layer, each including the one below it.
make_tree() {
  local root=$1
  rm -rf "$root"
  mkdir -p "$root"/suite/{render,host,screen,runtime,forms,print,store}/tests "$root"/klendo \
    "$root"/tarben "$root"/tests/support
  echo '// bottom' >"$root"/suite/render/cp437.h
  printf '#include "suite/render/cp437.h"\n' >"$root"/suite/host/files.h
  printf '#include "suite/host/files.h"\n' >"$root"/suite/screen/screen.h
  printf '#include "suite/screen/screen.h"\n' >"$root"/suite/runtime/config.h
  printf '#include "suite/runtime/config.h"\n' >"$root"/suite/forms/forms.h
  printf '#include "suite/forms/forms.h"\n#include "suite/render/cp437.h"\n' \
    >"$root"/suite/print/print_job.h
  printf '#include "suite/runtime/config.h"\n#include "suite/host/files.h"\n' \
    >"$root"/suite/store/store.h
  printf '#include "suite/forms/forms.h"\n' >"$root"/suite/forms/tests/screen_fixture.h
  # Tests link the whole suite and may share fixtures.
  printf '#include "suite/forms/tests/screen_fixture.h"\n#include "suite/print/print_job.h"\n' \
    >"$root"/suite/runtime/tests/dispatcher_test.cpp
  printf '#include "suite/store/store.h"\n#include "suite/print/print_job.h"\n' \
    >"$root"/klendo/run.cpp
  printf '#include "suite/runtime/config.h"\n' >"$root"/tarben/main.cpp
}

# Runs the check on root; expects status want and, when given, text in its
# output.
expect() {
  local what=$1 root=$2 want=$3 text=${4:-}
  local out status=0
  out=$("$check" "$root" 2>&1) || status=$?
  if [ "$status" -ne "$want" ]; then
    fail "$what: status $status, expected $want; output: $out"
  elif [ -n "$text" ] && ! grep -qF -- "$text" <<<"$out"; then
    fail "$what: output lacks '$text': $out"
  fi
}

tree=$scratch/tree
make_tree "$tree"
expect "downward includes" "$tree" 0

make_tree "$tree"
printf '// the date\n#include "suite/runtime/config.h"\n' >>"$tree"/suite/host/files.h
expect "host including the runtime" "$tree" 1 \
  "suite/host/files.h:3: includes suite/runtime/config.h: suite/host may not depend on suite/runtime"

make_tree "$tree"
printf '#include "suite/print/print_job.h"\n' >>"$tree"/suite/runtime/config.h
expect "runtime including print" "$tree" 1 "suite/runtime may not depend on suite/print"

make_tree "$tree"
printf '#include "suite/forms/forms.h"\n' >>"$tree"/suite/store/store.h
expect "store including forms" "$tree" 1 "suite/store may not depend on suite/forms"

make_tree "$tree"
printf '#include "suite/forms/tests/screen_fixture.h"\n' >>"$tree"/suite/print/print_job.h
expect "a library including a test fixture" "$tree" 1 "a library's tests"

make_tree "$tree"
printf '#include "klendo/run.cpp"\n' >>"$tree"/suite/store/store.h
expect "the store reaching a program" "$tree" 1 "suite/store may not depend on klendo"

make_tree "$tree"
printf '#include "suite/store/store.h"\n' >>"$tree"/tarben/main.cpp
expect "TARBEN including the store" "$tree" 1 "tarben may not depend on suite/store"

# The real tree passes.
expect "this tree" "$source_dir" 0

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
