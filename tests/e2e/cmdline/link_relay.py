#!/usr/bin/python3
"""A TCP relay on a free loopback port to HOST:PORT, for links that stall or crawl.

  link_relay.py PORTFILE HOST PORT stall BYTES
      passes the first BYTES bytes the server sends, then nothing more in
      either direction; both connections stay open.
  link_relay.py PORTFILE HOST PORT crawl CHUNK PAUSE
      passes what the server sends CHUNK bytes at a time, PAUSE seconds apart.

The port it listens on is written to PORTFILE once it listens.
"""
import os
import socket
import sys
import threading
import time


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
    # Stalled: the connections stay open, and nothing more is read or passed.
    while True:
        time.sleep(3600)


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
        down = {}
        if mode == "stall":
            down = {"limit": int(sys.argv[5])}
        elif mode == "crawl":
            down = {"chunk": int(sys.argv[5]), "pause": float(sys.argv[6])}
        threading.Thread(target=pump, args=(client, server, stalled), daemon=True).start()
        threading.Thread(target=pump, args=(server, client, stalled), kwargs=down, daemon=True).start()


if __name__ == "__main__":
    main()
