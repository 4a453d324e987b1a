#!/usr/bin/python3
"""Two keyboard roads on the real program, run as desktop_suite.py runs it (Xvfb with xcb, a
copy of a real prefix, the accessibility bus):

- the drive cleaner's result tree (first): the group rows of the planted temp files carry their
  text on the bus (the name a screen reader reads), and Space on a group row ticks or unticks it,
  as a click on its box does (read back as the row's checked state on the bus);
- the tweaking window: from the first control of a sheet Tab goes through the sheet to Apply,
  each press one control further and within the number of the window's tab stops; once on the
  first sheet and once on a sheet with a spin box.

Runs at 1024x768 in English and at scale 1.5 in German (--all: both languages on both screens).
A screenshot of each step goes to the output folder. Exits 1 on a finding, an error or a
process or folder left behind.
"""
import argparse
import json
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_suite as ds  # noqa: E402

MAIN = "TForm_QX7"
SCREENS = {
    "keys-1024-en": ("1024x768", None, "en"),
    "keys-1024-de": ("1024x768", None, "de"),
    "keys-scaled-en": ("1400x900", "1.5", "en"),
    "keys-scaled-de": ("1400x900", "1.5", "de"),
}
ds.SCREENS.update(SCREENS)
RUNS = ["keys-1024-en", "keys-scaled-de"]


def ancestors(rep, e):
    """The names of the entry's parents in the report, nearest first."""
    by_id = {}
    for w in rep["windows"]:
        if w["class"] == MAIN:
            by_id = {x["id"]: x for x in w["widgets"]}
    out = []
    at = by_id.get(e.get("parent"))
    while at is not None:
        out.append(at["name"])
        at = by_id.get(at.get("parent"))
    return out


def sheet_of(rep, e):
    """The tweak sheet's panel the entry lies on, or None."""
    for name in ancestors(rep, e):
        if name.startswith("Panel_Tab"):
            return name
    return None


class KeysWorker(ds.Worker):
    def tour(self):
        rep = self.settle(limit=20)
        self.close_dialogs(rep, "start", None)
        self.focus_window()
        if self.open_module("DC", "the drive cleaner's tile"):
            self.group_rows()
        self.close_dialogs(self.settle(), "after-drive-cleaner", None)
        self.focus_window()
        if self.open_module("TW", "the tweaking tile"):
            self.tweak_sheets()

    # -- the way there --
    def open_module(self, code, what):
        """All modules from the navigation, then the module's tile, by keyboard alone."""
        if not self.move_focus("Tab", self.by_name("Label_BreadNavi_Big1", MAIN), "the navigation"):
            return False
        if not self.move_focus("Down", self.by_name("Label_BreadNavi_Big3", MAIN), "All modules"):
            return False
        self.key("Return")
        self.settle()
        if not self.move_focus("Tab", self.by_name("ModuleTile_" + code, MAIN), what):
            return False
        self.key("Return")
        self.answer_by_keyboard("open-" + code)
        self.settle(limit=20, work_limit=300)
        return True

    def tab_stops(self, rep):
        return sum(1 for w in rep["windows"] if w["class"] == MAIN for e in w["widgets"]
                   if e.get("tabStop") and e.get("enabled", True))

    def tab_into_sheet(self, label):
        """Tab until a control on the shown sheet has the focus; its entry, or None (a finding)."""
        limit = self.tab_stops(self.report()) + 2
        for _ in range(limit):
            rep = self.report()
            cls, e = self.focused(rep)
            if e is not None and sheet_of(rep, e):
                return rep, e
            before = self.focus_key(rep)
            self.key("Tab")
            if self.wait_for(lambda: self.focus_key(self.report()) == before, 5):
                self.finding("TForm_TW", (e or {}).get("name") or "?", "keyboard",
                             "Tab moves the focus nowhere on the way into the sheet (%s)" % label)
                return None, None
        self.finding("TForm_TW", label, "keyboard", "no control of the sheet reached by %d x Tab" % limit)
        return None, None

    # -- the tweaking window's sheets --
    def walk_sheet(self, label):
        rep, first = self.tab_into_sheet(label)
        if first is None:
            return
        panel = sheet_of(rep, first)
        stops = self.tab_stops(rep)
        self.screenshot("tw-%s-first-control" % label)
        self.visited.append("tweaking %s: first control %s on %s" % (label, first["name"], panel))
        if self.move_focus("Tab", self.by_name("QuibButton_Apply", MAIN), "Apply from %s's first control" % panel,
                           limit=stops):
            self.screenshot("tw-%s-apply-focused" % label)

    def tweak_sheets(self):
        self.screenshot("tw-open")
        self.walk_sheet("first-sheet")
        # A sheet with a spin box: the second group's tabs, by the arrows on the tab bar.
        if not self.move_focus("Tab", self.by_name("ZarnelMouseImage3State2", MAIN), "the second group"):
            return
        self.key("Return")
        self.settle()
        if not self.move_focus("Tab", self.by_name("AdvOfficeTabSet1", MAIN), "the tab bar"):
            return
        for _ in range(8):
            rep = self.settle()
            if any(e["class"] == "QSpinBox" and sheet_of(rep, e)
                   for w in rep["windows"] if w["class"] == MAIN for e in w["widgets"]):
                self.walk_sheet("spin-sheet")
                return
            self.key("Right")
        self.finding("TForm_TW", "AdvOfficeTabSet1", "tour", "no sheet with a spin box in the second group")

    # -- the drive cleaner's group rows --
    def result_tree(self):
        self.scan()
        for o, role, name, enabled, title in self.seen:
            if role in ("tree table", "tree"):
                return o
        return None

    def cells(self, tree):
        kids = self.bus.children([tree])[0]
        return list(zip(kids, self.bus.describe(kids)))

    def group_rows(self):
        rep = self.settle(limit=30, work_limit=300)
        tree = self.result_tree()
        if tree is not None and not [c for c, d in self.cells(tree) if d and d[0] != "column header"]:
            # The page had not searched on its own: Search, through the bus.
            button = self.entry(rep, "QuibButton_Search", MAIN)
            b = self.find("push button", ds.normal_text(button["accName"])) if button else None
            if b is None:
                self.finding("TForm_DC", "QuibButton_Search", "tour", "no Search button on the bus")
                return
            self.press(b)
            self.settle(limit=30, work_limit=300)
        if not self.move_focus("Tab", self.by_name("VirtualDrawTree_DC_QX27", MAIN), "the result list"):
            return
        self.key("Home")
        self.settle()
        tree = self.result_tree()
        if tree is None:
            self.finding("TForm_DC", "VirtualDrawTree_DC_QX27", "a11y", "the result list is not on the bus")
            return
        focused = int(self.bus.Atspi.StateType.FOCUSED)
        selected = int(self.bus.Atspi.StateType.SELECTED)
        checked = int(self.bus.Atspi.StateType.CHECKED)

        def current():
            rows = [(o, d) for o, d in self.cells(tree) if d is not None and d[0] != "column header"]
            for state in (focused, selected):
                for o, d in rows:
                    if self.bus.has(d[2], state):
                        return o, d
            return None, None

        def is_checked():
            d = current()[1]
            return d is not None and self.bus.has(d[2], checked)

        cell, d = current()
        if cell is None:
            self.finding("TForm_DC", "VirtualDrawTree_DC_QX27", "a11y", "no current row on the bus after Home")
            return
        self.screenshot("dc-group-row-current")
        if not d[1]:
            self.finding("TForm_DC", "VirtualDrawTree_DC_QX27", "a11y", "the group row has no name on the bus")
        self.visited.append("drive cleaner: group row read as %r" % d[1])
        was = self.bus.has(d[2], checked)
        for press in range(2):
            self.key("space")
            now = self.wait_for(lambda: is_checked() == (was if press == 0 else not was), 5)
            if now:
                self.finding("TForm_DC", d[1] or "?", "keyboard",
                             "Space on the group row does not %s it" % ("untick" if was != (press == 1) else "tick"))
                return
            self.screenshot("dc-group-row-space-%d" % (press + 1))
        self.visited.append("drive cleaner: Space ticked the group row off and on")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qx27", required=True)
    ap.add_argument("--qx26", required=True)
    ap.add_argument("--prefix-tool", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--all", action="store_true", help="both languages on both screens")
    ap.add_argument("--only", help="run only this run name")
    ap.add_argument("--worker", metavar="NAME")
    first = os.environ.get("TRV_DESKTOP_DISPLAY")
    ap.add_argument("--display", type=int, default=int(first) if first else None)
    args = ap.parse_args()
    # What the suite's worker reads of its arguments.
    args.break_bottombar = args.break_focus = args.break_shrink = False
    os.makedirs(args.out, exist_ok=True)

    if args.worker:
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, lambda *_: sys.exit(1))
        worker = KeysWorker(args, args.worker, "qx27", "win10")
        result = worker.run()
        with open(os.path.join(worker.out, "result.json"), "w") as f:
            json.dump(result, f)
        return 0

    runs = list(SCREENS) if args.all else RUNS
    runs = [r for r in runs if not args.only or r == args.only]
    started = time.time()
    results, failed = ds.run_worker_script(__file__, args, runs)
    for name in runs:
        r = results[name]
        if r is None:
            continue
        print("%s:" % name)
        for line in r.get("visited") or []:
            print("  " + line)
        for f in r.get("findings") or []:
            print("FINDING %s / %s [%s] %s   (%s)" % (f["where"], f["control"], f["kind"], f["detail"], f["shot"]))
            failed = True
    print("%.0f s" % (time.time() - started))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
