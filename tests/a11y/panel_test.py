#!/usr/bin/python3
"""The control panel on the emulated Corvid Deck as a screen reader user and a GUI test
tool meet it (run under dbus-run-session, on an X server of its own):
  - every control is found by role and name, in strips named by their channel;
  - "click" on Phono of channel 3 through AT-SPI writes the same vendor request as a mouse
    click at the centre of its extents, and the checked state follows;
  - unplugged, the switches are not sensitive and the info bar's message is readable;
  - with the keyboard alone the startup configuration is unlocked, changed and stored.

Usage: panel_test.py CORVID_DECK_SIM CORVID_DECK_PANEL"""

import os
import queue
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

import atspi_support as support  # noqa: E402


class Simulator:
    """The emulator with the panel on it; its commands in, its report lines out."""

    def __init__(self, sim, panel):
        env = dict(os.environ)
        env.pop("NO_AT_BRIDGE", None)
        self.process = subprocess.Popen([sim, "--", panel], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        env=env)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def command(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()

    def transfers(self):
        """The vendor transfers the firmware saw (the last 20), as logged."""
        while not self.lines.empty():
            self.lines.get_nowait()
        self.command("log")
        deadline = time.monotonic() + 10
        head = None
        while head is None and time.monotonic() < deadline:
            line = self.lines.get(timeout=10)
            if line.startswith("sim: ") and "vendor transfers" in line:
                head = int(line.split()[1])
        shown = min(head, 20)
        return [self.lines.get(timeout=10).strip() for _ in range(shown)]

    def quit(self):
        try:
            self.command("quit")
            self.process.wait(timeout=15)
        except (BrokenPipeError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()


def has(node, state):
    return node.getState().contains(state)


def child_named(node, role, name):
    for n, _ in support.walk(node):
        if n.getRole() == role and n.name == name:
            return n
    return None


def new_writes(before, after):
    """Writes (host to device, 40) that appeared after the earlier log."""
    fresh = after[len(before):] if after[:len(before)] == before else after
    return [line for line in fresh if line.startswith("40 ")]


def click_centre(node):
    ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(ext.x + ext.width // 2), str(ext.y + ext.height // 2), "click", "1"],
                   check=True)


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)


def focused_control(app):
    """The focusable control that has the focus (the window's own widgets hold it too)."""
    for n, _ in support.walk(app):
        if has(n, pyatspi.STATE_FOCUSED) and n.getRole() not in (pyatspi.ROLE_FILLER, pyatspi.ROLE_FRAME):
            ext = n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return (n.getRole(), n.name, ext.x, ext.y)
    return None


def tab_to(app, node, limit=30):
    # Each Tab waits until the focus has moved before the next one: a slow program (the
    # sanitizer build) would otherwise be sent past the control.
    for _ in range(limit):
        if has(node, pyatspi.STATE_FOCUSED):
            return
        before = focused_control(app)
        key("Tab")
        try:
            support.wait_for(lambda: has(node, pyatspi.STATE_FOCUSED) or focused_control(app) != before,
                             timeout=10.0, what="the focus to move")
        except AssertionError:
            pass
    raise AssertionError("Tab never reached %r" % node.name)


def main(argv):
    support.own_display()
    sim = Simulator(argv[1], argv[2])
    try:
        app = support.find_app(sim.process, "com.velmora.CorvidDeckPanel")
        frame = app.getChildAtIndex(0)
        support.wait_for(lambda: frame.getState().contains(pyatspi.STATE_SHOWING), what="the window on screen")

        strips = {}
        for channel in ("Channel 3", "Channel 5"):
            strips[channel] = support.wait_for(lambda c=channel: support.find(app, pyatspi.ROLE_PANEL, c),
                                               what="the strip " + channel)
        for strip in strips.values():
            assert child_named(strip, pyatspi.ROLE_TOGGLE_BUTTON, "Direct Thru") is not None
            assert child_named(strip, pyatspi.ROLE_RADIO_BUTTON, "Phono") is not None
            assert child_named(strip, pyatspi.ROLE_RADIO_BUTTON, "Line") is not None
        for name in ("About", "Channel Setup", "Current", "Startup"):
            assert support.find(app, pyatspi.ROLE_PUSH_BUTTON, name) is not None, name
        info = support.find(app, pyatspi.ROLE_PANEL, "Information")
        assert info is not None and info.description
        print("--- the panel as a screen reader sees it")
        support.dump(app)

        phono3 = child_named(strips["Channel 3"], pyatspi.ROLE_RADIO_BUTTON, "Phono")
        line3 = child_named(strips["Channel 3"], pyatspi.ROLE_RADIO_BUTTON, "Line")
        support.wait_for(lambda: has(phono3, pyatspi.STATE_SENSITIVE) and
                         (has(phono3, pyatspi.STATE_CHECKED) or has(line3, pyatspi.STATE_CHECKED)),
                         what="the channel strips showing the interface's values")
        if has(phono3, pyatspi.STATE_CHECKED):
            click_centre(line3)
            support.wait_for(lambda: has(line3, pyatspi.STATE_CHECKED), what="Line chosen by the mouse")
            time.sleep(0.5)

        # Phono by AT-SPI, back to Line by the mouse, Phono by the mouse: the two Phono
        # writes are the same request.
        before = sim.transfers()
        action = phono3.queryAction()
        assert action.getName(0) == "click"
        assert action.doAction(0)
        support.wait_for(lambda: has(phono3, pyatspi.STATE_CHECKED), what="Phono checked after its action")
        by_action = support.wait_for(lambda: new_writes(before, sim.transfers()), what="the write of the action")
        click_centre(line3)
        support.wait_for(lambda: has(line3, pyatspi.STATE_CHECKED), what="Line checked after a mouse click")
        time.sleep(0.5)
        before = sim.transfers()
        click_centre(phono3)
        support.wait_for(lambda: has(phono3, pyatspi.STATE_CHECKED), what="Phono checked after a mouse click")
        by_mouse = support.wait_for(lambda: new_writes(before, sim.transfers()), what="the write of the click")
        print("action wrote", by_action, "mouse wrote", by_mouse)
        assert by_action == by_mouse, (by_action, by_mouse)

        # Unplugged: nothing to switch, and the info bar says why.
        message = info.description
        sim.command("unplug")
        support.wait_for(lambda: not has(phono3, pyatspi.STATE_SENSITIVE), what="switches insensitive when unplugged")
        support.wait_for(lambda: info.description and info.description != message, what="the info bar's new message")
        print("unplugged, the info bar says:", info.description)
        sim.command("plug")
        support.wait_for(lambda: has(phono3, pyatspi.STATE_SENSITIVE), what="switches sensitive again")

        # The keyboard alone: the startup page, the lock, a switch, SAVE.
        startup = support.find(app, pyatspi.ROLE_PUSH_BUTTON, "Startup")
        tab_to(app, startup)
        key("space")
        lock = support.wait_for(lambda: support.find(app, pyatspi.ROLE_PUSH_BUTTON, "Lock"), what="the lock")
        tab_to(app, lock)
        key("space")
        save = support.wait_for(lambda: support.find(app, pyatspi.ROLE_PUSH_BUTTON, "SAVE"), what="SAVE")
        thru3 = child_named(strips["Channel 3"], pyatspi.ROLE_TOGGLE_BUTTON, "Direct Thru")
        support.wait_for(lambda: has(thru3, pyatspi.STATE_SENSITIVE), what="the startup switches editable")
        was = has(thru3, pyatspi.STATE_CHECKED)
        tab_to(app, thru3)
        key("space")
        support.wait_for(lambda: has(thru3, pyatspi.STATE_CHECKED) != was, what="Space toggling Direct Thru")
        before = sim.transfers()
        tab_to(app, save)
        key("space")
        stores = support.wait_for(lambda: [w for w in new_writes(before, sim.transfers()) if w.split()[1] == "16"],
                                  what="the store request at the emulator")
        print("keyboard only: the emulator saw", stores)
        return 0
    finally:
        sim.quit()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
