#!/usr/bin/env bash
# The card server started as its systemd unit starts it, without systemd:
# its ExecStart= (the options of its Environment=, the program and the
# socket's folder moved under scratch folders) run by a user of no
# privilege whose group is the socket's, with the unit's AmbientCapabilities=
# and CapabilityBoundingSet= and no new privileges. Where the machine cannot
# do port I/O at all the simulated card stands in for the ports. Then:
# the server holds no capability (CapEff, CapPrm and CapAmb 0), its socket
# is 0660 in its group, a member of the group is greeted and a user outside
# it is refused. Needs root (to become those users); without it, says so
# and passes.
# Usage: card_service_run.sh UNIT_FILE UNPACKED_ROOT
set -uo pipefail
unit="${1:?usage: $0 UNIT_FILE UNPACKED_ROOT}"
root="$(realpath "${2:?usage: $0 UNIT_FILE UNPACKED_ROOT}")"
failures=0
fail() { echo "card service FAIL: $*" >&2; failures=$((failures + 1)); }
if [ "$(id -u)" -ne 0 ]; then
    echo "card service: SKIPPED running the unit's command: it needs root to take the unit's user"
    exit 0
fi
for tool in setpriv socat; do
    command -v "$tool" >/dev/null || { echo "card service FAIL: $tool is missing" >&2; exit 1; }
done

setting() { sed -n "s/^$1=//p" "$unit" | tail -n 1; }
scratch="$(mktemp -d)"
server=""
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$scratch"' EXIT
# The unit's user and group are made at its start; these stand in for them.
service_uid=64011 group_gid=64012 member_uid=64013 stranger_uid=64014
run="$scratch/run/$(setting RuntimeDirectory)"
mkdir -p "$run"
chmod 755 "$scratch" "$scratch/run"
chown "$service_uid:$group_gid" "$run"
chmod "$(setting RuntimeDirectoryMode)" "$run"
[ "$(setting Group)" = indexcon ] || fail "the unit's Group= is '$(setting Group)', not indexcon"

# ExecStart= with $INDEXCON_CARD_OPTIONS as the unit's Environment= sets it.
options="$(sed -n 's/^Environment=INDEXCON_CARD_OPTIONS=//p' "$unit")"
command="$(setting ExecStart)"
command="${command//\$INDEXCON_CARD_OPTIONS/$options}"
command="${command//\/run\/indexcon\//$run/}"
command="${command/#\/usr\/bin\//$root/usr/bin/}"
read -r -a argv <<<"$command"
socket="$(printf '%s\n' "${argv[@]}" | sed -n 's/^--listen=//p')"

capabilities() {  # "+name,+name" for setpriv from a unit's list of CAP_NAME
    local list="" cap
    for cap in $1; do list+="${list:+,}+$(tr 'A-Z' 'a-z' <<<"${cap#CAP_}")"; done
    echo "$list"
}
ambient="$(capabilities "$(setting AmbientCapabilities)")"
bounding="$(capabilities "$(setting CapabilityBoundingSet)")"
[ "$ambient" = "+sys_rawio" ] || fail "the unit grants '$(setting AmbientCapabilities)', not CAP_SYS_RAWIO alone"
as_service=(setpriv --reuid="$service_uid" --regid="$group_gid" --clear-groups --inh-caps="-all,$ambient"
            --ambient-caps="$ambient" --bounding-set="-all,$bounding")
[ "$(setting NoNewPrivileges)" = yes ] && as_service+=(--no-new-privs)

start() {  # the server in the background; false when it ended at once
    (umask "$(setting UMask)" && exec "${as_service[@]}" "$@") >"$scratch/server.log" 2>&1 &
    server=$!
    for _ in $(seq 100); do
        [ -S "$socket" ] && return 0
        kill -0 "$server" 2>/dev/null || { wait "$server"; server=""; return 1; }
        sleep 0.05
    done
    fail "the server made no socket at $socket in 5 s: $(cat "$scratch/server.log")"
    return 1
}
if ! start "${argv[@]}"; then
    if grep -q 'this machine cannot do direct port I/O' "$scratch/server.log"; then
        echo "card service: this machine cannot do port I/O; the simulated card stands in for the ports"
        sim=()
        for arg in "${argv[@]}"; do
            case "$arg" in --card=ports) sim+=(--card=sim --sim-socket=off) ;; --base=*) ;; *) sim+=("$arg") ;; esac
        done
        start "${sim[@]}" || fail "the server on the simulated card did not start: $(cat "$scratch/server.log")"
    else
        fail "the server did not start as its unit starts it: $(cat "$scratch/server.log")"
    fi
fi

if [ -n "$server" ]; then
    for field in CapEff CapPrm CapAmb; do
        held="$(sed -n "s/^$field:[[:space:]]*//p" "/proc/$server/status")"
        [ "$held" = 0000000000000000 ] || fail "the running server's $field is $held, not 0"
    done
    [ "$(stat -c '%a %g' "$socket")" = "660 $group_gid" ] ||
        fail "the socket is $(stat -c '%a, group %g' "$socket"), not 660 in the group $group_gid"
    greeting="$(setpriv --reuid="$member_uid" --regid="$member_uid" --groups="$group_gid" \
                timeout 5 socat -t 1 - "UNIX-CONNECT:$socket" </dev/null 2>&1 | head -n 1)"
    [[ "$greeting" == "indexcon-card "*" protocol "* ]] || fail "a member of the group was not greeted: $greeting"
    if setpriv --reuid="$stranger_uid" --regid="$stranger_uid" --clear-groups \
            timeout 5 socat -t 1 - "UNIX-CONNECT:$socket" </dev/null >/dev/null 2>&1; then
        fail "a user outside the group reached the socket"
    fi
fi
exit $((failures > 0))
