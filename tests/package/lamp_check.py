#!/usr/bin/python3
# Finds the running Wavebrook through the accessibility bus, clicks the lamp on its tool bar
# with the X pointer (xdotool), and waits for the status bar to read the expected text.
# Exit 0 when it does; 1, saying what it saw, when it does not.
import subprocess
import sys
import time

import gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi

EXPECTED = sys.argv[1] if len(sys.argv) > 1 else 'Com port 1 opened'


def children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def find(node, predicate):
    if predicate(node):
        return node
    for child in children(node):
        found = find(child, predicate)
        if found is not None:
            return found
    return None


def application(timeout):
    desktop = Atspi.get_desktop(0)
    end = time.time() + timeout
    while time.time() < end:
        for app in children(desktop):
            if app.get_name() == 'Wavebrook':
                frame = find(app, lambda n: n.get_role() == Atspi.Role.FRAME)
                if frame is not None and find(frame, lambda n: n.get_role() == Atspi.Role.STATUS_BAR):
                    return frame
        time.sleep(0.2)
    return None


def status_texts(frame):
    bar = find(frame, lambda n: n.get_role() == Atspi.Role.STATUS_BAR)
    return [n.get_name() for n in children(bar)] if bar else []


def main():
    frame = application(30)
    if frame is None:
        print('lamp_check: no Wavebrook window on the accessibility bus')
        return 1
    toolbar = find(frame, lambda n: n.get_role() == Atspi.Role.TOOL_BAR)
    # The lamp is the tool bar's first button that is on screen.
    buttons = [n for n in children(toolbar) if n.get_role() == Atspi.Role.PUSH_BUTTON] if toolbar else []
    buttons = [n for n in buttons if n.get_extents(Atspi.CoordType.SCREEN).width > 0]
    lamp = buttons[0] if buttons else None
    if lamp is None:
        print('lamp_check: no tool bar button')
        return 1
    box = lamp.get_extents(Atspi.CoordType.SCREEN)
    x, y = box.x + box.width // 2, box.y + box.height // 2
    subprocess.run(['xdotool', 'mousemove', str(x), str(y), 'click', '1'], check=True)
    end = time.time() + 15
    while time.time() < end:
        texts = status_texts(frame)
        if EXPECTED in texts:
            print('lamp_check: status bar reads "%s"' % EXPECTED)
            return 0
        time.sleep(0.2)
    print('lamp_check: status bar reads %r, not "%s"' % (status_texts(frame), EXPECTED))
    return 1


sys.exit(main())
