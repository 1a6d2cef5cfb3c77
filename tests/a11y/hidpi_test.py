#!/usr/bin/python3
"""The control panel on a screen of scale 2 (GDK_SCALE=2), as a GUI test tool meets it (run
under dbus-run-session, on an X server of its own):
  - the accessible extents are in the window's units: the frame's extents are half the X
    window's size in device pixels;
  - a click through XTest at the centre of each control's extents (doubled to device pixels)
    reaches that control: each switch of both channels takes the value clicked, and the
    Startup and Current buttons change the page.

Usage: hidpi_test.py CORVID_DECK_SIM CORVID_DECK_PANEL"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

import atspi_support as support  # noqa: E402

has = support.has
child_named = support.child_named

SCALE = 2


def x_window_size(title):
    window = support.wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                                                     capture_output=True, text=True).stdout.split(),
                              what="the panel's X window")[0]
    out = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True, text=True, check=True).stdout
    size = next(line for line in out.splitlines() if "Geometry:" in line).split()[-1]
    w, h = size.split("x")
    return int(w), int(h)


def main(argv):
    support.own_display("2560x1600x24")
    os.environ["GDK_SCALE"] = str(SCALE)
    sim = support.Simulator(argv[1], argv[2])
    try:
        app = support.find_app(sim.process, support.PANEL_APP)
        frame = app.getChildAtIndex(0)
        support.wait_for(lambda: frame.getState().contains(pyatspi.STATE_SHOWING), what="the window on screen")
        ext = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        device = x_window_size(frame.name)
        print("frame extents", ext.width, "x", ext.height, "X window", device)
        assert (SCALE * ext.width, SCALE * ext.height) == device, (ext.width, ext.height, device)

        strips = {c: support.wait_for(lambda c=c: support.find(app, pyatspi.ROLE_PANEL, c), what="the strip " + c)
                  for c in ("Deck A, inputs 3 and 4", "Deck B, inputs 5 and 6")}
        for channel, strip in strips.items():
            phono = child_named(strip, pyatspi.ROLE_RADIO_BUTTON, "Phono")
            line = child_named(strip, pyatspi.ROLE_RADIO_BUTTON, "Line")
            thru = child_named(strip, pyatspi.ROLE_TOGGLE_BUTTON, "Direct Thru")
            support.wait_for(lambda: has(phono, pyatspi.STATE_SENSITIVE) and
                             (has(phono, pyatspi.STATE_CHECKED) or has(line, pyatspi.STATE_CHECKED)),
                             what="the switches of %s showing the interface's values" % channel)
            for target, other in ((phono, line), (line, phono)) if has(line, pyatspi.STATE_CHECKED) else \
                    ((line, phono), (phono, line)):
                support.click_centre(target, SCALE)
                support.wait_for(lambda: has(target, pyatspi.STATE_CHECKED) and not has(other, pyatspi.STATE_CHECKED),
                                 what="%s %s chosen by a click at its centre" % (channel, target.name))
            for _ in range(2):
                was = has(thru, pyatspi.STATE_CHECKED)
                support.click_centre(thru, SCALE)
                support.wait_for(lambda: has(thru, pyatspi.STATE_CHECKED) != was,
                                 what="%s Direct Thru toggled by a click at its centre" % channel)
            print(channel, "- Phono, Line and Direct Thru each reacted to a click at their centre")

        support.click_centre(support.find_button(app, "Startup"), SCALE)
        support.wait_for(lambda: support.find(app, pyatspi.ROLE_PUSH_BUTTON, "Unlock startup configuration"), what="the startup page")
        support.click_centre(support.find_button(app, "Current"), SCALE)
        support.wait_for(lambda: support.find(app, pyatspi.ROLE_PUSH_BUTTON, "Unlock startup configuration") is None, what="the current page")
        print("Startup and Current changed the page")
        return 0
    finally:
        sim.quit()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
