#!/usr/bin/env python3
"""A relay between a console and a card server's Unix socket that holds
every chunk it carries for a while each way, as a network would, and counts
the bytes it carried. For scripts/bench-remote.sh.

Usage: delay-relay.py LISTEN TARGET DELAY_MS COUNTS [CONNECTIONS] [SECONDS]

It listens on the Unix socket LISTEN and relays each connection to the
Unix socket TARGET, every chunk held DELAY_MS milliseconds from its arrival
(a delay line: chunks behind it wait their own time, not its). It serves
CONNECTIONS connections (default 1), one at a time, and ends after them or
after SECONDS (default 3600). Local sockets only; nothing else is reached.

COUNTS gets one line, written on SIGUSR1 and at the end:
  to_server BYTES to_console BYTES chunks N held_ms MEAN lines_to_server N
(the bytes each way so far, the chunks carried, the mean time a chunk was
held from its arrival to its forwarding, the lines sent to the server: a
card server's requests).
"""
import os
import select
import signal
import socket
import sys
import time


class Counts:
    def __init__(self, path):
        self.path = path
        self.to_server = 0
        self.to_console = 0
        self.chunks = 0
        self.held = 0.0
        self.lines_to_server = 0

    def note(self, data, towards_server, held):
        if towards_server:
            self.to_server += len(data)
            self.lines_to_server += data.count(b"\n")
        else:
            self.to_console += len(data)
        self.chunks += 1
        self.held += held

    def write(self, *_):
        mean = self.held / self.chunks * 1000.0 if self.chunks else 0.0
        with open(self.path, "w") as out:
            out.write(f"to_server {self.to_server} to_console {self.to_console} "
                      f"chunks {self.chunks} held_ms {mean:.3f} "
                      f"lines_to_server {self.lines_to_server}\n")


def relay(console, server, delay, counts, deadline):
    """Carries one connection until either side closes or time runs out."""
    ends = {console: server, server: console}
    queued = {console: [], server: []}  # per destination: (due, arrived, bytes)
    open_sides = {console, server}
    while open_sides == {console, server} or any(queued.values()):
        now = time.monotonic()
        if now >= deadline:
            return
        for destination, chunks in queued.items():
            while chunks and chunks[0][0] <= now:
                _, arrived, data = chunks.pop(0)
                try:
                    destination.sendall(data)
                except OSError:
                    return
                counts.note(data, destination is server, time.monotonic() - arrived)
        if open_sides != {console, server} and not any(queued.values()):
            return
        dues = [chunks[0][0] for chunks in queued.values() if chunks]
        timeout = max(0.0, min(dues) - time.monotonic()) if dues else deadline - now
        readable, _, _ = select.select(list(open_sides), [], [], timeout)
        for side in readable:
            arrived = time.monotonic()
            try:
                data = side.recv(65536)
            except OSError:
                data = b""
            if not data:
                open_sides.discard(side)
                continue
            queued[ends[side]].append((arrived + delay, arrived, data))


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    listen_path, target_path = sys.argv[1], sys.argv[2]
    delay = float(sys.argv[3]) / 1000.0
    counts = Counts(sys.argv[4])
    connections = int(sys.argv[5]) if len(sys.argv) > 5 else 1
    deadline = time.monotonic() + (float(sys.argv[6]) if len(sys.argv) > 6 else 3600.0)
    signal.signal(signal.SIGUSR1, counts.write)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    if os.path.exists(listen_path):
        os.unlink(listen_path)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(listen_path)
    listener.listen(1)
    try:
        for _ in range(connections):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([listener], [], [], left)[0]:
                break
            console, _ = listener.accept()
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(target_path)
            try:
                relay(console, server, delay, counts, deadline)
            finally:
                console.close()
                server.close()
    finally:
        counts.write()
        listener.close()
        os.unlink(listen_path)


if __name__ == "__main__":
    main()
