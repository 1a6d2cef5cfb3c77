#!/usr/bin/python3
"""The control panel on the emulated Corvid Deck as a screen reader user and a GUI test
tool meet it (run under dbus-run-session, on an X server of its own):
  - every control is found by role and name, in strips named as on screen ("Deck A,
    inputs 3 and 4"); Phono and Line, Current and Startup are radio groups (member-of) that
    say which one is chosen;
  - "click" on Phono of deck A through AT-SPI writes the same vendor request as a mouse
    click at the centre of its extents, and as a click on the text "Phono";
  - unplugged, the switches are not sensitive and the info bar's new message is announced;
  - the keyboard alone: the arrows choose within Phono and Line, Return held down on a
    switch writes once, and the startup configuration is unlocked (the lock says what it
    does), changed and stored;
  - the menus: plain commands are menu items, the switches check menu items, and choosing
    them through AT-SPI works without a GTK warning;
  - the interface is strict about string descriptors (--strict-strings), and its serial
    still reaches the About screen.

Usage: panel_test.py CORVID_DECK_SIM CORVID_DECK_PANEL"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402
from gi.repository import Atspi, GLib  # noqa: E402

import atspi_support as support  # noqa: E402

has = support.has
child_named = support.child_named
click_centre = support.click_centre


def related(node, relation_type):
    """The names of the targets of one relation of node."""
    for relation in node.getRelationSet():
        if relation.getRelationType() == relation_type:
            return [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return []


class Announcements:
    """What the program announces (object:announcement), heard while waiting."""

    def __init__(self):
        self.heard = []
        self.listener = Atspi.EventListener.new(self._on_event)
        self.listener.register("object:announcement")

    def _on_event(self, event):
        self.heard.append(str(event.any_data))

    def pump(self):
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass
        return self.heard


def new_writes(before, after):
    """Writes (host to device, 40) that appeared after the earlier log (the panel's polls
    keep adding reads, so the two shown windows need not overlap)."""
    count = after.total - before.total
    assert count <= len(after), "more transfers than the log shows: %d" % count
    fresh = after[len(after) - count:] if count > 0 else []
    return [line for line in fresh if line.startswith("40 ")]


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)


def hold(name, seconds):
    """Holds a key down long enough for the X server to repeat it."""
    subprocess.run(["xdotool", "keydown", name], check=True)
    time.sleep(seconds)
    subprocess.run(["xdotool", "keyup", name], check=True)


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
    # The menu switches write settings: into a folder of this test's own.
    config = tempfile.mkdtemp(prefix="panel-a11y-")
    sim = support.Simulator(argv[1], argv[2], sim_args=["--strict-strings"], env_extra={"XDG_CONFIG_HOME": config})
    try:
        app = support.find_app(sim.process, support.PANEL_APP)
        frame = app.getChildAtIndex(0)
        support.wait_for(lambda: frame.getState().contains(pyatspi.STATE_SHOWING), what="the window on screen")
        announcements = Announcements()

        strips = {}
        for deck in ("Deck A, inputs 3 and 4", "Deck B, inputs 5 and 6"):
            strips[deck] = support.wait_for(lambda d=deck: support.find(app, pyatspi.ROLE_PANEL, d),
                                            what="the strip " + deck)
        for strip in strips.values():
            assert child_named(strip, pyatspi.ROLE_TOGGLE_BUTTON, "Direct Thru") is not None
            assert child_named(strip, pyatspi.ROLE_RADIO_BUTTON, "Phono") is not None
            assert child_named(strip, pyatspi.ROLE_RADIO_BUTTON, "Line") is not None
        for name in ("About", "Channel Setup"):
            assert support.find(app, pyatspi.ROLE_PUSH_BUTTON, name) is not None, name
        current = support.find(app, pyatspi.ROLE_RADIO_BUTTON, "Current")
        startup = support.find(app, pyatspi.ROLE_RADIO_BUTTON, "Startup")
        assert current is not None and startup is not None
        assert related(current, pyatspi.RELATION_MEMBER_OF) == ["Current", "Startup"]
        support.wait_for(lambda: has(current, pyatspi.STATE_CHECKED) and not has(startup, pyatspi.STATE_CHECKED),
                         what="Current shown as the chosen page")
        info = support.find(app, pyatspi.ROLE_PANEL, "Information")
        assert info is not None and info.description
        # The status block reads as its words; its coloured mark is not read out.
        support.wait_for(lambda: support.find(app, pyatspi.ROLE_LABEL, "Connected") is not None,
                         what="the connection's word")
        labels = [n.name for n, _ in support.walk(app) if n.getRole() == pyatspi.ROLE_LABEL]
        assert "\u25cf" not in labels, labels
        print("--- the panel as a screen reader sees it")
        support.dump(app)

        deck_a = strips["Deck A, inputs 3 and 4"]
        phono3 = child_named(deck_a, pyatspi.ROLE_RADIO_BUTTON, "Phono")
        line3 = child_named(deck_a, pyatspi.ROLE_RADIO_BUTTON, "Line")
        thru3 = child_named(deck_a, pyatspi.ROLE_TOGGLE_BUTTON, "Direct Thru")
        assert related(phono3, pyatspi.RELATION_MEMBER_OF) == ["Phono", "Line"]
        assert related(line3, pyatspi.RELATION_MEMBER_OF) == ["Phono", "Line"]
        assert related(thru3, pyatspi.RELATION_MEMBER_OF) == []
        assert related(thru3, pyatspi.RELATION_LABELLED_BY) == ["Direct Thru"]
        phono_text = child_named(deck_a, pyatspi.ROLE_LABEL, "Phono")
        assert related(phono_text, pyatspi.RELATION_LABEL_FOR) == ["Phono"]
        support.wait_for(lambda: has(phono3, pyatspi.STATE_SENSITIVE) and
                         (has(phono3, pyatspi.STATE_CHECKED) or has(line3, pyatspi.STATE_CHECKED)),
                         what="the channel strips showing the interface's values")
        if has(phono3, pyatspi.STATE_CHECKED):
            click_centre(line3)
            support.wait_for(lambda: has(line3, pyatspi.STATE_CHECKED), what="Line chosen by the mouse")
            time.sleep(0.5)

        # Phono by AT-SPI, back to Line by the mouse, Phono by the mouse on the switch, then
        # on its text: the Phono writes are one and the same request.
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
        click_centre(line3)
        support.wait_for(lambda: has(line3, pyatspi.STATE_CHECKED), what="Line checked again")
        time.sleep(0.5)
        before = sim.transfers()
        click_centre(phono_text)
        support.wait_for(lambda: has(phono3, pyatspi.STATE_CHECKED), what="Phono checked by a click on its text")
        by_text = support.wait_for(lambda: new_writes(before, sim.transfers()), what="the write of the text's click")
        print("action wrote", by_action, "mouse wrote", by_mouse, "its text wrote", by_text)
        assert by_action == by_mouse == by_text, (by_action, by_mouse, by_text)

        # The arrows choose within the group: Down from Phono is Line, written once.
        tab_to(app, phono3)
        before = sim.transfers()
        key("Down")
        support.wait_for(lambda: has(line3, pyatspi.STATE_CHECKED) and has(line3, pyatspi.STATE_FOCUSED),
                         what="Down choosing Line")
        time.sleep(0.5)
        arrow_writes = new_writes(before, sim.transfers())
        print("Down wrote", arrow_writes)
        assert len(arrow_writes) == 1 and arrow_writes[0].split()[1] == "2", arrow_writes

        # Return held down on a switch: the X server repeats the key, the switch flips once.
        tab_to(app, thru3)
        was = has(thru3, pyatspi.STATE_CHECKED)
        before = sim.transfers()
        hold("Return", 1.5)
        support.wait_for(lambda: has(thru3, pyatspi.STATE_CHECKED) != was, what="Return flipping Direct Thru")
        time.sleep(0.5)
        held_writes = new_writes(before, sim.transfers())
        print("Return held for 1.5 s wrote", held_writes)
        assert len(held_writes) == 1 and held_writes[0].split()[1] == "1", held_writes

        # Unplugged: nothing to switch, and the info bar's new message is spoken.
        message = info.description
        announcements.pump()
        sim.command("unplug")
        support.wait_for(lambda: not has(phono3, pyatspi.STATE_SENSITIVE), what="switches insensitive when unplugged")
        support.wait_for(lambda: info.description and info.description != message, what="the info bar's new message")
        heard = support.wait_for(lambda: [a for a in announcements.pump() if a == info.description],
                                 what="the new message announced")
        print("unplugged, the screen reader hears:", heard[0])
        sim.command("plug")
        support.wait_for(lambda: has(phono3, pyatspi.STATE_SENSITIVE), what="switches sensitive again")

        # The keyboard alone: the startup page, the lock, a switch, SAVE.
        tab_to(app, startup)
        key("space")
        support.wait_for(lambda: has(startup, pyatspi.STATE_CHECKED) and not has(current, pyatspi.STATE_CHECKED),
                         what="Startup shown as the chosen page")
        lock = support.wait_for(lambda: support.find(app, pyatspi.ROLE_PUSH_BUTTON, "Unlock startup configuration"),
                                what="the lock, saying what it does")
        tab_to(app, lock)
        key("space")
        save = support.wait_for(lambda: support.find(app, pyatspi.ROLE_PUSH_BUTTON, "SAVE"), what="SAVE")
        support.wait_for(lambda: lock.name == "Lock startup configuration", what="the open lock's name")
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

        # The menus: plain commands are plain items; a switch is a check item once its
        # menu has shown its mark.
        bar = support.find(app, pyatspi.ROLE_MENU_BAR, "")
        assert bar is not None
        items = {}
        for node, _ in support.walk(bar):
            if node.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM):
                items[node.name] = node
        print("menu items:", {name: items[name].getRoleName() for name in items})
        for name in ("Quit", "About Corvid Deck Control Panel", "Visit the Knowledge Base"):
            assert items[name].getRole() == pyatspi.ROLE_MENU_ITEM, (name, items[name].getRoleName())
        view = support.find(app, pyatspi.ROLE_MENU, "View")
        click_centre(view)
        tooltips = items["Show Tooltips"]
        support.wait_for(lambda: tooltips.getRole() == pyatspi.ROLE_CHECK_MENU_ITEM and
                         has(tooltips, pyatspi.STATE_CHECKED), what="Show Tooltips a checked check item")
        key("Escape")
        time.sleep(0.3)
        # Chosen through AT-SPI, with the menu shut: the switch turns, and GTK is content.
        settings = os.path.join(config, "com.velmora.CorvidDeckPanel.conf")

        def stored():
            try:
                with open(settings) as f:
                    return f.read()
            except FileNotFoundError:
                return ""

        assert tooltips.queryAction().doAction(0)
        try:
            support.wait_for(lambda: "ShowTooltips=0" in stored(), timeout=30.0, what="Show Tooltips switched off")
        except AssertionError:
            print("settings file:", repr(stored()), "item:", tooltips.getRoleName(),
                  sorted(pyatspi.stateToString(x) for x in tooltips.getState().getStates()))
            raise
        assert items["About Corvid Deck Control Panel"].queryAction().doAction(0)
        serial = support.wait_for(lambda: [n for n, _ in support.walk(app)
                                           if n.getRole() == pyatspi.ROLE_LABEL and "VCD-0001-4217" in n.name],
                                  what="the serial read from strict firmware on the About screen")
        print("About screen:", serial[0].name)
        time.sleep(0.5)
        assert not sim.gtk_complaints(), sim.gtk_complaints()
        assert items["Quit"].queryAction().doAction(0)
        sim.process.wait(timeout=15)
        time.sleep(0.2)
        assert not sim.gtk_complaints(), sim.gtk_complaints()
        return 0
    finally:
        sim.quit()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
