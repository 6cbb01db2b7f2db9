#!/usr/bin/env bash
# Checks the machine code of portlink's exports in a built library:
# Out and Inp are one byte-wide port instruction each (the byte through AL,
# the port through DX), Inp zero-extends the byte it reads and Test its
# result, nothing is called, and under the Windows calling convention each
# function removes its own arguments (ret $N).
#
# Usage: check_port_code.sh OBJDUMP LIBRARY stdcall|plain
# Prints one "PASS: ..." or "FAIL: ..." line per check; exits 1 on any FAIL.
set -uo pipefail

if [ $# -ne 3 ] || { [ "$3" != stdcall ] && [ "$3" != plain ]; }; then
    echo "usage: $0 OBJDUMP LIBRARY stdcall|plain" >&2
    exit 2
fi
objdump_tool=$1 library=$2 convention=$3
failures=0

pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

disassembly=$("$objdump_tool" -d --no-show-raw-insn "$library") || {
    fail "$objdump_tool could not disassemble $library"
    exit 1
}

# The instructions of one function, one per line with single spaces, from
# its label to its first return (the padding after it is not the function's).
function_body() {
    local name=$1
    awk -v name="$name" '
        $0 ~ "^[0-9a-f]+ <_?" name "(@[0-9]+)?>:$" { inside = 1; next }
        inside && /^$/ { exit }
        inside {
            split($0, field, "\t")
            text = field[2]
            gsub(/ +/, " ", text); sub(/ $/, "", text)
            if (text == "") next
            print text
            if (text ~ /^ret/) exit
        }' <<<"$disassembly"
}

# Port instructions of any width, including the string forms.
port_instructions() { grep -E '^(in|out|ins|outs)[bwl]?( |$)' || true; }

check_return() {
    local name=$1 body=$2 stack_bytes=$3
    local last
    last=$(tail -n 1 <<<"$body")
    local expected=ret
    [ "$convention" = stdcall ] && expected="ret \$0x$stack_bytes"
    if [ "$last" = "$expected" ]; then
        pass "$name returns with '$expected'"
    else
        fail "$name should end in '$expected', ends in '$last'"
    fi
}

check_no_calls() {
    local name=$1 body=$2
    if grep -qE '^(call|lock|pause)' <<<"$body"; then
        fail "$name calls out or locks: $(grep -E '^(call|lock|pause)' <<<"$body" | head -n 1)"
    else
        pass "$name calls nothing and takes no lock"
    fi
}

check_one_port_instruction() {
    local name=$1 body=$2 expected=$3
    local ports count
    ports=$(port_instructions <<<"$body")
    count=$(grep -c . <<<"$ports")
    if [ "$count" -eq 1 ] && [ "$ports" = "$expected" ]; then
        pass "$name is one port instruction: $expected"
    else
        fail "$name should hold exactly one '$expected', holds $count: $(tr '\n' ';' <<<"$ports")"
    fi
}

out_body=$(function_body Out)
inp_body=$(function_body Inp)
test_body=$(function_body Test)
for name in Out Inp Test; do
    body_var="$(tr '[:upper:]' '[:lower:]' <<<"$name")_body"
    if [ -z "${!body_var}" ]; then
        fail "no code found for $name in $library"
        echo "$failures checks failed"
        exit 1
    fi
done

# Out: the byte written is AL, so only the low 8 bits of the value reach the
# port (Out(0x301, 0x1FF) writes 0xFF).
check_one_port_instruction Out "$out_body" "out %al,(%dx)"
check_no_calls Out "$out_body"
# Inp: the byte read lands in AL and must be widened with zeros, so a port
# that reads 0x80 gives 128.
check_one_port_instruction Inp "$inp_body" "in (%dx),%al"
if awk '/^in \(%dx\),%al$/ { seen = 1; next }
        seen && /^movz(bl|bw|x) %al,%(e?ax)$/ { found = 1 }
        END { exit !found }' <<<"$inp_body"; then
    pass "Inp zero-extends AL after the read"
else
    fail "Inp has no zero extension of AL after the read: $(tr '\n' ';' <<<"$inp_body")"
fi
check_no_calls Inp "$inp_body"
if [ -z "$(port_instructions <<<"$test_body")" ]; then
    pass "Test touches no port"
else
    fail "Test holds a port instruction"
fi

# Test: its 16-bit result widened with zeros before the return, so that
# Test(65535) reads as 0 in a 32-bit int too: the last write of the result
# register is a zero extension of a 16-bit register (an unoptimised build
# widens %di and pops its frame pointer after it).
if awk '/^ret/ { returned = widened; exit }
        /^movz(wl|x) %[a-z0-9]+,%eax$/ { widened = 1; next }
        /,%(eax|ax|al|ah|rax)$/ { widened = 0 }
        END { exit !returned }' <<<"$test_body"; then
    pass "Test zero-extends its result just before the return"
else
    fail "Test returns without zero-extending AX: $(tr '\n' ';' <<<"$test_body")"
fi
check_return Test "$test_body" 4
check_return Out "$out_body" 8
check_return Inp "$inp_body" 4

[ "$failures" -eq 0 ]
