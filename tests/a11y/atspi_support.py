"""Helpers for the accessibility tests: start a program on the private bus, find its
application in the AT-SPI desktop and walk its tree the way a screen reader does."""

import atexit
import os
import subprocess
import sys
import time

import pyatspi


def own_display():
    """An X server of this test's own (its number chosen by the server), made the DISPLAY
    of everything started from here on: the pointer, the keyboard focus and the server's
    clients are nobody else's."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    os.environ["DISPLAY"] = ":" + number.decode().strip()
    os.environ.pop("XAUTHORITY", None)

    def stop():
        server.terminate()
        server.wait()

    atexit.register(stop)


def start(argv, env=None):
    """Starts the program (argument vector, no shell) with the AT-SPI bridge allowed."""
    child_env = dict(os.environ if env is None else env)
    child_env.pop("NO_AT_BRIDGE", None)
    child_env["GTK_A11Y"] = "atk"
    return subprocess.Popen(argv, env=child_env)


def find_app(process, name, timeout=30.0):
    """The application object of the running program, once its window is up."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError("%s ended with %s before it showed" % (name, process.returncode))
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name and app.childCount > 0:
                return app
        time.sleep(0.2)
    raise RuntimeError("%s never appeared on the accessibility bus" % name)


def wait_for(predicate, timeout=15.0, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def walk(node, depth=0):
    """Every node under node with its depth, in order."""
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def dump(app, out=sys.stdout):
    """The tree as a screen reader user meets it: role, name, description, states."""
    for node, depth in walk(app):
        states = sorted(pyatspi.stateToString(s) for s in node.getState().getStates())
        line = "%s%s \"%s\"" % ("  " * depth, node.getRoleName(), node.name)
        if node.description:
            line += " (%s)" % node.description
        wanted = [s for s in states if s in ("checked", "focused", "sensitive", "focusable", "checkable")]
        if wanted:
            line += " [" + ", ".join(wanted) + "]"
        try:
            ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if node.getRole() not in (pyatspi.ROLE_APPLICATION,):
                line += " @%d,%d %dx%d" % (ext.x, ext.y, ext.width, ext.height)
        except NotImplementedError:
            pass
        print(line, file=out)


def find(app, role, name):
    for node, _ in walk(app):
        if node.getRole() == role and node.name == name:
            return node
    return None
