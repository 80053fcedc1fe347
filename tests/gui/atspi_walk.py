#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The window as a screen reader sees it over the real accessibility bus
# (AT-SPI): run by atspi_walk_test.sh inside its own X server and D-Bus
# session, with nrflash started beside it.
#
# In each work mode: every list is found through its label's "labelled by"
# relation and tells its value and entries; an entry chosen through its
# action becomes the list's value; the burn-limit box ticked through its
# action opens the burn-count edit; every push button, check box and list
# has a name.
import sys
import time

import pyatspi

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, flush=True)


def find_app(name, timeout=30.0):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    return None


def walk(node, depth=0):
    if node is None or depth > 25:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find(root, role, name=None, visible=True):
    for n in walk(root):
        try:
            if n.getRole() != role:
                continue
            if name is not None and n.name != name:
                continue
            if visible and not showing(n):
                continue
            return n
        except Exception:
            continue
    return None


def labelled(root, label_text):
    """The control a visible label of this text is the label for."""
    for n in walk(root):
        try:
            if n.getRole() != pyatspi.ROLE_LABEL or n.name != label_text or not showing(n):
                continue
            for rel in n.getRelationSet():
                if rel.getRelationType() == pyatspi.RELATION_LABEL_FOR:
                    return rel.getTarget(0)
        except Exception:
            continue
    return None


def do_action(node, *names):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in names:
            return action.doAction(i)
    raise RuntimeError("no action %s on %s (has %s)" % (names, node.name,
                       [action.getName(i) for i in range(action.nActions)]))


def wait_for(predicate, timeout=5.0):
    end = time.time() + timeout
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def choose_mode(app, menu_text):
    item = find(app, pyatspi.ROLE_MENU_ITEM, menu_text, visible=False)
    check(item is not None, "menu item %r" % menu_text)
    if item is not None:
        do_action(item, "click", "Press", "press", "Toggle", "toggle")
        time.sleep(0.5)


def value_of(node):
    try:
        return node.queryText().getText(0, -1)
    except NotImplementedError:
        return node.name


def check_list(app, label_text, mode):
    combo = labelled(app, label_text)
    check(combo is not None and combo.getRole() == pyatspi.ROLE_COMBO_BOX,
          "%s: the label %r labels a list" % (mode, label_text))
    if combo is None:
        return
    entries = [n for n in walk(combo) if n.getRole() in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL)]
    names = [e.name for e in entries]
    check(len(entries) >= 2, "%s: %s lists its entries (%s)" % (mode, label_text, names))
    check(combo.name != "", "%s: %s has a name (its value)" % (mode, label_text))
    if len(entries) >= 2:
        pick = entries[-2]
        wanted = pick.name
        do_action(pick, "Toggle", "toggle", "click", "Press", "press")
        check(wait_for(lambda: combo.name == wanted),
              "%s: choosing %r through its action sets the list (now %r)" % (mode, wanted, combo.name))
        print("%s: %s lists %d entries, chose %r" % (mode, label_text, len(entries), combo.name), flush=True)


def main():
    app = find_app(sys.argv[1] if len(sys.argv) > 1 else "nrflash")
    if app is None:
        print("FAIL: nrflash is not on the accessibility bus")
        return 1
    check(find(app, pyatspi.ROLE_FRAME) is not None, "the window is on the bus")

    # ISP mode, as the window starts.
    check_list(app, "波特率", "ISP")
    ports = labelled(app, "端口")
    check(ports is not None and ports.getRole() == pyatspi.ROLE_COMBO_BOX, "ISP: the label '端口' labels a list")

    # Programmer mode: the limit box through its action.
    choose_mode(app, "烧录器软件下载 ")
    box = find(app, pyatspi.ROLE_CHECK_BOX, "烧录数量限制")
    edit = None
    for n in walk(app):
        if n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and n.name == "烧录数量" and showing(n):
            edit = n
    check(box is not None and edit is not None, "programmer: the limit box and the burn-count edit are there")
    if box is not None and edit is not None:
        check(not edit.getState().contains(pyatspi.STATE_ENABLED), "programmer: the edit starts closed")
        do_action(box, "Toggle", "toggle", "click", "Press", "press")
        check(wait_for(lambda: box.getState().contains(pyatspi.STATE_CHECKED)), "programmer: the box is ticked")
        check(wait_for(lambda: edit.getState().contains(pyatspi.STATE_ENABLED)),
              "programmer: ticking the box through its action opens the edit")
        print("programmer: the limit box ticked through its action opened the burn-count edit", flush=True)

    # Touch mode.
    choose_mode(app, "触摸开发调试 ")
    check_list(app, "波特率", "touch")
    table = find(app, pyatspi.ROLE_TABLE, "通道表")
    check(table is not None, "touch: the channel table is there")

    # Every visible control a user acts on has a name, in every mode.
    for mode in ("ISP软件下载  ", "烧录器软件下载 ", "触摸开发调试 "):
        choose_mode(app, mode)
        for n in walk(app):
            try:
                role = n.getRole()
                if role in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_COMBO_BOX) and showing(n):
                    check(n.name.strip() != "", "%s: a %s without a name" % (mode.strip(), n.getRoleName()))
            except Exception:
                continue

    print("atspi walk: %d fault(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
