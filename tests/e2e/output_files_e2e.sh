#!/usr/bin/env bash
# The files simulate writes (--csv, --plot, --trace) are never written
# through a link someone planted, at their names or at the names their
# temporaries once had: the file a link names is left untouched, a link at
# the name itself is replaced by the file. A name may hold any byte but NUL
# and the slash: the file gets that name, no byte of it reaches gnuplot as a
# command, and messages show it with the control bytes escaped. Nothing but
# the files asked for is left in the folder.
# Usage: output_files_e2e.sh path/to/indexcon
set -uo pipefail
indexcon="$(realpath "${1:?usage: $0 path/to/indexcon}")"

work="$(mktemp -d)"
cd "$work" || exit 1
failures=0
fail() {
    echo "e2e FAIL: $*" >&2
    failures=$((failures + 1))
}
printf '"NUM","400","","",""\r\n"GO","","","",""\r\n"FNSH","","","",""\r\n' >M.TX6
gnuplot_here=0
command -v gnuplot >/dev/null && gnuplot_here=1

# The run's files with no link planted, to compare with.
mkdir plain
(cd plain && "$indexcon" simulate --csv=m.csv --trace=t.trace ../M.TX6 >/dev/null) ||
    fail "simulate without links failed"

# Links at the names and at the temporaries' old names (NAME.part, and the
# plot's NAME.part.dat and NAME.part.svg), each to a victim of its own.
mkdir planted
cd planted || exit 1
planted_names=(m.csv m.csv.part t.trace t.trace.part)
[ "$gnuplot_here" = 1 ] && planted_names+=(p.svg p.svg.part.dat p.svg.part.svg)
for name in "${planted_names[@]}"; do
    echo "precious $name" >"../victim-$name"
    ln -s "../victim-$name" "$name"
done
plot=()
[ "$gnuplot_here" = 1 ] && plot=(--plot=p.svg)
"$indexcon" simulate --csv=m.csv --trace=t.trace "${plot[@]}" ../M.TX6 >/dev/null 2>../planted.err ||
    fail "simulate with links planted failed: $(cat ../planted.err)"
for name in "${planted_names[@]}"; do
    [ "$(cat "../victim-$name")" = "precious $name" ] || fail "written through the link at $name"
done
for name in m.csv t.trace ${plot:+p.svg}; do
    [ -f "$name" ] && [ ! -L "$name" ] || fail "$name is not a file of its own"
done
cmp -s m.csv ../plain/m.csv || fail "the CSV differs from the one written without links"
cmp -s t.trace ../plain/t.trace || fail "the trace differs from the one written without links"
[ "$gnuplot_here" = 0 ] || grep -q '<svg' p.svg || fail "p.svg is no plot"
left="$(ls -A | grep -v -x -e m.csv -e t.trace -e p.svg -e m.csv.part -e t.trace.part -e p.svg.part.dat -e p.svg.part.svg)"
[ -z "$left" ] || fail "left in the folder: $left"
cd "$work" || exit 1

# Every control byte in the names: the files take those names exactly.
mkdir control
cd control || exit 1
bytes="$(printf '%b' "$(printf '\\%03o' $(seq 1 31) 127)")"
"$indexcon" simulate "--csv=c$bytes.csv" "--trace=t$bytes.trace" ../M.TX6 >/dev/null 2>../control.err ||
    fail "simulate with control bytes in the names failed: $(cat ../control.err)"
cmp -s "c$bytes.csv" ../plain/m.csv || fail "the CSV with control bytes in its name is not there"
cmp -s "t$bytes.trace" ../plain/t.trace || fail "the trace with control bytes in its name is not there"
if [ "$gnuplot_here" = 1 ]; then
    # A name that would be gnuplot commands, were any byte of it read as such.
    "$indexcon" simulate --plot=$'p\nsystem "touch PWNED"\n'"$bytes.svg" ../M.TX6 >/dev/null 2>../plot.err ||
        fail "simulate --plot with control bytes in the name failed: $(cat ../plot.err)"
    [ ! -e PWNED ] && [ ! -e ../PWNED ] || fail "a byte of the plot's name ran as a gnuplot command"
    grep -q '<svg' $'p\nsystem "touch PWNED"\n'"$bytes.svg" || fail "the plot with control bytes in its name is not there"
fi
entries="$(find . -mindepth 1 -maxdepth 1 -printf x | wc -c)"
[ "$entries" = $((2 + gnuplot_here)) ] || fail "left in the folder: $(ls -A | od -c | head)"
# A refusal names the file with its control bytes escaped.
"$indexcon" simulate "--csv=none/c$bytes.csv" ../M.TX6 >/dev/null 2>../refused.err
grep -qF 'indexcon simulate: --csv: cannot write none/c\x01\x02' ../refused.err || fail "the refusal said: $(od -c ../refused.err | head -3)"
! grep -q $'\x1b' ../refused.err || fail "the refusal sent an escape"
cd "$work" || exit 1

rm -rf "$work"
if [ "$failures" -ne 0 ]; then
    echo "output files e2e: $failures check(s) failed" >&2
    exit 1
fi
echo "output files e2e: ok"
