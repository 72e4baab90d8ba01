#!/usr/bin/python3
# Reads the accessible tree of the program's active window over the AT-SPI
# bus, as a screen reader does, and fails on a focusable control not named
# by its field:
# - every focusable control shown has a name;
# - a control with a linked label is named as the label says, but a combo
#   box: Qt names it by its value on this platform, and its linked label,
#   which it must have, names its field;
# - with --linked, every control but a button and a grid has its label linked;
# - every field given after the window's title names a focusable control.
#
# Usage: accessible_names.py [--linked] WINDOW_TITLE_PART [FIELD ...]
# Prints one line a control ("role<TAB>name<TAB>labels") to stderr.

import re
import sys
import time

import pyatspi

APP = "quenlardesk"
UNLABELLED_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE,
    pyatspi.ROLE_PAGE_TAB_LIST, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_MENU_BAR,
    pyatspi.ROLE_LIST,
}


def plain(caption):
    """A label's caption as it is said: mnemonics out."""
    caption = re.sub(r"\(&.\)", "", caption)
    return caption.replace("&&", "\x01").replace("&", "").replace("\x01", "&")


def labels_of(acc):
    names = []
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                names.append(plain(relation.getTarget(i).name))
    return names


def find_window(title_part, tries=100):
    for _ in range(tries):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None or app.name != APP:
                continue
            for window in app:
                if window is None:
                    continue
                states = window.getState()
                if states.contains(pyatspi.STATE_ACTIVE) and title_part in window.name:
                    return window
        time.sleep(0.1)
    return None


def walk(acc, found, depth=0):
    if acc is None or depth > 40:
        return
    states = acc.getState()
    if not states.contains(pyatspi.STATE_SHOWING):
        return
    if states.contains(pyatspi.STATE_FOCUSABLE):
        found.append(acc)
        # The parts of a grid or a list are its rows and cells, not controls.
        if acc.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST):
            return
    for i in range(acc.childCount):
        walk(acc.getChildAtIndex(i), found, depth + 1)


def main(argv):
    linked = False
    if argv and argv[0] == "--linked":
        linked = True
        argv = argv[1:]
    title, wanted = argv[0], argv[1:]
    window = find_window(title)
    if window is None:
        print(f"accessible names: no active window of {APP} titled …{title}…")
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == APP:
                for w in app:
                    print(f"  {w.getRoleName()} \"{w.name}\" {w.getState().getStates()}")
        return 1
    controls = []
    walk(window, controls)
    problems = []
    names = set()
    for acc in controls:
        role = acc.getRole()
        name = acc.name or ""
        labels = labels_of(acc)
        names.add(name)
        names.update(labels)
        print(f"{acc.getRoleName()}\t{name}\t{','.join(labels)}", file=sys.stderr)
        what = f"{acc.getRoleName()} \"{name}\""
        if not name.strip():
            problems.append(f"{what} has no name")
            continue
        if role == pyatspi.ROLE_COMBO_BOX:
            if not labels:
                problems.append(f"{what} has no label linked to name its field (its name is its value)")
            continue
        if labels and name not in labels:
            problems.append(f"{what} is not named as its label \"{labels[0]}\"")
        if linked and not labels and role not in UNLABELLED_ROLES:
            problems.append(f"{what} has no label linked")
    for name in wanted:
        if name not in names:
            problems.append(f"no focusable control is named \"{name}\"")
    if not controls:
        problems.append("no focusable control found")
    for p in problems:
        print(f"accessible names: {window.name}: {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
