#!/usr/bin/python3
"""What a window manager does for a window, for tests under Xvfb (which runs none).

Usage: xwm.py close <window id>
  Sends the window the WM_DELETE_WINDOW client message, as a window manager
  does when the user closes the window.
Usage: xwm.py managed
  Succeeds when a window manager runs on the display (it has announced itself
  on the root window, as EWMH window managers do once they manage windows).
Usage: xwm.py keys <text>
  Gives every character of the text beyond ASCII that the keyboard map lacks
  a key of its own, for good. xdotool otherwise types such a character by
  mapping it onto its scratch key for the moment of the key press, and a
  program that reads the key after the map is put back sees another key or
  none.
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


def keys(text):
    d = display.Display()
    first = d.display.info.min_keycode
    count = d.display.info.max_keycode - first + 1
    mapping = d.get_keyboard_mapping(first, count)
    width = len(mapping[0])
    present = {keysym for row in mapping for keysym in row}
    # Keys without symbols, but the lowest (which X keeps) and the highest
    # (xdotool's scratch key).
    spare = [first + i for i, row in enumerate(mapping) if not any(row)][1:-1]
    for ch in dict.fromkeys(text):
        code = ord(ch)
        if code < 0x80:
            continue
        keysym = code if code < 0x100 else 0x01000000 | code
        if keysym in present:
            continue
        if not spare:
            raise SystemExit("no spare key left for " + ch)
        d.change_keyboard_mapping(spare.pop(0), [[keysym, keysym] + [0] * (width - 2)])
        present.add(keysym)
    d.sync()
    d.close()


def main(argv):
    if len(argv) == 1 and argv[0] == "managed":
        raise SystemExit(0 if managed() else 1)
    if len(argv) == 2 and argv[0] == "keys":
        keys(argv[1])
        return
    if len(argv) != 2 or argv[0] != "close":
        raise SystemExit(__doc__)
    close(int(argv[1], 0))


if __name__ == "__main__":
    main(sys.argv[1:])
