"""Helpers for the accessibility tests: start a program on the private bus, find its
application in the AT-SPI desktop and walk its tree the way a screen reader does."""

import atexit
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import gi
import pyatspi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


# GTK names the control panel on the accessibility bus after its program name, the desktop id.
PANEL_APP = "com.velmora.CorvidDeckPanel"


def own_display(screen="1280x1024x24"):
    """An X server of this test's own (its number chosen by the server), made the DISPLAY
    of everything started from here on: the pointer, the keyboard focus and the server's
    clients are nobody else's."""
    read_end, write_end = os.pipe()
    # -noreset: the server resets when its last client leaves (a short-lived one such as the
    # accessibility bus's launcher), and a program that connects during the reset cannot open
    # the display.
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp",
                               "-noreset"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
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
    runtime = tempfile.mkdtemp(prefix="a11y-runtime-")
    os.environ["XDG_RUNTIME_DIR"] = runtime
    private_accessibility_bus(runtime)

    def stop():
        server.terminate()
        server.wait()
        shutil.rmtree(runtime, ignore_errors=True)

    atexit.register(stop)


def private_accessibility_bus(runtime):
    """The accessibility bus that the session bus starts on demand puts its socket in the
    runtime folder, else in ~/.cache/at-spi/ under a name shared by every session without a
    display: another session of the same user would take it over. Told before anything asks
    for the bus."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "UpdateActivationEnvironment",
                  GLib.Variant("(a{ss})", ({"DISPLAY": os.environ["DISPLAY"], "XDG_RUNTIME_DIR": runtime},)),
                  None, Gio.DBusCallFlags.NONE, 5000, None)


def start(argv, env=None):
    """Starts the program (argument vector, no shell) with the AT-SPI bridge allowed."""
    child_env = dict(os.environ if env is None else env)
    child_env.pop("NO_AT_BRIDGE", None)
    child_env["GTK_A11Y"] = "atk"
    return subprocess.Popen(argv, env=child_env)


def has(node, state):
    return node.getState().contains(state)


def child_named(node, role, name):
    """The first node below node with this role and name, or None."""
    for n, _ in walk(node):
        if n.getRole() == role and n.name == name:
            return n
    return None


def click_centre(node, scale=1):
    """An XTest click at the centre of node's extents; scale turns the logical units a client
    is told into the X server's pixels (a window at scale 2)."""
    ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = scale * (ext.x + ext.width // 2), scale * (ext.y + ext.height // 2)
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


def find_button(node, name):
    """A button by its name: a push button, or one of a choice (Current, Startup)."""
    return find(node, pyatspi.ROLE_PUSH_BUTTON, name) or find(node, pyatspi.ROLE_RADIO_BUTTON, name)


def find_app(process, name, timeout=30.0, pid=None):
    """The application object of the running program, once its window is up; with pid, of
    that process only (an earlier copy may linger on the bus for a moment)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError("%s ended with %s before it showed" % (name, process.returncode))
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name and app.childCount > 0 and \
                    (pid is None or app.get_process_id() == pid):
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


class Log(list):
    """Transfer lines as the simulator's `log` shows them (the last 20); total counts every
    transfer the firmware saw, so two logs tell how many came between them."""
    total = 0


class Simulator:
    """The emulator with the panel on it; its commands in, its report lines out. With
    stderr (a file), the program's and the simulator's errors go there; without, they are
    kept (see gtk_complaints) and echoed. sim_args go to the simulator, env_extra into the
    program's environment."""

    def __init__(self, sim, panel, stderr=None, sim_args=(), env_extra=None):
        env = dict(os.environ)
        env.pop("NO_AT_BRIDGE", None)
        env.update(env_extra or {})
        self.errors = []
        self.process = subprocess.Popen([sim, *sim_args, "--", panel], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, env=env,
                                        stderr=subprocess.PIPE if stderr is None else stderr)
        self.lines = queue.Queue()
        # Every line, kept for reading after the end; the queue is for commands' answers.
        self.history = []
        self._started = threading.Event()
        self.program_pid = None
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        if stderr is None:
            threading.Thread(target=self._read_errors, daemon=True).start()

    def _read_errors(self):
        for line in self.process.stderr:
            sys.stderr.write(line)
            self.errors.append(line.rstrip("\n"))

    def gtk_complaints(self):
        """GLib, GTK and GDK criticals and warnings the program wrote so far."""
        return [e for e in self.errors if "CRITICAL" in e or "-WARNING **" in e]

    def _read(self):
        for line in self.process.stdout:
            line = line.rstrip("\n")
            if line.startswith("sim: started ") and "(pid " in line:
                self.program_pid = int(line.split("(pid ")[1].split(")")[0])
                self._started.set()
            self.history.append(line)
            self.lines.put(line)
        self._started.set()

    def pid(self, timeout=30):
        """The program's process id, once the simulator has started it."""
        if not self._started.wait(timeout) or self.program_pid is None:
            raise RuntimeError("the simulator did not start the program")
        return self.program_pid

    def command(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()

    def answer(self, prefix, timeout=10):
        """The next line that starts with prefix."""
        deadline = time.monotonic() + timeout
        while True:
            line = self.lines.get(timeout=max(0.1, deadline - time.monotonic()))
            if line.startswith(prefix):
                return line

    def transfers(self):
        """The vendor transfers the firmware saw (the last 20), as logged; .total counts
        them all."""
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
        log = Log(self.lines.get(timeout=10).strip() for _ in range(shown))
        log.total = head
        return log

    def configurations(self):
        """{"current": ..., "startup": ..., "flash": ...} as the `status` command tells them."""
        while not self.lines.empty():
            self.lines.get_nowait()
        self.command("status")
        self.answer("sim: ")
        out = {}
        while len(out) < 3:
            name, _, value = self.lines.get(timeout=10).partition(":")
            out[name.strip()] = value.strip()
        return out

    def ended(self, timeout):
        """(exit status, configurations) the simulator told after the program ended."""
        self.process.wait(timeout=timeout)
        self._reader.join(timeout=10)
        lines = list(self.history)
        ends = [i for i, line in enumerate(lines) if line.startswith("sim: program ended (status ")]
        if not ends:
            raise AssertionError("the simulator never said the program ended:\n" + "\n".join(lines))
        status = int(lines[ends[-1]].split("(status ")[1].rstrip(")"))
        state = {}
        for line in lines[ends[-1] + 1:]:
            name, _, value = line[len("sim: "):].partition(":")
            if name in ("current", "startup", "flash"):
                state[name] = value.strip()
        return status, state

    def quit(self):
        try:
            self.command("quit")
            self.process.wait(timeout=15)
        except (BrokenPipeError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()


def patient_wait_for(predicate, timeout=60.0, what="condition"):
    """A minute for anything: a busy machine (a sanitizer build beside other test runs) can be
    slow to register, map or answer. Nothing here measures speed."""
    return wait_for(predicate, timeout=timeout, what=what)


def patient_find_app(process, name, timeout=60.0):
    return find_app(process, name, timeout=timeout)


def private_runtime_accessibility_bus():
    """The accessibility bus's socket in a runtime folder of this test's own. The bus launcher
    otherwise keeps it under ~/.cache/at-spi/ named after the display number, where another
    test's launcher on a display of the same number (the home is shared) removes it. Only the
    folder is handed to the launcher: given this test's display as well, it tied itself to
    that X server, and the programs then often could not open the display at all."""
    runtime = tempfile.mkdtemp()
    os.chmod(runtime, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = runtime
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                    "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.UpdateActivationEnvironment",
                    "{'XDG_RUNTIME_DIR': '%s'}" % runtime],
                   check=True, capture_output=True)
