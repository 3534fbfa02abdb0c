#!/usr/bin/python3
# Reads a program's window through the AT-SPI registry as a screen reader does and prints each
# element on show as "role<TAB>name<TAB>description", one a line.
# Usage: atspi_reader.py <pid>
import sys
import time

import pyatspi


def find_application(pid):
    # The program registers with the registry once its bridge is up.
    for _ in range(100):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        time.sleep(0.2)
    return None


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def walk(node, depth, out):
    if node is None or depth > 80:
        return
    try:
        showing = node.getState().contains(pyatspi.STATE_SHOWING)
        role = node.getRoleName()
    except Exception:
        return
    # The application and its window are listed; below them only what is on show.
    if depth > 1 and not showing:
        return
    out.append("%s\t%s\t%s" % (role, clean(node.name), clean(node.description)))
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        walk(child, depth + 1, out)


def main():
    app = find_application(int(sys.argv[1]))
    if app is None:
        print("the program did not register with the accessibility registry", file=sys.stderr)
        return 2
    lines = []
    walk(app, 0, lines)
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
