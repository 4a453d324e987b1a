#!/usr/bin/python3
"""Where the keyboard is after each step, and where a page opens, as a person finds it.

Runs the real program under Xvfb (xcb) on a copy of the Windows 10 prefix, with the accessibility
bus, by keyboard alone wherever a person can: Enter on Start analysis leaves the focus on
Optimize once the analysis is done; a page opened after Tab scrolled another opens at its top
left; Enter on a module tile puts the focus into the module; Enter on Search leaves it on the
results or Delete; the header's page name takes Tab; the search fields are read as they show
("Search..."). Uses the desktop suite's worker (display, buses, prefix copy, layout report).

Runs: 1024x768 in English and 1400x900 at scale 1.5 in German, side by side (--only picks one;
--all adds the other two). Screenshots go to the output folder. Exits 1 on a finding, an error
or a process or folder left behind.
"""
import argparse
import json
import os
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import desktop_suite as ds  # noqa: E402

RUNS = ["focus-1024-en", "focus-scaled-de"]
MORE_RUNS = ["focus-1024-de", "focus-scaled-en"]
ds.SCREENS.update({
    "focus-1024-en": ("1024x768", None, "en"),
    "focus-1024-de": ("1024x768", None, "de"),
    "focus-scaled-en": ("1400x900", "1.5", "en"),
    "focus-scaled-de": ("1400x900", "1.5", "de"),
})
MAIN = "TForm_QX7"
# Modules whose search field sits beside a status text ("Please wait..."), by module code.
SEARCH_FIELD_MODULES = ["UNINSTALL", "CA"]


def search_hint(lang):
    texts = ds.read_lang(os.path.join(ds.ROOT, "appdata", "translation",
                                      "en-us.nlang3" if lang == "en" else "de-de.nlang3"))
    return ds.normal_text(texts["MESSAGES.MESSAGE_SEARCHBOXES_EMPTYTEXT"])


class FocusWorker(ds.Worker):
    def tour(self):
        rep = self.settle(limit=20)
        self.close_dialogs(rep, "start", None)
        self.focus_window()
        for step in (self.after_analysis, self.pages_open_at_top_left, self.after_search, self.search_fields_named):
            self.focus_window()
            if not step():
                self.visited.append("%s broken off" % step.__name__)

    # -- what is where --
    def focused_entry(self, rep):
        cls, e = self.focused(rep)
        if e is None:
            return None, None
        mw = self.main_window(rep)
        owner = ds.owner_of(mw["widgets"], e) if cls == MAIN and mw else cls
        return e, owner

    def expect_focus(self, rep, wanted, what):
        e, owner = self.focused_entry(rep)
        name = e["name"] if e else None
        if not wanted(e, owner):
            self.finding(owner or MAIN, name or "(nothing)", "focus", "after %s the focus is on %s (%s)"
                         % (what, name or "nothing", owner))
            return False
        self.visited.append("focus after %s: %s" % (what, name))
        return True

    def page_offset(self, rep):
        """How far the page host is scrolled: (x, y) of the page against its scroll box."""
        box = self.entry(rep, "ScrollBox_Pages", MAIN)
        host = self.entry(rep, "Panel1", MAIN)
        if not box or not host:
            return None
        return box["x"] - host["x"], box["y"] - host["y"]

    def page_overflows(self, rep):
        """Whether the page is larger than its scroll box, so that moving through it must scroll."""
        box = self.entry(rep, "ScrollBox_Pages", MAIN)
        host = self.entry(rep, "Panel1", MAIN)
        return bool(box and host and (host["w"] > box["w"] or host["h"] > box["h"]))

    def expect_top_left(self, rep, what):
        off = self.page_offset(rep)
        if off is None:
            self.finding(MAIN, "ScrollBox_Pages", "scroll", "no page host in the report")
        elif off != (0, 0):
            self.finding(self.current_page(rep) or MAIN, "ScrollBox_Pages", "scroll",
                         "%s opened scrolled by %d, %d px" % (what, off[0], off[1]))
        else:
            return True
        return False

    def open_module_tile(self, code):
        """Enter on a module's tile of the All modules page, reached by Tab."""
        rep = self.open_page(self.nav_text("Label_BreadNavi_Big3"), expect="TForm_MainNavi_Module")
        if rep is None:
            self.finding(MAIN, "Label_BreadNavi_Big3", "tour", "the All modules page did not open")
            return None
        if not self.move_focus("Tab", self.by_name("ModuleTile_" + code, MAIN), "the tile " + code):
            return None
        self.key("Return")
        return self.answer_by_keyboard("tile-" + code)

    def nav_text(self, name):
        return ds.normal_text(self.entry(self.report(), name)["text"])

    # -- the steps --
    def after_analysis(self):
        if not self.move_focus("Tab", self.by_name("QuibButton_Analyse", MAIN), "Start analysis"):
            return False
        self.key("Return")
        if not self.wait_main_entry("QuibButton_Optimize", 600):
            self.finding(MAIN, "QuibButton_Optimize", "keyboard", "no Optimize after the analysis")
            return False
        rep = self.settle(limit=20, work_limit=600)
        self.screenshot("analysis-done")
        return self.expect_focus(rep, lambda e, o: e is not None and e["name"] == "QuibButton_Optimize",
                                 "Start analysis")

    def pages_open_at_top_left(self):
        """Tab through the All modules page until it scrolls, then open other pages."""
        ok = True
        for road in ("tile", "navigation"):
            rep = self.open_page(self.nav_text("Label_BreadNavi_Big3"), expect="TForm_MainNavi_Module")
            if rep is None:
                return False
            modules = self.current_page(rep)
            if not self.page_overflows(rep):
                self.notes.append("the All modules page fits this screen and does not scroll")
                return ok
            scrolled = self.move_focus("Tab", lambda cls, e: cls == MAIN and e["name"].startswith("ModuleTile_")
                                       and self.page_offset(self.report()) not in (None, (0, 0)),
                                       "a tile that scrolls the page")
            if not scrolled:
                return False
            self.screenshot("modules-scrolled-by-tab")
            if road == "tile":
                self.key("Return")
                rep = self.answer_by_keyboard("scrolled-tile")
                if self.current_page(rep) == modules:
                    self.finding(MAIN, "ModuleTile", "keyboard", "Enter on the tile opened no module")
                    return False
                self.screenshot("module-after-scrolled-page")
                ok &= self.expect_top_left(rep, "a module opened from a scrolled page")
                ok &= self.expect_focus(rep, lambda e, o: e is not None and o == self.current_page(rep),
                                        "a module tile")
            else:
                for nav in ("Label_BreadNavi_Big7", "Label_BreadNavi_Big2"):
                    rep = self.open_page(self.nav_text(nav))
                    self.screenshot("page-after-scrolled-%s" % nav)
                    ok &= self.expect_top_left(rep, "the page %s" % nav)
                    rep = self.open_page(self.nav_text("Label_BreadNavi_Big3"), expect="TForm_MainNavi_Module")
                    ok &= self.expect_top_left(rep, "All modules, after %s" % nav)
        return ok

    def after_search(self):
        rep = self.open_module_tile("DC")
        if rep is None:
            return False
        page = self.current_page(rep)
        self.expect_focus(rep, lambda e, o: e is not None and o == page, "the drive cleaner's tile")
        # The header's page name opens the quick access: Tab reaches it.
        self.move_focus("Tab", self.by_name("QuibLabelGDIP_CurrentModule", MAIN), "the page name in the header")
        if not self.move_focus("Tab", self.by_name("QuibButton_Search", MAIN), "Search"):
            return False
        self.key("Return")
        rep = self.settle(limit=20, work_limit=300)
        rep = self.answer_by_keyboard("search")
        self.screenshot("search-done")
        return self.expect_focus(rep, lambda e, o: e is not None and o == page and
                                 (e["name"] == "QuibButton_Delete" or e["kind"] in ("tree", "list")), "Search")

    def search_fields_named(self):
        hint = search_hint(self.lang)
        ok = True
        for code in SEARCH_FIELD_MODULES:
            rep = self.open_module_tile(code)
            if rep is None:
                ok = False
                continue
            rep = self.settle(limit=20, work_limit=120)
            self.screenshot("search-field-" + code)
            page = self.current_page(rep)
            ok &= self.expect_top_left(rep, "the module " + code)
            if not any(e["name"] == "CurvyEdit_Filter" for e in self.main_window(rep)["widgets"]):
                self.finding(page, "CurvyEdit_Filter", "a11y", "no search field shown")
                ok = False
                continue
            # What a screen reader reads: the fields of the page by their names on the bus.
            names = [name for o, role, name, enabled, title in self.scan() if role == "text"]
            if hint not in names:
                self.finding(page, "CurvyEdit_Filter", "a11y", "the search field showing %r is read as one of %r"
                             % (hint, names))
                ok = False
            else:
                self.visited.append("%s: the search field is read as %r" % (code, hint))
        return ok


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qx27", required=True)
    ap.add_argument("--qx26", required=True)
    ap.add_argument("--prefix-tool", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--worker")
    ap.add_argument("--only")
    ap.add_argument("--all", action="store_true", help="also 1024x768 in German and scaled in English")
    ap.add_argument("--display", type=int, default=None)
    args = ap.parse_args()
    for flag in ("break_bottombar", "break_focus", "break_shrink"):
        setattr(args, flag, False)
    os.makedirs(args.out, exist_ok=True)
    if args.worker:
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, lambda *_: sys.exit(1))
        worker = FocusWorker(args, args.worker, "qx27", "win10")
        result = worker.run()
        with open(os.path.join(worker.out, "result.json"), "w") as f:
            json.dump(result, f)
        return 0

    runs = RUNS + (MORE_RUNS if args.all else [])
    runs = [r for r in runs if not args.only or r == args.only]
    started = time.time()
    results, failed = ds.run_worker_script(__file__, args, runs)
    for name in runs:
        r = results[name]
        if r is None:
            continue
        for line in r.get("visited") or []:
            print("%s: %s" % (name, line))
        for note in r.get("notes") or []:
            print("%s: note: %s" % (name, note))
        for f in r["findings"]:
            print("FINDING %s: %s / %s [%s] %s (%s)" % (name, f["where"], f["control"], f["kind"], f["detail"], f["shot"]))
            failed = True
    print("%.0f s" % (time.time() - started))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
