#!/usr/bin/python3
"""File > "Save Settings..." and "Load Settings..." of the control panel on the emulated Corvid
Deck, through GTK's own file dialog as a user meets it (run under dbus-run-session, on an X
server of its own; the menus are chosen through AT-SPI, the dialog is typed into with XTest):
  - saving on the Current page writes the interface's current configuration to the file typed;
  - loading an edited file on the Current page sends it to the interface at once;
  - loading on the Startup page unlocks it and fills it in: CANCEL takes it back, SAVE stores
    it in the flash;
  - a refused file changes nothing on the interface, and the info bar names its line.

Usage: settings_file_test.py CORVID_DECK_SIM CORVID_DECK_PANEL"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

import atspi_support as support  # noqa: E402

has = support.has

FILE = """[Corvid Deck Settings]
FormatVersion=1
Product=Corvid Deck

[Channel 3]
InputMode={0}
DirectThru={1}

[Channel 5]
InputMode={2}
DirectThru={3}
"""


def settings_text(ch3_mode, ch3_thru, ch5_mode, ch5_thru):
    return FILE.format(ch3_mode, "true" if ch3_thru else "false", ch5_mode, "true" if ch5_thru else "false")


def status_line(ch3_mode, ch3_thru, ch5_mode, ch5_thru):
    """A configuration as the simulator's `status` prints it."""
    return "ch3 %s thru %s, ch5 %s thru %s" % (ch3_mode, "on" if ch3_thru else "off", ch5_mode,
                                                "on" if ch5_thru else "off")


def values_in(path):
    """{(channel, key): value} of a settings file, read plainly."""
    values, channel = {}, None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith("[Channel "):
                channel = int(line[len("[Channel "):-1])
            elif "=" in line and channel is not None:
                k, _, v = line.partition("=")
                values[(channel, k)] = v
    return values


def key(*names):
    subprocess.run(["xdotool", "key", *names], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


class Panel:
    """The menu bar, the info bar and the file dialogs of the running program. Without a window
    manager the X input focus stays on the main window; the dialog is modal, so GTK hands it
    the keys typed there."""

    def __init__(self, app):
        self.app = app
        self.info = support.patient_wait_for(lambda: support.find(app, pyatspi.ROLE_PANEL, "Information"),
                                             what="the info bar")
        self.items = {}
        bar = support.find(app, pyatspi.ROLE_MENU_BAR, "")
        for node, _ in support.walk(bar):
            if node.getRole() == pyatspi.ROLE_MENU_ITEM:
                self.items[node.name] = node

    def dialog(self, title):
        """The file dialog with this title while it is on screen, else None."""
        for i in range(self.app.childCount):
            window = self.app.getChildAtIndex(i)
            if window is not None and window.name == title and has(window, pyatspi.STATE_SHOWING):
                return window
        return None

    def choose(self, item, title):
        """Chooses a File menu item and waits for its dialog."""
        assert self.items[item].queryAction().doAction(0)
        support.patient_wait_for(lambda: self.dialog(title), what="the dialog " + title)
        # A moment for the dialog to read the folder it shows: GTK drops an accept that comes
        # before (a person is never that quick).
        time.sleep(0.5)

    def accept(self, title):
        key("Return")
        support.patient_wait_for(lambda: self.dialog(title) is None, what="the dialog %s to close" % title)

    def save_as(self, path):
        self.choose("Save Settings...", "Save Settings")
        # The name field has the focus with the proposed name; the typed path replaces it.
        key("ctrl+a")
        type_text(path)
        self.accept("Save Settings")

    def load(self, path, before_accept=lambda: None):
        self.choose("Load Settings...", "Load Settings")
        # Ctrl+L opens the dialog's location field; typed at once, its first key can be lost.
        key("ctrl+l")
        time.sleep(0.5)
        type_text(path)
        before_accept()
        self.accept("Load Settings")

    def message(self, what):
        return support.patient_wait_for(lambda: self.info.description if what(self.info.description) else None,
                                        what="the info bar saying " + what.__doc__)


def says(text):
    def check(description):
        return description is not None and text in description
    check.__doc__ = repr(text)
    return check


def main(argv):
    support.own_display()
    home = tempfile.mkdtemp(prefix="settings-file-a11y-")
    files = os.path.join(home, "files")
    os.mkdir(files)
    # GTK's dialog without a portal; its recent files and the program's switches in this
    # test's own folders.
    env = {"XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_DATA_HOME": os.path.join(home, "data"),
           "GTK_USE_PORTAL": "0"}
    sim = support.Simulator(argv[1], argv[2], env_extra=env)
    try:
        app = support.patient_find_app(sim.process, support.PANEL_APP)
        deck_b = support.patient_wait_for(lambda: support.find(app, pyatspi.ROLE_PANEL, "Deck B, inputs 5 and 6"),
                                          what="deck B")
        phono5 = support.child_named(deck_b, pyatspi.ROLE_RADIO_BUTTON, "Phono")
        support.patient_wait_for(lambda: has(phono5, pyatspi.STATE_SENSITIVE), what="the switches showing values")
        panel = Panel(app)

        # Save on the Current page: the file holds what the interface has.
        sim.command("set current 3 input phono")
        sim.command("set current 3 thru on")
        support.patient_wait_for(lambda: sim.configurations()["current"] == status_line("phono", True, "line", False),
                                 what="the interface's current configuration set")
        thru3 = support.child_named(support.find(app, pyatspi.ROLE_PANEL, "Deck A, inputs 3 and 4"),
                                    pyatspi.ROLE_TOGGLE_BUTTON, "Direct Thru")
        support.patient_wait_for(lambda: has(thru3, pyatspi.STATE_CHECKED), what="the panel reading it")
        saved = os.path.join(files, "current.corvid")
        panel.save_as(saved)
        panel.message(says("Settings saved to current.corvid."))
        support.patient_wait_for(lambda: os.path.exists(saved), what="the file written")
        got = values_in(saved)
        print("saved:", got)
        assert got == {(3, "InputMode"): "phono", (3, "DirectThru"): "true",
                       (5, "InputMode"): "line", (5, "DirectThru"): "false"}, got

        # The edited file loaded on the Current page reaches the interface at once.
        with open(saved, "w") as f:
            f.write(settings_text("line", False, "phono", True))
        panel.load(saved)
        want = status_line("line", False, "phono", True)
        support.patient_wait_for(lambda: sim.configurations()["current"] == want, what="the file's values written")
        support.patient_wait_for(lambda: has(phono5, pyatspi.STATE_CHECKED), what="the panel showing them")
        print("loaded on Current:", panel.message(says("Settings loaded from current.corvid.")))
        flash = sim.configurations()["flash"]
        assert sim.configurations()["startup"] == flash

        # On the Startup page: loading unlocks and fills in; CANCEL takes it back.
        support.click_centre(support.find_button(app, "Startup"))
        support.patient_wait_for(lambda: support.find(app, pyatspi.ROLE_PUSH_BUTTON, "Unlock startup configuration"),
                                 what="the Startup page, locked")
        startup_file = os.path.join(files, "startup.corvid")
        with open(startup_file, "w") as f:
            f.write(settings_text("phono", True, "phono", True))
        wanted_startup = status_line("phono", True, "phono", True)
        assert flash != wanted_startup
        panel.load(startup_file)
        support.patient_wait_for(lambda: support.find(app, pyatspi.ROLE_PUSH_BUTTON, "Lock startup configuration"),
                                 what="the Startup page unlocked by loading")
        support.patient_wait_for(lambda: sim.configurations()["startup"] == wanted_startup,
                                 what="the file's values in the startup configuration")
        assert sim.configurations()["flash"] == flash, "nothing stored before SAVE"
        support.click_centre(support.find(app, pyatspi.ROLE_PUSH_BUTTON, "CANCEL"))
        support.patient_wait_for(lambda: sim.configurations()["startup"] == flash, what="CANCEL taking it back")
        assert sim.configurations()["flash"] == flash

        # Loaded again, SAVE stores it.
        if not has(support.find_button(app, "Startup"), pyatspi.STATE_CHECKED):
            support.click_centre(support.find_button(app, "Startup"))
        support.patient_wait_for(lambda: support.find(app, pyatspi.ROLE_PUSH_BUTTON, "Unlock startup configuration"),
                                 what="the Startup page, locked again")
        panel.load(startup_file)
        save = support.patient_wait_for(lambda: support.find(app, pyatspi.ROLE_PUSH_BUTTON, "SAVE"), what="SAVE")
        support.patient_wait_for(lambda: sim.configurations()["startup"] == wanted_startup,
                                 what="the file's values in the startup configuration again")
        support.click_centre(save)
        support.patient_wait_for(lambda: sim.configurations()["flash"] == wanted_startup, what="SAVE storing the file")

        # A refused file: nothing reaches the interface, and the bar names the line.
        bad = os.path.join(files, "bad.corvid")
        with open(bad, "w") as f:
            f.write(settings_text("line", False, "mic", False))
        before_state = sim.configurations()
        seen = []
        panel.load(bad, before_accept=lambda: seen.append(sim.transfers()))
        before = seen[0]
        said = panel.message(says("bad.corvid:10:"))
        print("refused:", said)
        time.sleep(1.0)
        after = sim.transfers()
        count = after.total - before.total
        assert count <= len(after), "more transfers than the log shows: %d" % count
        fresh = after[len(after) - count:] if count > 0 else []
        writes = [line for line in fresh if line.startswith("40 ")]
        assert writes == [], writes
        assert sim.configurations() == before_state

        assert not sim.gtk_complaints(), sim.gtk_complaints()
        assert panel.items["Quit"].queryAction().doAction(0)
        sim.process.wait(timeout=30)
        return 0
    finally:
        sim.quit()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
