#!/usr/bin/python3
"""The window sample as a screen reader and a GUI test tool meet it, on a private session
bus (run under dbus-run-session) and an X server of its own: every control is found
by role and name, a click at the centre of its extents reaches it, its action does what a
click does, and the keyboard alone moves the focus and toggles.

Usage: window_sample_test.py WINDOW_SAMPLE"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

import atspi_support as support  # noqa: E402


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def main(argv):
    support.own_display()
    process = support.start([argv[1], "--plain"])
    try:
        app = support.find_app(process, "window-sample")
        # The accessible frame exists before the window is on screen; clicks wait for that.
        frame = app.getChildAtIndex(0)
        support.wait_for(lambda: frame.getState().contains(pyatspi.STATE_SHOWING), what="the window on screen")
        support.dump(app)
        controls = {
            "Input A": pyatspi.ROLE_LABEL,
            "Phono": pyatspi.ROLE_TOGGLE_BUTTON,
            "Direct Thru": pyatspi.ROLE_PUSH_BUTTON,
            "Store startup configuration": pyatspi.ROLE_PUSH_BUTTON,
            "About": pyatspi.ROLE_PUSH_BUTTON,
            "Control panel 0.1": pyatspi.ROLE_LABEL,
        }
        for name, role in controls.items():
            assert support.find(app, role, name) is not None, "no %s named %r" % (pyatspi.Role(role), name)

        phono = support.find(app, pyatspi.ROLE_TOGGLE_BUTTON, "Phono")
        about = support.find(app, pyatspi.ROLE_PUSH_BUTTON, "About")
        thru = support.find(app, pyatspi.ROLE_PUSH_BUTTON, "Direct Thru")
        store = support.find(app, pyatspi.ROLE_PUSH_BUTTON, "Store startup configuration")

        def has(node, state):
            return node.getState().contains(state)

        assert has(phono, pyatspi.STATE_SENSITIVE) and has(phono, pyatspi.STATE_FOCUSABLE)
        assert not has(phono, pyatspi.STATE_CHECKED)
        assert phono.queryText().getText(0, -1) == "Phono"

        # The mouse at the centre of the extents reaches the control they belong to.
        ext = phono.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        xdotool("mousemove", str(ext.x + ext.width // 2), str(ext.y + ext.height // 2), "click", "1")
        support.wait_for(lambda: has(phono, pyatspi.STATE_CHECKED), what="Phono checked after a click at its centre")
        support.wait_for(lambda: has(phono, pyatspi.STATE_FOCUSED), what="Phono focused after the click")

        # The action goes the same way.
        action = phono.queryAction()
        assert [action.getName(i) for i in range(action.nActions)] == ["click", "toggle"]
        assert action.doAction(1)
        support.wait_for(lambda: not has(phono, pyatspi.STATE_CHECKED), what="Phono unchecked by its action")

        # The keyboard alone: Tab onwards, Shift+Tab back, Space toggles.
        xdotool("key", "Tab")
        support.wait_for(lambda: has(thru, pyatspi.STATE_FOCUSED), what="Tab to Direct Thru")
        xdotool("key", "shift+Tab")
        support.wait_for(lambda: has(phono, pyatspi.STATE_FOCUSED), what="Shift+Tab back to Phono")
        xdotool("key", "space")
        support.wait_for(lambda: has(phono, pyatspi.STATE_CHECKED), what="Space toggling Phono")
        # The button bar is right-aligned: "Store ..." is drawn rightmost, so it is last.
        xdotool("key", "shift+Tab")
        support.wait_for(lambda: has(store, pyatspi.STATE_FOCUSED), what="Shift+Tab wrapping to the last button")
        xdotool("key", "shift+Tab")
        support.wait_for(lambda: has(about, pyatspi.STATE_FOCUSED), what="Shift+Tab to About, left of it")
        assert not has(phono, pyatspi.STATE_FOCUSED)

        # Focus through AT-SPI.
        assert thru.queryComponent().grabFocus()
        support.wait_for(lambda: has(thru, pyatspi.STATE_FOCUSED), what="grabFocus on Direct Thru")
        print("window sample: accessible tree, mouse, actions and keyboard agree")
        return 0
    finally:
        process.terminate()
        process.wait(timeout=10)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
