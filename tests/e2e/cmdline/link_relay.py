#!/usr/bin/python3
"""A TCP relay on a free loopback port to HOST:PORT, for links that stall, crawl or lag.

  link_relay.py PORTFILE HOST PORT stall BYTES
      passes the first BYTES bytes the server sends, then nothing more in
      either direction; both connections stay open.
  link_relay.py PORTFILE HOST PORT stall-logon
      passes the SSH key exchange up to the client's NEWKEYS message, then
      nothing more in either direction (the logon that follows stalls).
  link_relay.py PORTFILE HOST PORT crawl CHUNK PAUSE
      passes what the server sends CHUNK bytes at a time, PAUSE seconds apart.
  link_relay.py PORTFILE HOST PORT delay SECONDS
      passes everything the server sends SECONDS after it came, in order.
  link_relay.py PORTFILE HOST PORT batch PERIOD
      passes what the server sent every PERIOD seconds, all at once.

The port it listens on is written to PORTFILE once it listens.
"""
import collections
import os
import socket
import struct
import sys
import threading
import time

NEWKEYS = 21


def hold():
    # Stalled: the connections stay open, and nothing more is read or passed.
    while True:
        time.sleep(3600)


def pump(src, dst, stalled, limit=None, chunk=65536, pause=0.0):
    passed = 0
    while not stalled.is_set():
        try:
            data = src.recv(chunk)
        except OSError:
            return
        if not data:
            try:
                dst.shutdown(socket.SHUT_WR)
            except OSError:
                pass
            return
        if stalled.is_set():
            break
        if limit is not None and passed + len(data) >= limit:
            dst.sendall(data[: limit - passed])
            stalled.set()
            break
        try:
            dst.sendall(data)
        except OSError:
            return
        passed += len(data)
        if pause:
            time.sleep(pause)
    hold()


def pump_until_newkeys(src, dst, stalled):
    """Client to server: the banner line, then the clear-text packets of the
    key exchange, up to and with the client's NEWKEYS."""
    pending = b""
    banner_done = False
    while not stalled.is_set():
        try:
            data = src.recv(65536)
        except OSError:
            return
        if not data:
            return
        pending += data
        cut = None
        while True:
            if not banner_done:
                end = pending.find(b"\n")
                if end < 0:
                    break
                dst.sendall(pending[: end + 1])
                pending = pending[end + 1 :]
                banner_done = True
                continue
            if len(pending) < 6:
                break
            length = struct.unpack(">I", pending[:4])[0]
            if len(pending) < 4 + length:
                break
            packet, pending = pending[: 4 + length], pending[4 + length :]
            dst.sendall(packet)
            if packet[5] == NEWKEYS:
                cut = True
                break
        if cut:
            stalled.set()
            break
    hold()


def delayed(src, dst, stalled, lag=None, period=None):
    """Server to client: each piece passed lag seconds after it came, or all
    that came passed at every period."""
    queue = collections.deque()
    lock = threading.Condition()
    done = []

    def reader():
        while True:
            try:
                data = src.recv(65536)
            except OSError:
                data = b""
            with lock:
                queue.append((time.monotonic(), data))
                lock.notify()
            if not data:
                return

    threading.Thread(target=reader, daemon=True).start()
    start = time.monotonic()
    while not done:
        with lock:
            while not queue:
                lock.wait()
            came, data = queue[0]
        if lag is not None:
            wait = came + lag - time.monotonic()
        else:
            ticks = int((time.monotonic() - start) / period) + 1
            wait = start + ticks * period - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        with lock:
            pieces = [queue.popleft()] if lag is not None else [queue.popleft() for _ in range(len(queue))]
        for _, piece in pieces:
            try:
                if piece:
                    dst.sendall(piece)
                else:
                    dst.shutdown(socket.SHUT_WR)
                    done.append(True)
                    break
            except OSError:
                return


def main():
    port_file, host, port, mode = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(port_file + ".tmp", port_file)
    held = []
    while True:
        client, _ = listener.accept()
        server = socket.create_connection((host, port))
        held.append((client, server))
        stalled = threading.Event()
        up = (pump_until_newkeys if mode == "stall-logon" else pump, (client, server, stalled), {})
        down = (pump, (server, client, stalled), {})
        if mode == "stall":
            down[2]["limit"] = int(sys.argv[5])
        elif mode == "crawl":
            down[2].update(chunk=int(sys.argv[5]), pause=float(sys.argv[6]))
        elif mode == "delay":
            down = (delayed, (server, client, stalled), {"lag": float(sys.argv[5])})
        elif mode == "batch":
            down = (delayed, (server, client, stalled), {"period": float(sys.argv[5])})
        for target, args, kwargs in (up, down):
            threading.Thread(target=target, args=args, kwargs=kwargs, daemon=True).start()


if __name__ == "__main__":
    main()
