#!/usr/bin/python3
"""The running launcher as a screen reader sees it, over the accessibility bus.

Walks its accessible tree, and uses it the way a screen-reader user does:
fills the boxes through their editable text, presses the buttons through
their "Press" action, finds the message boxes and the file dialogs among the
application's windows, reads them and answers them. The recording stand-in
calculator, started by the launcher, shows what ran.

Prints PASS or FAIL per check; exits 1 if any failed.
"""

import argparse
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

CAPTION = "QUERNA - Osmira RIV-K VNTX"
BANNER = ("Cálculo de ángulos asociados a la geometría de iluminación y observación "
          "de una imagen RIV-K VNTX")
WARNING_TEXT = ("Desea ejecutar el programa con el archivo de entrada predeterminado "
                "[egeo_loc.txt], y con el archivo de salida [egeo_loc_ang.txt]?")
ERROR_TEXT = "ERROR: tratando de abrir el archivo de entrada indicado."
# What Qt's file dialog says in each language; the message boxes say the same in all.
DIALOG_WORDS = {
    "es": {"open": "Abrir", "save": "Guardar como", "accept": "Abrir", "cancel": "Cancelar",
           "name": "Nombre de fichero:"},
    "en": {"open": "Open", "save": "Save As", "accept": "Open", "cancel": "Cancel",
           "name": "File name:"},
}

failures = 0


def check(what, expected, actual):
    global failures
    if expected == actual:
        print(f"PASS: {what}")
    else:
        failures += 1
        print(f"FAIL: {what}\n   expected: {expected!r}\n   actual:   {actual!r}")


def wait_for(seconds, probe):
    """probe()'s first true value within `seconds`, else None."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            value = probe()
        except Exception:  # an object can go away while being read
            value = None
        if value or time.monotonic() > deadline:
            return value or None
        # The accessibility bus's events come through the main loop.
        while GLib.MainContext.default().iteration(False):
            pass
        time.sleep(0.05)


def application(name="osmiraproj"):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def run_window(title_start, ended=True):
    """The window of a run whose title starts so, ended or still running, in any run window program."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != "osmiraventana":
            continue
        for child in app:
            if (child is not None and child.getRoleName() == "frame" and child.name.startswith(title_start)
                    and child.name.endswith("[terminado]") == ended):
                return child
    return None


def window(role, name):
    """A top-level window of the launcher with that role and name."""
    app = application()
    for child in app or []:
        if child is not None and child.getRoleName() == role and child.name == name:
            return child
    return None


def descendants(root, role):
    return pyatspi.findAllDescendants(root, lambda a: a is not None and a.getRoleName() == role)


def named(root, role, name):
    return next((a for a in descendants(root, role) if a.name == name), None)


def actions(accessible):
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def press(accessible):
    action = accessible.queryAction()
    action.doAction(actions(accessible).index("Press"))


def text_of(accessible):
    return accessible.queryText().getText(0, -1)


def set_text(accessible, text):
    accessible.queryEditableText().setTextContents(text)


def read_record(path):
    """The recorder's record: {"argc": [...], "arg": [...], "cwd": [...]}, values decoded."""
    record = {}
    with open(path, "rb") as f:
        for line in f:
            key, _, value = line.rstrip(b"\n").partition(b" ")
            key = key.decode()
            if key in ("arg", "cwd"):
                value = b"" if value == b"-" else bytes.fromhex(value.decode())
                value = os.fsdecode(value)
            else:
                value = value.decode()
            record.setdefault(key, []).append(value)
    return record


def take_record(path, seconds=10):
    if not wait_for(seconds, lambda: os.path.exists(path)):
        return None
    record = read_record(path)
    os.remove(path)
    return record


def children(pid):
    """The launcher's child processes: a run's console stays one while its window is open."""
    found = subprocess.run(["pgrep", "-P", pid], capture_output=True, text=True, check=False)
    return set(found.stdout.split())


def nothing_started(path, pid, before, box):
    """Whether the launcher started nothing since it had the children `before`.

    The launcher answers the accessibility bus from the thread that handles
    its buttons, in turn: once it has answered a question about `box`, it is
    done with the press and the message box that came before. A start by
    then has left a console among its children; a calculator, its record.
    """
    text_of(box)
    return not (children(pid) - before) and not os.path.exists(path)


def answer_box(title, text, buttons, answer):
    """Checks the message box that is up and presses `answer` in it."""
    box = wait_for(10, lambda: window("alert", title))
    check(f"{title} box: found among the launcher's windows", True, box is not None)
    if box is None:
        return
    check(f"{title} box: its text", True, named(box, "label", text) is not None)
    shown = sorted(descendants(box, "push button"), key=lambda b: b.queryComponent().getExtents(pyatspi.WINDOW_COORDS).x)
    check(f"{title} box: its buttons", buttons, [b.name for b in shown])
    for button in shown:
        if button.name == answer:
            press(button)
    check(f"{title} box: closed by {answer}", True,
          wait_for(10, lambda: window("alert", title) is None))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--language", choices=DIALOG_WORDS, required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--then", required=True)
    parser.add_argument("--program-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--launcher-pid", required=True)
    args = parser.parse_args()
    words = DIALOG_WORDS[args.language]
    record = args.record

    # --- the tree ----------------------------------------------------------------
    frame = wait_for(20, lambda: window("frame", CAPTION))
    check("the window: a frame named by its caption", True, frame is not None)
    if frame is None:
        return 1
    check("the window: described", True, bool(frame.description))
    extents = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    check("the window: 401 x 401", (401, 401), (extents.width, extents.height))

    images = descendants(frame, "image")
    check("the picture: the banner's title as its description", [BANNER], [i.description for i in images])
    check("the picture: named", True, all(i.name for i in images))

    boxes = descendants(frame, "text")
    check("two text fields, named for what they hold", ["Archivo de entrada", "Archivo de salida"],
          [b.name for b in boxes])
    check("the text fields: their texts", ["ArchivoDeEntrada", "ArchivoDeSalida"], [text_of(b) for b in boxes])
    check("the text fields: described", True, all(b.description for b in boxes))
    buttons = descendants(frame, "push button")
    check("four push buttons, named by their captions",
          ["Seleccionar Entrada", "Seleccionar Salida", "Ejecutar", "Salir"], [b.name for b in buttons])
    check("the buttons: each can be pressed", True, all("Press" in actions(b) for b in buttons))
    entrada, salida = boxes
    seleccionar_entrada, seleccionar_salida, ejecutar, salir = buttons

    # --- the placeholder: the warning ------------------------------------------------
    before = children(args.launcher_pid)
    press(ejecutar)
    answer_box("Warning", WARNING_TEXT, ["OK", "Cancel"], "Cancel")
    check("Cancel: nothing started", True, nothing_started(record, args.launcher_pid, before, entrada))

    press(ejecutar)
    answer_box("Warning", WARNING_TEXT, ["OK", "Cancel"], "OK")
    run = take_record(record)
    check("OK: the calculator ran, without arguments", ["0"], run and run.get("argc"))
    check("OK: in the launcher's current directory", [args.work_dir], run and run.get("cwd"))

    # --- an input that cannot be opened: the error box ---------------------------------------
    set_text(entrada, os.path.join(args.work_dir, "no existe.txt"))
    before = children(args.launcher_pid)
    press(ejecutar)
    answer_box("Error", ERROR_TEXT, ["Cancel"], "Cancel")
    check("error: nothing started", True, nothing_started(record, args.launcher_pid, before, entrada))

    # --- a typed path run ---------------------------------------------------------------------
    entrada_path = os.path.join(args.work_dir, "mi entrada ñ.txt")
    with open(entrada_path, "w") as f:
        f.write("datos\n")
    set_text(entrada, entrada_path)
    set_text(salida, "salida ñ.txt")
    # What a screen reader hears of the run's terminal as text arrives.
    heard = []

    def hear(event):
        if event.source is not None and event.source.getRoleName() == "terminal":
            heard.append(str(event.any_data))

    pyatspi.Registry.registerEventListener(hear, "object:text-changed:insert")
    press(ejecutar)
    run = take_record(record)
    check("path run: the calculator's arguments", ["-i", entrada_path, "-o", "salida ñ.txt"], run and run.get("arg"))
    check("path run: in the launcher's folder", [args.program_dir], run and run.get("cwd"))

    # --- the run's window: a line written once it is up is heard --------------------------------
    running = wait_for(20, lambda: run_window("osmira.exe -i", ended=False))
    check("run window: up while the run goes on", True, running is not None)
    line = "escrito con la ventana ya abierta"
    with open(args.then, "w") as f:
        f.write(line + "\n")
    check("run window: a line written after it is up is heard", True,
          wait_for(20, lambda: any(line in text for text in heard)))
    pyatspi.Registry.deregisterEventListener(hear, "object:text-changed:insert")

    # --- the run's window: a frame, and a terminal whose text ends with how the run ended ------
    shown = wait_for(20, lambda: run_window("osmira.exe -i"))
    check("run window: a frame named by the run, ended", True, shown is not None)
    if shown is not None:
        terminal = wait_for(5, lambda: named(shown, "terminal", "Salida del programa"))
        check("run window: its terminal, named", True, terminal is not None)
        if terminal is not None:
            check("run window: the terminal's text ends with the end line", True,
                  text_of(terminal).endswith("El programa terminó con el estado 0."))

    # --- the open dialog, in the user's language: a file chosen by name ----------------------
    chosen = os.path.join(args.work_dir, "elegido.txt")
    with open(chosen, "w") as f:
        f.write("datos\n")
    press(seleccionar_entrada)
    dialog = wait_for(10, lambda: window("dialog", words["open"]))
    check(f"open dialog: found, titled {words['open']!r}", True, dialog is not None)
    if dialog is not None:
        name = named(dialog, "text", words["name"])
        check("open dialog: its file name field", True, name is not None)
        if name is not None:
            set_text(name, chosen)
            accept = wait_for(5, lambda: next((b for b in descendants(dialog, "push button")
                                               if b.name == words["accept"] and "Press" in actions(b)), None))
            check("open dialog: its accept button", True, accept is not None)
            if accept is not None:
                press(accept)
        check("open dialog: closed", True, wait_for(10, lambda: window("dialog", words["open"]) is None))
        check("open dialog: the chosen path in the input box", chosen, text_of(entrada))

    # --- the save dialog, cancelled -----------------------------------------------------------
    press(seleccionar_salida)
    dialog = wait_for(10, lambda: window("dialog", words["save"]))
    check(f"save dialog: found, titled {words['save']!r}", True, dialog is not None)
    if dialog is not None:
        cancel = named(dialog, "push button", words["cancel"])
        check(f"save dialog: its {words['cancel']!r} button", True, cancel is not None)
        if cancel is not None:
            press(cancel)
        check("save dialog: closed", True, wait_for(10, lambda: window("dialog", words["save"]) is None))
        check("save dialog: the output box unchanged", "salida ñ.txt", text_of(salida))

    # --- Salir --------------------------------------------------------------------------------
    # What the launcher started is ended first, by its parent: once the
    # launcher is gone, they would have no parent of ours left to find them by.
    subprocess.run(["pkill", "-P", args.launcher_pid], check=False)
    press(salir)
    check("Salir: the window is gone", True, wait_for(10, lambda: window("frame", CAPTION) is None))

    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
