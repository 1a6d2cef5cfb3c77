#!/usr/bin/python3
"""The real program is never out of reach and never blank (under dbus-run-session, on an X
server of its own; the window and its texts are read through AT-SPI):
  - "Hide Window on Startup" where no tray shows the tray item: the window shows after all,
    with one line on stderr saying why;
  - the same with a tray: the window stays hidden, and a second start brings it back and ends;
  - a style sheet error in the user's skin ($XDG_DATA_HOME): the installed look, the error on
    stderr and in the info bar;
  - a style sheet error in the installed sheet: the plain built-in look with every control,
    the error on stderr and in the info bar;
  - a setting that cannot be saved and a web link no program opens: said in the info bar.

Usage: panel_reachable_test.py CORVID_DECK_PANEL [CASE...]   (all cases when none is named)"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

import atspi_support as support  # noqa: E402


wait_for = support.patient_wait_for
find_app = support.patient_find_app
private_accessibility_bus = support.private_runtime_accessibility_bus

APP_NAME = support.PANEL_APP
APP_ID = support.PANEL_APP  # the desktop id, which names the preference file too


class Panel:
    """One run of the program with a home of its own."""

    def __init__(self, program, work, extra_env=None, start_hidden=False, args=()):
        self.work = work
        os.makedirs(work + "/config", exist_ok=True)
        if start_hidden:
            with open(work + "/config/%s.conf" % APP_ID, "w") as f:
                f.write("[Preferences]\nStartMinimized=1\n")
        env = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES")}
        env.update({"HOME": work, "XDG_CONFIG_HOME": work + "/config", "XDG_DATA_HOME": work + "/data",
                    "LANG": "C.UTF-8", "GTK_A11Y": "atk"})
        env.pop("NO_AT_BRIDGE", None)
        env.update(extra_env or {})
        self.err_path = os.path.join(work, "err-%d" % time.monotonic_ns())
        self.err = open(self.err_path, "w")
        self.process = subprocess.Popen([program] + list(args), env=env, stderr=self.err)

    def stderr(self):
        with open(self.err_path) as f:
            return f.read()

    def app(self):
        return find_app(self.process, APP_NAME)

    def showing(self):
        # A program whose only window is hidden lists no window on the bus (or none yet).
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == APP_NAME:
                return any(app.getChildAtIndex(i) is not None and
                           app.getChildAtIndex(i).getState().contains(pyatspi.STATE_SHOWING)
                           for i in range(app.childCount))
        return False

    def info(self):
        node = support.find(self.app(), pyatspi.ROLE_PANEL, "Information")
        return node.description if node is not None else ""

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        status = self.process.wait(timeout=30)
        errors = self.stderr()
        assert status == 0, "ended with %s; stderr:\n%s" % (status, errors)
        # GTK's own complaints (a toolkit call with a wrong widget or window) are ours to avoid.
        assert "Gtk-CRITICAL" not in errors and "Gdk-CRITICAL" not in errors, errors


def choose(app, path):
    """Chooses a menu item with the mouse: a click on each menu title, then on the item, each
    found by its name and clicked at the middle of its extents once it shows."""
    node = app
    for name in path:
        node = wait_for(lambda n=node, name=name: next(
            (c for c, _ in support.walk(n) if c.name == name and c.getRole() in
             (pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM) and
             c.getState().contains(pyatspi.STATE_SHOWING)), None), what=name + " on screen")
        ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(ext.x + ext.width // 2), str(ext.y + ext.height // 2),
                        "click", "1"], check=True)


def watcher():
    process = subprocess.Popen(["status-notifier-watcher"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: "true" in subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
         "--method", "org.freedesktop.DBus.NameHasOwner", "org.kde.StatusNotifierWatcher"],
        capture_output=True, text=True).stdout, what="the watcher on the bus")
    return process


def frame_size(panel):
    ext = panel.app().getChildAtIndex(0).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return ext.width, ext.height


def break_sheet(source, target):
    """The sheet with its first 'name: value' line after line 47 losing its ':', as a typo does."""
    lines = open(source).read().split("\n")
    for i in range(47, len(lines)):
        if ":" in lines[i] and lines[i].strip().endswith(";"):
            lines[i] = lines[i].replace(":", "", 1)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            open(target, "w").write("\n".join(lines))
            return i + 1
    raise AssertionError("no declaration to break")


def test_hidden_without_tray(program, root):
    # No watcher and no XEmbed tray on this display: nothing would ever show the item.
    panel = Panel(program, root + "/no-tray", start_hidden=True)
    try:
        wait_for(panel.showing, what="the window shown after all")
        assert "no tray shows the tray item" in panel.stderr(), panel.stderr()
    finally:
        panel.stop()
    print("ok: hidden start without a tray shows the window")


def test_hidden_with_tray_then_second_start(program, root):
    tray = watcher()
    try:
        panel = Panel(program, root + "/tray", start_hidden=True, args=["--verbose"])
        try:
            def registered():
                assert panel.process.poll() is None, "ended with %s; stderr:\n%s" % (
                    panel.process.returncode, panel.stderr())
                return re.search(r":[0-9]+\.[0-9]+", subprocess.run(
                    ["gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher", "--object-path",
                     "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
                     "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"],
                    capture_output=True, text=True).stdout)
            try:
                wait_for(registered, what="the tray item registered")
            except AssertionError as error:
                raise AssertionError("%s; stderr:\n%s" % (error, panel.stderr()))
            # Longer than the program waits for a tray before it shows the window anyway.
            time.sleep(5)
            assert not panel.showing(), "the window showed although a tray shows the item"
            # The second start only hands over and ends: it has nothing for a screen reader.
            second = subprocess.run([program, "--verbose"], env=dict(os.environ, HOME=panel.work, LANG="C.UTF-8",
                                                                      XDG_CONFIG_HOME=panel.work + "/config",
                                                                      NO_AT_BRIDGE="1"),
                                    capture_output=True, text=True, timeout=60)
            assert second.returncode == 0, second
            try:
                wait_for(panel.showing, what="the first start's window brought back by the second")
            except AssertionError:
                raise AssertionError("not brought back; first:\n%s\nsecond:\n%s" % (panel.stderr(), second.stderr))
        finally:
            panel.stop()
    finally:
        tray.terminate()
        tray.wait()
    print("ok: hidden with a tray; a second start brings the window back")


def test_broken_user_skin(program, root, installed_sheet):
    work = root + "/user-skin"
    skin = "%s/data/%s/skin/stylesheets/DefaultStyles.txt" % (work, APP_ID)
    line = break_sheet(installed_sheet, skin)
    panel = Panel(program, work)
    try:
        wait_for(panel.showing, what="the window")
        assert "%s:%d:" % (skin, line) in panel.stderr(), panel.stderr()
        wait_for(lambda: "the installed look is used" in panel.info() and skin in panel.info(),
                         what="the skin's error in the info bar (%r)" % panel.info())
        width, height = frame_size(panel)
        assert width >= 700 and height >= 330, (width, height)
    finally:
        panel.stop()
    print("ok: a broken user skin gives the installed look, said on stderr and in the info bar")


def test_broken_installed_sheet(program, root):
    # A copy of the application folder whose own sheet is broken.
    bundle = os.path.dirname(program)
    copy = root + "/bundle/" + os.path.basename(bundle)
    shutil.copytree(bundle, copy, symlinks=True)
    sheet = copy + "/Resources/stylesheets/DefaultStyles.txt"
    line = break_sheet(sheet, sheet)
    panel = Panel(copy + "/" + os.path.basename(program), root + "/installed")
    try:
        wait_for(panel.showing, what="the window")
        assert "%s:%d:" % (sheet, line) in panel.stderr(), panel.stderr()
        wait_for(lambda: "plain built-in look" in panel.info(), what="the error in the info bar")
        width, height = frame_size(panel)
        assert width >= 600 and height >= 300, (width, height)
        app = panel.app()
        for name in ("About", "Channel Setup", "Current", "Startup"):
            button = support.find_button(app, name)
            ext = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            assert ext.width > 20 and ext.height > 10, (name, ext.width, ext.height)
    finally:
        panel.stop()
    print("ok: a broken installed sheet gives the plain built-in look with every control")


def test_unsaved_setting_and_unopened_link(program, root):
    work = root + "/unsaved"
    # The system's data without any program's desktop entry: nothing is registered for web
    # links, while the toolkit still finds its MIME and icon data.
    data = work + "/share"
    os.makedirs(data, exist_ok=True)
    for kept in ("mime", "icons", "glib-2.0", "fonts"):
        if os.path.exists("/usr/share/" + kept):
            os.symlink("/usr/share/" + kept, data + "/" + kept)
    open(work + "/not-a-folder", "w").close()
    panel = Panel(program, work, extra_env={
        # The settings folder lies under a plain file, so it can never be made (also as root).
        "XDG_CONFIG_HOME": work + "/not-a-folder/config", "XDG_DATA_DIRS": data, "XDG_DATA_HOME": data})
    try:
        wait_for(panel.showing, what="the window")
        app = panel.app()
        choose(app, ["View", "Show Tooltips"])
        wait_for(lambda: "The setting could not be saved" in panel.info(),
                         what="the unsaved setting in the info bar (%r)" % panel.info())
        assert "cannot be read" not in panel.stderr(), panel.stderr()
        assert "cannot save" in panel.stderr(), panel.stderr()
        choose(app, ["Help", "Visit Corvid Deck on the web"])
        wait_for(lambda: "No web browser is set up" in panel.info(),
                         what="the unopened link in the info bar (%r)" % panel.info())
        assert "no program opens web links" in panel.stderr(), panel.stderr()
        manual = "Corvid Deck Control Panel Manual.pdf"
        choose(app, ["Help", "Open Manual", manual])
        wait_for(lambda: "No program on this computer is set up to open %s." % manual in panel.info(),
                         what="the unopened manual in the info bar (%r)" % panel.info())
        assert "no program opens" in panel.stderr() and manual in panel.stderr(), panel.stderr()
    finally:
        panel.stop()
    print("ok: an unsaved setting, an unopened link and an unopened manual are said in the info bar")


CASES = {
    "hidden-without-tray": lambda program, root, sheet: test_hidden_without_tray(program, root),
    "hidden-with-tray": lambda program, root, sheet: test_hidden_with_tray_then_second_start(program, root),
    "broken-user-skin": lambda program, root, sheet: test_broken_user_skin(program, root, sheet),
    "broken-installed-sheet": lambda program, root, sheet: test_broken_installed_sheet(program, root),
    "notices": lambda program, root, sheet: test_unsaved_setting_and_unopened_link(program, root),
}


def main(argv):
    program = argv[1]
    cases = argv[2:] or list(CASES)
    installed_sheet = os.path.join(os.path.dirname(program), "Resources", "stylesheets", "DefaultStyles.txt")
    support.own_display()
    private_accessibility_bus()
    root = tempfile.mkdtemp()
    try:
        for case in cases:
            CASES[case](program, root, installed_sheet)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
