#!/usr/bin/python3
"""Reads a program's windows the way a screen reader does, through AT-SPI (pyatspi).

    atspi_probe.py tree PID           prints the program's accessible tree as JSON
    atspi_probe.py press PID NAME     does the "Press" action of the push button named NAME
    atspi_probe.py focus SECONDS      prints "listening", then for SECONDS each object that
                                      receives the focus, one JSON {"role", "name"} a line
                                      (popup menus are in no tree; their items are heard so)

Each node of the tree: {"role", "name", "description", "states",
"relations": {type: [target names]}, "actions", "children"}; popup menus that are open are
windows of the application, so they are in the tree too. Exit status 1 when the program is not on the bus (yet).
"""
import json
import sys
import time

import pyatspi


def application_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        try:
            if application is not None and application.get_process_id() == pid:
                return application
        except Exception:
            continue
    return None


def node(accessible, depth=0):
    relations = {}
    for relation in accessible.getRelationSet():
        kind = relation.getRelationType().value_nick
        relations.setdefault(kind, []).extend(
            relation.getTarget(i).name for i in range(relation.getNTargets()))
    actions = []
    try:
        action = accessible.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    states = [pyatspi.stateToString(state) for state in accessible.getState().getStates()]
    children = []
    if depth < 6:
        children = [node(child, depth + 1) for child in accessible if child is not None]
    return {"role": accessible.getRoleName(), "name": accessible.name,
            "description": accessible.description, "states": states,
            "relations": relations, "actions": actions, "children": children}


def find(accessible, role, name):
    if accessible.getRoleName() == role and accessible.name == name:
        return accessible
    for child in accessible:
        if child is not None:
            found = find(child, role, name)
            if found is not None:
                return found
    return None


def focus(seconds):
    from gi.repository import GLib

    def heard(event):
        if event.detail1 != 1:
            return
        try:
            print(json.dumps({"role": event.source.getRoleName(), "name": event.source.name}),
                  flush=True)
        except Exception:
            pass

    pyatspi.Registry.registerEventListener(heard, "object:state-changed:focused")
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    print("listening", flush=True)
    pyatspi.Registry.start()
    return 0


def main():
    if sys.argv[1] == "focus":
        return focus(float(sys.argv[2]))
    command, pid = sys.argv[1], int(sys.argv[2])
    application = application_of(pid)
    if application is None:
        return 1
    if command == "tree":
        print(json.dumps(node(application)))
        return 0
    if command == "press":
        button = find(application, "push button", sys.argv[3])
        if button is None:
            return 1
        action = button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        return 0 if action.doAction(names.index("Press")) else 1
    return 2


if __name__ == "__main__":
    sys.exit(main())
