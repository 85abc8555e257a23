#!/usr/bin/python3
"""What a window manager does for a window, for tests under Xvfb (which runs none).

Usage: xwm.py close <window id>
  Sends the window the WM_DELETE_WINDOW client message, as a window manager
  does when the user closes the window.
Usage: xwm.py managed
  Succeeds when a window manager runs on the display (it has announced itself
  on the root window, as EWMH window managers do once they manage windows).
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


def managed():
    d = display.Display()
    check = d.screen().root.get_full_property(d.intern_atom("_NET_SUPPORTING_WM_CHECK"), X.AnyPropertyType)
    d.close()
    return check is not None and len(check.value) > 0


def main(argv):
    if len(argv) == 1 and argv[0] == "managed":
        raise SystemExit(0 if managed() else 1)
    if len(argv) != 2 or argv[0] != "close":
        raise SystemExit(__doc__)
    close(int(argv[1], 0))


if __name__ == "__main__":
    main(sys.argv[1:])
