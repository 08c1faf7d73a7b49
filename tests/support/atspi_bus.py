# SPDX-License-Identifier: GPL-3.0-or-later
"""What the AT-SPI tests share (run them through tests/support/xdesktop.sh): finding a program's
application on the bus and walking its accessible tree."""
import time

import pyatspi

DEADLINE = 30.0


def find_application(pid, deadline=DEADLINE):
    """The application of process pid, once it is on the bus with its windows."""
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:  # an application that went away meanwhile
                continue
        time.sleep(0.2)
    raise SystemExit("the program did not appear on the AT-SPI bus")


def walk(node, depth=0):
    """node and everything below it, depth first."""
    yield node
    if depth > 40:
        return
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child, depth + 1)
