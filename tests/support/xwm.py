#!/usr/bin/python3
"""What a window manager does for a window, for tests under Xvfb (which runs none).

Usage: xwm.py close <window id>
  Sends the window the WM_DELETE_WINDOW client message, as a window manager
  does when the user closes the window.
"""
import sys

from Xlib import X, display, protocol


def close(window_id):
    d = display.Display()
    window = d.create_resource_object("window", window_id)
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(
        window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    d.sync()  # the server has taken the event before this client goes
    d.close()


def main(argv):
    if len(argv) != 2 or argv[0] != "close":
        raise SystemExit(__doc__)
    close(int(argv[1], 0))


if __name__ == "__main__":
    main(sys.argv[1:])
