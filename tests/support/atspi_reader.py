# SPDX-License-Identifier: GPL-3.0-or-later
"""Reading and driving a running program through the AT-SPI bus as assistive tools do, for the
tests that run under tests/support/xdesktop.sh: finding the program and its objects, waiting
with a deadline for what it shows, pressing keys through the registry (as a user's keyboard)."""
import os
import subprocess
import time

import pyatspi
from gi.repository import Atspi

from atspi_bus import walk  # noqa: F401 (the readers walk trees with it too)

DEADLINE = 30.0

# X key codes of the Xvfb keyboard (evdev): what the registry presses for a user.
KEY_TAB = 23
KEY_CONTROL = 37
KEY_PAGE_DOWN = 117
KEY_RETURN = 36


def start(program, arguments, locale="C.UTF-8", extra_env=None):
    env = dict(os.environ, LC_ALL=locale, LANG=locale)
    env.update(extra_env or {})
    return subprocess.Popen([program] + arguments, env=env, stdin=subprocess.DEVNULL)


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def wait_for(what, probe, deadline=DEADLINE):
    """The first true answer of probe() within deadline seconds; raises AssertionError naming
    what was awaited when none comes."""
    end = time.monotonic() + deadline
    while True:
        try:
            answer = probe()
        except Exception:  # an object that went away meanwhile
            answer = None
        if answer:
            return answer
        if time.monotonic() > end:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.1)


def application(pid, deadline=DEADLINE):
    def probe():
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.get_process_id() == pid and app.childCount > 0:
                return app
        return None
    return wait_for(f"process {pid} on the AT-SPI bus", probe, deadline)




def find(app, role, name=None, showing=False):
    """Objects of role (its AT-SPI role name) named name (blanks around it ignored)."""
    found = []
    for node in walk(app):
        if node.getRoleName() != role:
            continue
        if name is not None and (node.name or "").strip() != name:
            continue
        if showing and not node.getState().contains(pyatspi.STATE_SHOWING):
            continue
        found.append(node)
    return found


def find_one(app, role, name, showing=False, deadline=DEADLINE):
    return wait_for(f"{role} {name!r}", lambda: (find(app, role, name, showing) or [None])[0],
                    deadline)


def do_action(node, action):
    actions = node.queryAction()
    for index in range(actions.nActions):
        if actions.getName(index) == action:
            return actions.doAction(index)
    raise AssertionError(f"{node.name!r} has no action {action!r}")


def has_state(node, state):
    return node.getState().contains(state)


def press(*keys):
    """Presses keys together (the first ones held, as modifiers) and lets them go."""
    for key in keys[:-1]:
        Atspi.generate_keyboard_event(key, None, Atspi.KeySynthType.PRESS)
    Atspi.generate_keyboard_event(keys[-1], None, Atspi.KeySynthType.PRESSRELEASE)
    for key in reversed(keys[:-1]):
        Atspi.generate_keyboard_event(key, None, Atspi.KeySynthType.RELEASE)
