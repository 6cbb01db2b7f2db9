#!/usr/bin/env bash
# The printout through a real CUPS: a scheduler of the test's own (its own
# configuration and spool in a scratch folder, its socket there) with a text
# queue whose device is a file that receives the PDF that CUPS's text filter
# makes. Through a real terminal, F6 F4 prints a loaded program: one page,
# named after the program file. A stopped queue is a printer not ready; a
# stuck scheduler (stopped with SIGSTOP) leaves the blank screen up, and the
# keys typed meanwhile do not answer the notice that lp did not answer.
# Usage: cups_e2e.sh path/to/indexcon
# Exits 77 (skipped) where CUPS's scheduler, filters or pdfinfo are missing.
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"
source "$(dirname "$0")/lib.sh"
for program in cupsd lpadmin lp cupsdisable pdfinfo; do
    command -v "$program" >/dev/null || PATH="$PATH:/usr/sbin" command -v "$program" >/dev/null ||
        { echo "cups e2e: SKIPPED: no $program (scripts/deps.sh test installs CUPS)"; exit 77; }
done
[ -x /usr/lib/cups/filter/texttopdf ] || { echo "cups e2e: SKIPPED: no texttopdf"; exit 77; }
export PATH="$PATH:/usr/sbin"

work="$(mktemp -d)"
cd "$work" || exit 1
cups="$work/cups"
mkdir -p "$cups"/{spool,tmp,cache,state,log,out} && chmod 1777 "$cups/tmp" && chmod 777 "$cups/out"
chmod 755 "$work"
cat > "$cups/cupsd.conf" <<CONF
Listen $cups/cups.sock
LogLevel info
WebInterface No
Browsing No
# The jobs' files are written at once, where the test reads the job's name.
DirtyCleanInterval 0
<Location />
Order allow,deny
Allow all
</Location>
CONF
cat > "$cups/cups-files.conf" <<CONF
ServerRoot $cups
RequestRoot $cups/spool
TempDir $cups/tmp
CacheDir $cups/cache
StateDir $cups/state
ErrorLog $cups/log/error_log
AccessLog $cups/log/access_log
PageLog $cups/log/page_log
FileDevice Yes
CONF
# A text queue that keeps CUPS's PDF: the text filter's output goes to the file.
cat > "$cups/text.ppd" <<'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TEXTPDF.PPD"
*Manufacturer: "Test"
*Product: "(Test)"
*ModelName: "Text to PDF file"
*ShortNickName: "Text to PDF file"
*NickName: "Text to PDF file"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: ""
*CloseUI: *PageSize
*OpenUI *PageRegion/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: ""
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "18 36 577 806"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
PPD
export CUPS_SERVER="$cups/cups.sock"
cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" >"$cups/log/cupsd.out" 2>&1 &
cupsd_pid=$!
E2E_HELPERS+=("$cupsd_pid")
e2e_on_exit "kill -CONT $cupsd_pid 2>/dev/null; kill $cupsd_pid 2>/dev/null"
for _ in $(seq 100); do lpstat -r >/dev/null 2>&1 && break; sleep 0.1; done
lpstat -r >/dev/null 2>&1 || { cat "$cups/log/cupsd.out" "$cups/log/error_log" >&2; e2e_fail "the scheduler did not start"; exit 1; }
# The scheduler answers lpstat a moment before it takes a new queue.
made=""
for _ in $(seq 50); do
    lpadmin -p text -E -v "file://$cups/out/listing.pdf" -P "$cups/text.ppd" 2>"$cups/log/lpadmin.err" &&
        lpadmin -d text 2>>"$cups/log/lpadmin.err" && { made=1; break; }
    sleep 0.1
done
[ -n "$made" ] || { cat "$cups/log/lpadmin.err" >&2; e2e_fail "lpadmin could not make the queue"; exit 1; }

# Two lines: one page, where the line end after the form feed made two.
printf '"GO","","","",""\r\n"QUIT","","","",""\r\n' > DEMO.TX6
e2e_start "$indexcon"
e2e_wait_for_main_screen || exit 1
e2e_keys F5
check answer "PLEASE ENTER THE NAME OF THE PROGRAM?" "DEMO"
check e2e_wait_for "QUIT"
e2e_keys F6
check e2e_wait_for "F4-PRINT"
e2e_keys F4
check e2e_wait_for "MAIN MODE"
printed=""
for _ in $(seq 100); do
    [ -z "$(lpstat -o text 2>/dev/null)" ] && [ -s "$cups/out/listing.pdf" ] && { printed=1; break; }
    sleep 0.1
done
if [ -n "$printed" ]; then
    pages="$(pdfinfo "$cups/out/listing.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')"
    [ "$pages" = 1 ] || check e2e_fail "the two-line printout is $pages pages on the text queue, not 1"
else
    check e2e_fail "the job did not print: $(tail -n 5 "$cups/log/error_log")"
fi
grep -aq 'DEMO.TX6' "$cups"/spool/c* 2>/dev/null || check e2e_fail "the job is not named DEMO.TX6"

# A stopped queue.
cupsdisable -r "paper jam" text
e2e_keys F6
check e2e_wait_for "F4-PRINT"
e2e_keys F4
check e2e_wait_for "PRINTER NOT READY: TEXT IS STOPPED: PAPER JAM" 10
e2e_keys Space
check e2e_wait_for "MAIN MODE"
cupsenable text

# A stuck scheduler: nothing answers for the console's 30 s.
kill -STOP "$cupsd_pid"
e2e_keys F6
check e2e_wait_for "F4-PRINT"
e2e_keys F4
check e2e_wait_gone "F4-PRINT" 5
e2e_keys F9
e2e_type "x"
check e2e_wait_for "PRINTER NOT READY: LP DID NOT ANSWER" 45
sleep 1
check expect_row 20 "PRINTER NOT READY: LP DID NOT ANSWER"
kill -CONT "$cupsd_pid"
e2e_keys Space
check e2e_wait_for "MAIN MODE"
e2e_keys F9
check e2e_wait_exit 10

e2e_finish "cups e2e" "$work"
