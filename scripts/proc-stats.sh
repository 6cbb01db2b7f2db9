# What a running process has cost, read from /proc, for the benchmarks and
# the tests that measure idle CPU and wake-ups.
# Source it: source scripts/proc-stats.sh

# utime + stime of process PID, in clock ticks (getconf CLK_TCK a second).
# The fields are counted after the command name, which may hold spaces.
cpu_ticks() {
    local stat
    stat="$(cat "/proc/$1/stat")" || return 1
    stat="${stat##*) }"    # the fields after the command name
    # shellcheck disable=SC2086  # split into fields on purpose
    set -- $stat           # $1 is field 3 (state); utime is field 14
    echo $(( ${12} + ${13} ))
}

# Nanoseconds process PID has run on a CPU (0 where schedstat is missing).
run_ns() { [ -r "/proc/$1/schedstat" ] && cut -d' ' -f1 "/proc/$1/schedstat" || echo 0; }

# How many times process PID went to sleep of its own accord and woke again.
wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }
