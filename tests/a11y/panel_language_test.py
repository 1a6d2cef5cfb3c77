#!/usr/bin/python3
"""The real program speaks the user's language, as a screen reader and a tray host meet it
(run under dbus-run-session, on an X server of its own, with a StatusNotifierWatcher), in a
window with its full name as title, the desktop id as class, a fixed size and its icon:
  - LANGUAGE=de: the menu bar, the panel's buttons, the info bar and the tray menu in German;
  - LANG=de_DE.UTF-8 where the C library has no such locale (GTK falls back to "C" for
    formatting, the user's language list still says German): German as well;
  - LANGUAGE=fr, es, it: the menus, a panel button and the tray menu in that language.

Usage: panel_language_test.py CORVID_DECK_PANEL DBUSMENU_CLIENT"""

import os
import re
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
TITLE = "Velmora Corvid Deck Control Panel"

# (menu bar titles, File menu items, panel buttons, tray menu) in German
GERMAN = (["Datei", "Ansicht", "Hilfe"],
          ["Einstellungen speichern …",
           "Einstellungen laden …",
           "Beim Anmelden automatisch starten",
           "Fenster beim Start ausblenden",
           "Beenden"],
          ["Kanäle", "Aktuell", "Start", "Info"],
          "item Control Panel ausblenden\nseparator\nitem Beenden")

# (what the environment says, menu bar titles, File menu items, panel buttons, tray menu)
CASES = [
    ({"LANGUAGE": "de", "LANG": "C.UTF-8"}, *GERMAN),
    # German from LANG alone, where the C library has no such locale installed.
    ({"LANG": "de_DE.UTF-8"}, *GERMAN),
    ({"LANGUAGE": "fr_FR:en", "LANG": "C.UTF-8"},
     ["Fichier", "Affichage", "Aide"],
     ["Enregistrer les réglages…",
      "Charger des réglages…",
      "Démarrer automatiquement à l'ouverture de session",
      "Masquer la fenêtre au démarrage",
      "Quitter"],
     ["Canaux", "Actuelle", "Démarrage", "À propos"],
     "item Masquer le Control Panel\nseparator\nitem Quitter"),
    ({"LANGUAGE": "es", "LANG": "C.UTF-8"},
     ["Archivo", "Ver", "Ayuda"],
     ["Guardar ajustes…",
      "Cargar ajustes…",
      "Iniciar automáticamente al iniciar sesión",
      "Ocultar la ventana al iniciar",
      "Salir"],
     ["Canales", "Actual", "Inicio", "Acerca de"],
     "item Ocultar el Control Panel\nseparator\nitem Salir"),
    ({"LANGUAGE": "it", "LANG": "C.UTF-8"},
     ["File", "Visualizza", "Aiuto"],
     ["Salva impostazioni…",
      "Carica impostazioni…",
      "Avvia automaticamente all'accesso",
      "Nascondi la finestra all'avvio",
      "Esci"],
     ["Canali", "Attuale", "Avvio", "Info"],
     "item Nascondi il Control Panel\nseparator\nitem Esci"),
]

# The info bar without an interface, German: the product name filled into the translation.
GERMAN_NOT_FOUND = "Kein Corvid Deck gefunden. Bitte prüfen Sie, ob das Interface angeschlossen ist."


def check_window_identity():
    """The shown window as the desktop sees it: its title, its class (the desktop id, as the
    desktop entry's StartupWMClass), a fixed size and the icon at every size."""
    from Xlib import display, Xatom
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % TITLE],
                         capture_output=True, text=True).stdout.split()
    assert len(ids) == 1, "windows titled %r: %r" % (TITLE, ids)
    d = display.Display()
    w = d.create_resource_object("window", int(ids[0]))
    assert w.get_wm_class() == (APP_NAME, APP_NAME), w.get_wm_class()
    hints = w.get_wm_normal_hints()
    assert hints.min_width == hints.max_width > 600 and hints.min_height == hints.max_height > 300, hints
    icon = w.get_full_property(d.intern_atom("_NET_WM_ICON"), Xatom.CARDINAL).value
    sizes, at = [], 0
    while at + 2 <= len(icon):
        sizes.append((icon[at], icon[at + 1]))
        at += 2 + icon[at] * icon[at + 1]
    assert [w for w, h in sizes if w == h] == [16, 24, 32, 48, 64, 128, 256], sizes
    d.close()


def locale_installed(name):
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    wanted = name.lower().replace("-", "").replace("utf8", "utf8")
    return any(entry.lower().replace("-", "") == wanted.replace("-", "") for entry in listed)


def tray_item_bus():
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher", "--object-path",
                          "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
                          "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"],
                         capture_output=True, text=True).stdout
    found = re.search(r"(:[0-9]+\.[0-9]+)", out)
    return found.group(1) if found else None


def run_case(panel, client, env_lang, menus, file_items, buttons, tray):
    work = tempfile.mkdtemp()
    env = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
    env.update(env_lang)
    env.update({"HOME": work, "XDG_CONFIG_HOME": work + "/config", "XDG_DATA_HOME": work + "/data"})
    err = open(os.path.join(work, "err"), "w+")
    env.pop("NO_AT_BRIDGE", None)
    env["GTK_A11Y"] = "atk"
    process = subprocess.Popen([panel], env=env, stderr=err)
    try:
        app = find_app(process, APP_NAME)
        frame = app.getChildAtIndex(0)
        wait_for(lambda: frame.getState().contains(pyatspi.STATE_SHOWING), what="the window on screen")
        check_window_identity()
        for title in menus:
            assert support.find(app, pyatspi.ROLE_MENU, title) is not None, "%s: no menu %r" % (env_lang, title)
        file_menu = support.find(app, pyatspi.ROLE_MENU, menus[0])
        items = [n.name for n, _ in support.walk(file_menu) if n.getRole() in
                 (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM)]
        assert items == file_items, "%s: File menu %r" % (env_lang, items)
        for name in buttons:
            assert support.find_button(app, name) is not None, "%s: no button %r" % (env_lang, name)
        if menus[0] == "Datei":
            info = support.find(app, pyatspi.ROLE_PANEL, "Information")
            assert info is not None and info.description == GERMAN_NOT_FOUND, repr(info and info.description)
        bus = wait_for(tray_item_bus, what="the tray item on the watcher")
        seen = []

        def tray_layout():
            out = subprocess.run(["/usr/bin/python3", client, bus,
                                  "/org/ayatana/NotificationItem/com_velmora_CorvidDeckPanel/Menu", "layout"],
                                 capture_output=True, text=True)
            seen.append(out.stdout.strip() + out.stderr.strip())
            return out.stdout.strip() == tray

        try:
            wait_for(tray_layout, what="the tray menu %r" % tray)
        except AssertionError:
            raise AssertionError("tray menu: %r, not %r" % (seen[-1:], tray))
        print("ok: %s" % " ".join("%s=%s" % kv for kv in env_lang.items()))
    finally:
        process.send_signal(signal.SIGTERM)
        status = process.wait(timeout=30)
        err.seek(0)
        errors = err.read()
        assert status == 0, "ended with %s; stderr:\n%s" % (status, errors)
        # GTK's own complaints (a toolkit call with a wrong widget or window) are ours to avoid.
        assert "Gtk-CRITICAL" not in errors and "Gdk-CRITICAL" not in errors, errors
        # The next start must not meet this one's tray item.
        wait_for(lambda: tray_item_bus() is None, what="the tray item gone")


def main(argv):
    support.own_display()
    private_accessibility_bus()
    watcher = subprocess.Popen(["status-notifier-watcher"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: "true" in subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
             "--method", "org.freedesktop.DBus.NameHasOwner", "org.kde.StatusNotifierWatcher"],
            capture_output=True, text=True).stdout, what="the watcher on the bus")
        if locale_installed("de_DE.utf8"):
            print("note: de_DE.UTF-8 is installed here; the second case runs with the C library's German")
        for case in CASES:
            run_case(argv[1], argv[2], *case)
    finally:
        watcher.terminate()
        watcher.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
