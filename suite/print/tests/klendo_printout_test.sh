#!/usr/bin/env bash
# KLENDO's printout of the deleted clients on paper: through the PDF port
# target (mode "pdf") and through a print spooler (mode "spooler": a private
# cupsd started here with its own configuration, a raw queue made with
# lpadmin whose file backend keeps what it prints, and a queue that does not
# exist, which shows the printer error box).
#
# The text read back from the PDF (pdftotext, on the 12 cpi grid) must be,
# page by page, the text of the bytes the same printout sends to LPT1.PRN.
#
#   klendo_printout_test.sh BIN_DIR pdf|spooler [KEEP_DIR]
# KEEP_DIR, when given, receives the PDF and the first page as PNG.
set -euo pipefail

bin=$1
mode=$2
keep=${3:-}
work=$(mktemp -d)
cupsd_pid=""
cleanup() {
    if [ -n "$cupsd_pid" ]; then
        kill "$cupsd_pid" 2>/dev/null || true
        wait "$cupsd_pid" 2>/dev/null || true
    fi
    [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# An office of 1200 sample clients: its log of deleted clients fills two pages.
office() {
    "$bin/sampleoffice" "$work/$1" --clients 1200 --seed 7 >/dev/null
}

# KLENDO in office $1 on the headless console: confirm, no to both options,
# yes to the printout; the remaining arguments are settings (NAME=value).
# The date is fixed (faketime) unless today is set to "real".
today=fixed
libfaketime=
for candidate in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
    if [ -e "$candidate" ]; then libfaketime=$candidate; break; fi
done
[ -n "$libfaketime" ] || { echo "libfaketime.so.1 not found (package faketime)" >&2; exit 1; }
klendo() {
    local dir=$work/$1
    shift
    # libfaketime preloaded directly: the faketime wrapper refuses to start
    # when a killed wrapper left a semaphore named after its process id.
    local clock=(env "LD_PRELOAD=$libfaketime${LD_PRELOAD:+:$LD_PRELOAD}" "FAKETIME=@2026-12-20 09:30:00")
    [ "$today" = fixed ] || clock=()
    local status=0
    (cd "$dir" && env SUITE_CONSOLE=headless SUITE_CONSOLE_KEYS=YNNY \
        SUITE_CONSOLE_DUMP="$dir.screen" SUITE_CONSOLE_IDLE=500 SUITE_SOUND=off \
        SUITE_PRINT_NOTICE=0 ASAN_OPTIONS=verify_asan_link_order=0 "$@" "${clock[@]}" "$bin/klendo" \
        </dev/null >/dev/null 2>"$dir.stderr") || status=$?
    echo "$status"
}

# The printed text of LPT1.PRN, one page a block ending in a form feed:
# control sequences, carriage returns, blank lines and trailing blanks out.
printed_text() {
    python3 - "$1" <<'PY'
import re, sys
data = open(sys.argv[1], 'rb').read()
data = re.sub(rb'\x1b(x.|[@EFPMG]|-.)', b'', data, flags=re.S)
data = re.sub(rb'[\x00-\x09\x0b\x0d\x0e-\x1f]', b'', data.replace(b'\x0c', b'\x0c\n'))
pages = data.decode('cp437').split('\x0c')
out = []
for page in pages:
    lines = [l.rstrip() for l in page.split('\n') if l.strip()]
    if lines:
        out.append('\n'.join(lines))
print('\n\f\n'.join(out))
PY
}

# The text of a PDF the same way: three columns of edge taken off.
pdf_text() {
    pdftotext -fixed 6 "$1" - | python3 -c '
import sys
pages = sys.stdin.read().split("\f")
out = []
for page in pages:
    lines = [l[3:].rstrip() if l.startswith("   ") else l.rstrip() for l in page.split("\n") if l.strip()]
    if lines:
        out.append("\n".join(lines))
print("\n\f\n".join(out))'
}

# Page count, headings and page numbers of a PDF printout.
check_pdf() {
    local pdf=$1 expected=$2
    [ -s "$pdf" ] || fail "no PDF at $pdf"
    local pages
    pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
    [ "$pages" = 2 ] || fail "$pdf has $pages pages, not 2"
    pdfinfo "$pdf" | grep -q '595.276 x 841.89 pts (A4)' || fail "$pdf is not A4"
    local text
    text=$(pdf_text "$pdf")
    [ "$text" = "$(cat "$expected")" ] || {
        diff <(echo "$text") "$expected" >&2 || true
        fail "the text of $pdf is not what the printout sent"
    }
    for page in 1 2; do
        local one
        one=$(pdftotext -fixed 6 -f $page -l $page "$pdf" -)
        grep -q '^   Record of Deleted Client Records - Printed on 20/12/26$' <<<"$one" ||
            fail "page $page has no heading"
        grep -q "^   $(printf '%55s' '')Page   $page\$" <<<"$one" ||
            fail "page $page has not its number at column 55"
    done
}

# The reference: the same office printing to LPT1.PRN (no setting).
office plain
[ "$(klendo plain)" = 0 ] || fail "klendo without a printer setting failed"
printed_text "$work/plain/LPT1.PRN" >"$work/expected.txt"
[ "$(grep -c $'\f' "$work/expected.txt")" = 1 ] || fail "the reference is not two pages"

case "$mode" in
pdf)
    office pdf
    mkdir "$work/pdf/print"
    [ "$(klendo pdf SUITE_LPT1=pdf:print/LPT1.pdf)" = 0 ] || fail "klendo with the PDF target failed"
    [ ! -e "$work/pdf/LPT1.PRN" ] || fail "the PDF job was also kept in LPT1.PRN"
    check_pdf "$work/pdf/print/LPT1-0001.pdf" "$work/expected.txt"
    pdftoppm -r 50 -png -f 1 -l 1 "$work/pdf/print/LPT1-0001.pdf" "$work/page"
    [ -s "$work/page-1.png" ] || fail "pdftoppm drew no page"
    if [ -n "$keep" ]; then
        cp "$work/pdf/print/LPT1-0001.pdf" "$work/page-1.png" "$keep/"
    fi
    echo "PDF target: 2 pages, text as sent, first page drawn"
    ;;
spooler)
    cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
    if [ ! -x "$cupsd" ] || ! command -v lp >/dev/null || ! command -v lpadmin >/dev/null; then
        echo "SKIP: cupsd, lp or lpadmin is not installed (scripts/install-deps)"
        exit 77
    fi
    c=$work/cups
    mkdir -p "$c/etc/ppd" "$c/spool/tmp" "$c/cache" "$c/state" "$c/log" "$c/out" \
        "$c/lib/backend"
    # The spooler's programs are the system's, with one backend added that
    # writes what a queue prints to the file its device names (keep:/path).
    for part in filter daemon notifier cgi-bin; do
        [ -e "/usr/lib/cups/$part" ] && ln -s "/usr/lib/cups/$part" "$c/lib/$part"
    done
    cat >"$c/lib/backend/keep" <<'EOF'
#!/bin/sh
[ $# -eq 0 ] && { echo 'direct keep "Unknown" "File keeper"'; exit 0; }
out=${DEVICE_URI#keep:}
if [ -n "${6:-}" ]; then cat "$6" >"$out.part"; else cat >"$out.part"; fi
mv "$out.part" "$out"
EOF
    chmod 0700 "$c/lib/backend/keep"
    cat >"$c/cupsd.conf" <<EOF
Listen $c/cups.sock
LogLevel warn
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
    cat >"$c/cups-files.conf" <<EOF
ServerRoot $c/etc
ServerBin $c/lib
RequestRoot $c/spool
TempDir $c/spool/tmp
CacheDir $c/cache
StateDir $c/state
ErrorLog $c/log/error_log
AccessLog $c/log/access_log
PageLog $c/log/page_log
Sandboxing Relaxed
SystemGroup root
EOF
    "$cupsd" -f -c "$c/cupsd.conf" -s "$c/cups-files.conf" >"$c/log/cupsd.out" 2>&1 &
    cupsd_pid=$!
    # Ready when it answers on its socket (or gone for good).
    for _ in $(seq 200); do
        lpstat -h "$c/cups.sock" -r 2>/dev/null | grep -q 'is running' && break
        kill -0 "$cupsd_pid" 2>/dev/null || break
        sleep 0.1
    done
    if ! lpstat -h "$c/cups.sock" -r 2>/dev/null | grep -q 'is running'; then
        echo "SKIP: cupsd does not start here:" >&2
        cat "$c/log/cupsd.out" "$c/log/error_log" 2>/dev/null >&2 || true
        exit 77
    fi
    lpadmin -h "$c/cups.sock" -p OfficePDF -E -v "keep:$c/out/office.pdf" 2>/dev/null ||
        fail "lpadmin could not make the queue"

    office queued
    [ "$(klendo queued "SUITE_LPT1=queue-pdf:lp -h $c/cups.sock -d OfficePDF")" = 0 ] ||
        fail "klendo with the spooler queue failed"
    [ ! -e "$work/queued/LPT1.PRN" ] || fail "the spooled job was also kept in LPT1.PRN"
    # The spooler has the job once lp has ended; wait until it is printed.
    for _ in $(seq 100); do
        [ -z "$(lpstat -h "$c/cups.sock" -o OfficePDF 2>/dev/null)" ] && [ -s "$c/out/office.pdf" ] && break
        sleep 0.1
    done
    check_pdf "$c/out/office.pdf" "$work/expected.txt"
    echo "spooler queue: the PDF the queue printed, 2 pages, text as sent"

    # A queue the spooler does not know: the error box waits with the
    # reason (the run ends for want of keys, the screen as it stood). The
    # run keeps today's date: a program ended while faketime's clock is in
    # use may abort in a sanitizer build.
    office failing
    today=real
    status=$(klendo failing "SUITE_LPT1=queue-pdf:lp -h $c/cups.sock -d NoSuchQueue")
    [ "$status" = 124 ] || fail "klendo did not wait at the error box (status $status)"
    screen=$work/failing.screen
    for line in "ERROR: PRINTER IS NOT RESPONDING" "The printer or class does" "not exist." \
        "Printout kept in LPT1.PRN" "Any Key To Try Again - Esc To Give Up"; do
        grep -qF "$line" "$screen" || { cat "$screen" >&2; fail "the error box lacks: $line"; }
    done
    [ "$(printed_text "$work/failing/LPT1.PRN" | sed 's|Printed on ../../..$|Printed on 20/12/26|')" = \
        "$(cat "$work/expected.txt")" ] ||
        fail "the refused job is not kept whole in LPT1.PRN"
    echo "failing queue: error box with the spooler's reason, the job kept in LPT1.PRN"
    ;;
*)
    fail "mode is pdf or spooler"
    ;;
esac
