#!/usr/bin/python3
"""Every window checked as a person sees it.

Starts the built program under Xvfb with Qt's xcb platform on a private copy of a real prefix,
with a private D-Bus session and accessibility bus, opens every module the way a person does
(All modules, each dashboard's buttons, the start page's tiles) in one program run per prefix,
and reads each window twice: through the accessibility bus (roles, names, actions; controls are
pressed there) and through the program's test-only layout report (geometry, texts and the room
they have). A screenshot per module goes to the output folder. Exits 1 on a finding that is not
on the known list below.

Runs: QX27 on the Windows 7 and the Windows 10 prefix, QX26 on the Windows 10 prefix, side by
side, each in a worker process of its own (the accessibility library binds to one bus per
process).

--break-bottombar runs one program with the test switch that pushes a bottom-bar button out of
its bar and passes only when the check reports exactly that.
"""
import argparse
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

# Known faults being mended elsewhere: (where, control, finding kind) -> what is wrong. Where is
# the module window's class (or the top-level window's), control the object name ("*": any).
# An entry goes when its mend lands; an entry nothing matches any more is reported as stale.
KNOWN = {
    # The drive tools' bottom bars and main-menu button.
    ("TForm_DF", "*", "zero-size"): "bottom-bar buttons laid out with no width",
    ("TForm_FW", "*", "zero-size"): "bottom-bar buttons laid out with no width",
    ("TForm_DEFRAG", "*", "zero-size"): "bottom-bar buttons laid out with no width",
    ("TForm_DiskDoctor", "*", "zero-size"): "bottom-bar buttons laid out with no width",
    ("TForm_FM", "*", "zero-size"): "bottom-bar buttons laid out with no width",
    ("TForm_DF", "QuibButton_MainMenu", "empty"): "the main-menu button is an empty box",
    ("TForm_FW", "QuibButton_MainMenu", "empty"): "the main-menu button is an empty box",
    ("TForm_DEFRAG", "QuibButton_MainMenu", "empty"): "the main-menu button is an empty box",
    ("TForm_DiskDoctor", "QuibButton_MainMenu", "empty"): "the main-menu button is an empty box",
    ("TForm_FM", "QuibButton_MainMenu", "empty"): "the main-menu button is an empty box",
    ("TForm_DSP", "QuibButton_MainMenu", "empty"): "the main-menu button is an empty box",
    ("TForm_UNDELETE", "QuibButton_MainMenu", "empty"): "the main-menu button is an empty box",
    ("TForm_ADS", "QuibButton_MainMenu", "empty"): "the main-menu button is an empty box",
}

RUNS = [
    ("qx27-win7", "qx27", "default"),
    ("qx27-win10", "qx27", "win10"),
    ("qx26-win10", "qx26", "win10"),
]

# Words only a German text contains (the English interface must show none of them).
GERMAN_WORDS = re.compile(
    r"\b(Datei|Dateien|Ordner|Größe|Endung|Abbrechen|Kommandozeile|Assistent|befindet|Einstellungen|"
    r"Laufwerk|Laufwerke|Schließen|Löschen|Zurück|Speichern|Sekunden|Schlüssel|Übersicht|gelöscht|"
    r"Verknüpfung|Verknüpfungen|und|oder|nicht|für|mit|wird|werden)\b")
# German digit grouping in front of a size unit ("24.103 MB").
GERMAN_GROUPING = re.compile(r"\b\d{1,3}(?:\.\d{3})+\s?(?:Bytes?|KB|MB|GB|TB)\b")

CONTROL_KINDS = {"button", "check", "label", "tab", "header", "group"}
PRESSABLE_ROLES = {"push button", "check box", "page tab", "radio button", "toggle button"}
DIALOG_ANSWERS = ["Cancel", "No", "Close", "OK", "Ok", "Back", "Abort", "Skip"]


# ---- the German design texts ------------------------------------------------------------------

def read_lang(path):
    texts = {}
    with open(path, "rb") as f:
        data = f.read().decode("utf-16")
    for line in data.splitlines():
        key, sep, value = line.partition("=")
        if sep:
            texts[key.strip()] = value
    return texts


def normal_text(text):
    return " ".join(text.replace("&", "").split())


def german_design_texts():
    folder = os.path.join(ROOT, "appdata", "translation")
    de = read_lang(os.path.join(folder, "de-de.nlang3"))
    en = read_lang(os.path.join(folder, "en-us.nlang3"))
    english = {normal_text(v) for v in en.values()}
    out = set()
    for key, value in de.items():
        v = normal_text(value)
        if key in en and normal_text(en[key]) != v and v not in english and len(v) >= 4 \
                and not re.fullmatch(r"[\d\W_]+", v) and "<" not in v and "%" not in v:
            out.add(v)
    return out


# ---- the checks on one layout report ----------------------------------------------------------

def rect(e):
    return (e["x"], e["y"], e["w"], e["h"])


def contains(outer, inner, slack=1):
    ox, oy, ow, oh = outer
    ix, iy, iw, ih = inner
    return ix >= ox - slack and iy >= oy - slack and ix + iw <= ox + ow + slack and iy + ih <= oy + oh + slack


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    w = min(ax + aw, bx + bw) - max(ax, bx)
    h = min(ay + ah, by + bh) - max(ay, by)
    return w > 2 and h > 2


def owner_of(entries, e):
    """The module window (or top-level window) a widget belongs to: its nearest TForm ancestor."""
    cur = e
    while cur is not None:
        if cur["class"].startswith("TForm") and cur["parent"] >= 0:
            return cur["class"]
        cur = entries[cur["parent"]] if cur["parent"] >= 0 else None
    return entries[0]["class"] if entries else "?"


def check_window(window, german):
    """Findings of one top-level window: (where, control, kind, detail)."""
    entries = window["widgets"]
    if not entries:
        return []
    found = []
    win = (0, 0, window["w"], window["h"])
    children = {}
    for e in entries:
        children.setdefault(e["parent"], []).append(e)

    def add(e, kind, detail):
        name = e["name"] or e["class"]
        if e["class"] in ("tab", "header"):
            name = "%s[%s]" % (e["name"] or entries[e["parent"]]["class"], e["text"])
        found.append((owner_of(entries, e), name, kind, detail))

    title = normal_text(window.get("title") or "")
    if title and (title in german or GERMAN_WORDS.search(title)):
        found.append((window["class"], "(title)", "german", "German window title %r" % title))
    for e in entries:
        kind = e["kind"]
        text = e["text"] or ""
        shown = normal_text(text)
        is_control = kind in CONTROL_KINDS
        # Words of a German design text.
        if shown:
            if shown in german:
                add(e, "german", "German text %r" % shown)
            elif GERMAN_WORDS.search(shown):
                add(e, "german", "German word in %r" % shown)
            elif GERMAN_GROUPING.search(shown):
                add(e, "german", "German digit grouping in %r" % shown)
        if not is_control:
            continue
        if e["w"] <= 0 or e["h"] <= 0:
            add(e, "zero-size", "%dx%d" % (e["w"], e["h"]))
            continue
        if not e["scrolled"] and e["parent"] >= 0:
            parent = entries[e["parent"]]
            if not contains(win, rect(e)):
                add(e, "outside", "%s outside its window %dx%d" % (rect(e), window["w"], window["h"]))
            elif not contains(rect(parent), rect(e)):
                add(e, "outside", "%s outside its parent %s %s" % (rect(e), parent["name"] or parent["class"], rect(parent)))
        if kind in ("button", "check", "tab", "header") and not shown and not e["icon"]:
            add(e, "empty", "neither text nor icon")
        if e["needW"] >= 0 and e["needW"] > e["haveW"] + 1 and not e["elides"]:
            add(e, "cut", "text %r needs %d px, has %d" % (shown, e["needW"], e["haveW"]))
        elif kind == "label" and e["needH"] >= 0 and e["needH"] > e["haveH"] + 3 and not e["elides"]:
            add(e, "cut", "text %r needs %d px high, has %d" % (shown, e["needH"], e["haveH"]))

    # Siblings over each other: controls with texts, or two filled containers (a page left
    # showing under another).
    def weighs(e):
        """'control', 'container' or None (pictures, empty shapes: drawn under or over by design)."""
        if e["scrolled"]:
            return None
        if e["kind"] in CONTROL_KINDS and (e["text"] or e["icon"]) and e["class"] not in ("tab", "header"):
            # A picture-only label is a background when it lies under the others.
            return "picture" if e["kind"] == "label" and not e["text"] else "control"
        if e["kind"] == "other" and len(children.get(e["id"], [])) > 0:
            return "container"
        return None

    for parent, kids in children.items():
        kids = [(k, weighs(k)) for k in kids]
        kids = [(k, w) for k, w in kids if w and w != "picture"]
        for i, (a, wa) in enumerate(kids):
            for b, wb in kids[i + 1:]:
                if wa != wb or wa == "picture" or not overlap(rect(a), rect(b)):
                    continue
                # A smaller container laid on a larger one (a hint over an empty list) is drawn
                # there on purpose; two pages the same size over each other are not.
                if wa == "container" and rect(a) != rect(b) and (contains(rect(a), rect(b), 0) or contains(rect(b), rect(a), 0)):
                    continue
                if True:
                    # A control over a filled container is fine only when one is drawn on the other.
                    add(a, "overlap", "overlaps its sibling %s at %s / %s" % (b["name"] or b["class"], rect(a), rect(b)))
    return found


# ---- the worker: one program on one prefix ------------------------------------------------------

class Worker:
    def __init__(self, args, run_name, program, prefix_kind):
        self.args = args
        self.name = run_name
        self.program = args.qx27 if program == "qx27" else args.qx26
        self.prefix_kind = prefix_kind
        self.tmp = tempfile.mkdtemp(prefix="trv-desktop-")
        self.out = os.path.join(args.out, run_name)
        os.makedirs(self.out, exist_ok=True)
        for f in os.listdir(self.out):
            if f.endswith(".png") or f.endswith(".json") or f.endswith(".log"):
                os.remove(os.path.join(self.out, f))
        self.procs = []  # (Popen, own group)
        self.findings = []
        self.visited = []
        self.german = german_design_texts()
        self.report_file = os.path.join(self.tmp, "layout.json")
        self.shot_no = 0
        self.page_tabs = {}
        self.seen = []

    # -- processes --
    def spawn(self, argv, env=None, **kw):
        p = subprocess.Popen(argv, env=env, start_new_session=True, **kw)
        self.procs.append(p)
        return p

    def stop_all(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        deadline = time.time() + 5
        for p in reversed(self.procs):
            try:
                p.wait(max(0.1, deadline - time.time()))
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait(5)

    def start_display(self):
        r, w = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                    "-noreset"], pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        deadline = time.time() + 20
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()

    def start_buses(self):
        run = os.path.join(self.tmp, "run")
        os.makedirs(run, mode=0o700)
        self.env = dict(os.environ)
        for k in ("WAYLAND_DISPLAY", "WINEPREFIX", "SESSION_MANAGER", "LC_ALL", "LANGUAGE"):
            self.env.pop(k, None)
        self.env.update({"DISPLAY": self.display, "XDG_RUNTIME_DIR": run, "NO_AT_BRIDGE": "0"})
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                         env=self.env, stdout=subprocess.PIPE)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        self.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=self.env,
                   stderr=subprocess.DEVNULL)

    def start_prefix(self):
        p = self.spawn([self.args.prefix_tool, self.prefix_kind], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.prefix_tool = p
        lines = {}
        for _ in range(2):
            key, _, value = p.stdout.readline().decode().strip().partition(" ")
            lines[key] = value
        if "prefix" not in lines or not lines["prefix"]:
            raise RuntimeError("no prefix copy: the prefix tool said nothing")
        self.prefix, self.home = lines["prefix"], lines["home"]

    def start_program(self):
        env = dict(self.env)
        env.update({
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "WINEPREFIX": self.prefix,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "LANG": "en_US.UTF-8",
            "TRV_LAYOUT_REPORT": self.report_file,
        })
        if self.args.break_bottombar:
            env["TRV_LAYOUT_BREAK"] = "bottombar"
        self.log = open(os.path.join(self.out, "program.log"), "w")
        self.app_proc = self.spawn([self.program], env=env, stdout=self.log, stderr=subprocess.STDOUT)

    # -- the program's own report --
    def report(self, timeout=15):
        request = self.report_file + ".request"
        open(request, "w").close()
        deadline = time.time() + timeout
        while os.path.exists(request):
            if time.time() > deadline or self.app_proc.poll() is not None:
                raise RuntimeError("the program gave no layout report (exit %s)" % self.app_proc.poll())
            time.sleep(0.05)
        with open(self.report_file) as f:
            return json.load(f)

    def settle(self, limit=8.0):
        """Waits until two reports in a row show the same layout."""
        last = None
        deadline = time.time() + limit
        while True:
            time.sleep(0.25)
            rep = self.report()
            if rep == last or time.time() > deadline:
                return rep
            last = rep

    def screenshot(self, label):
        from PIL import ImageGrab
        self.shot_no += 1
        img = ImageGrab.grab(xdisplay=self.display)
        safe = re.sub(r"[^A-Za-z0-9_.-]+", "_", label)[:60]
        path = os.path.join(self.out, "%02d-%s.png" % (self.shot_no, safe))
        img.save(path)
        return img, path

    # -- the accessibility bus --
    def connect(self):
        os.environ.update({k: self.env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")})
        import pyatspi  # binds to the bus of the environment above
        self.at = pyatspi
        deadline = time.time() + 90
        while time.time() < deadline:
            if self.app_proc.poll() is not None:
                raise RuntimeError("the program ended at once (exit %s)" % self.app_proc.poll())
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                try:
                    if a is not None and a.get_process_id() == self.app_proc.pid:
                        self.app = a
                        return
                except Exception:
                    pass
            time.sleep(0.3)
        raise RuntimeError("the program never showed on the accessibility bus")

    def walk(self, root):
        """Showing objects below root as (object, role, name, enabled); item views are not entered
        (their rows are data)."""
        at = self.at
        out = []
        stack = [root]
        while stack:
            o = stack.pop()
            try:
                n = o.childCount
            except Exception:
                continue
            for i in range(n):
                try:
                    c = o.getChildAtIndex(i)
                    if c is None:
                        continue
                    st = c.getState()
                    if not st.contains(at.STATE_SHOWING):
                        continue
                    role = c.getRoleName()
                    name = normal_text(c.name or "")
                except Exception:
                    continue
                out.append((c, role, name, st.contains(at.STATE_ENABLED)))
                if role not in ("table", "tree table", "list", "tree", "combo box", "text", "menu", "menu bar"):
                    stack.append(c)
        return out

    def frames(self):
        out = []
        for i in range(self.app.childCount):
            try:
                f = self.app.getChildAtIndex(i)
                if f is not None and f.getState().contains(self.at.STATE_SHOWING):
                    out.append((f, normal_text(f.name or "")))
            except Exception:
                pass
        return out

    def scan(self):
        """Everything showing, once per state of the program; find() looks here."""
        self.seen = []
        for frame, title in self.frames():
            self.seen.extend((o, role, name, enabled, title) for o, role, name, enabled in self.walk(frame))
        return self.seen

    def find(self, role, name, title=None, rescan=True):
        for attempt in range(2):
            for o, rl, nm, enabled, t in self.seen:
                if rl == role and nm == name and (title is None or t == title):
                    return o
            if not rescan:
                break
            self.scan()
        return None

    def press(self, obj):
        act = obj.queryAction()
        names = [act.getName(i).lower() for i in range(act.nActions)]
        for wanted in ("press", "toggle", "click", "activate"):
            if wanted in names:
                act.doAction(names.index(wanted))
                return True
        return False

    def check_accessibility(self, where, rep):
        # The report names what the bus only shows by place: its widgets by screen rectangle.
        placed = {}
        for w in rep["windows"]:
            for e in w["widgets"]:
                placed.setdefault((w["x"] + e["x"], w["y"] + e["y"], e["w"], e["h"]),
                                  (owner_of(w["widgets"], e), e["name"] or e["class"]))
        for o, role, name, enabled, title in self.scan():
            try:
                if role in PRESSABLE_ROLES and not name:
                    ext = o.queryComponent().getExtents(self.at.DESKTOP_COORDS)
                    owner, control = placed.get((ext.x, ext.y, ext.width, ext.height),
                                                (title, "at %d,%d %dx%d" % (ext.x, ext.y, ext.width, ext.height)))
                    self.finding(owner, control, "a11y", "a %s without a name" % role)
                elif role in ("filler", "unknown", "panel"):
                    try:
                        act = o.queryAction()
                        names = [act.getName(i).lower() for i in range(act.nActions)]
                    except NotImplementedError:
                        names = []
                    if "press" in names or "click" in names:
                        self.finding(title, name or "?", "a11y", "pressable, but shown as %s" % role)
            except Exception:
                pass

    # -- findings --
    def finding(self, where, control, kind, detail):
        self.findings.append({"run": self.name, "where": where, "control": control, "kind": kind,
                              "detail": detail, "shot": getattr(self, "last_shot", "")})

    def check(self, label, before=None):
        rep = self.settle()
        img, path = self.screenshot(label)
        self.last_shot = path
        with open(path[:-4] + ".json", "w") as f:
            json.dump(rep, f)
        for w in rep["windows"]:
            for where, control, kind, detail in check_window(w, self.german):
                self.finding(where, control, kind, detail)
            if before is not None and w["class"] != "TForm_QX7":
                self.check_painted(w, before, img, label)
        self.check_accessibility(label, rep)
        return rep

    def check_painted(self, w, before, after, label):
        """A new top-level window whose area looks as before it showed was not painted."""
        from PIL import ImageChops
        box = (max(0, w["x"]), max(0, w["y"]), min(after.width, w["x"] + w["w"]), min(after.height, w["y"] + w["h"]))
        if box[2] - box[0] < 8 or box[3] - box[1] < 8:
            return
        diff = ImageChops.difference(before.crop(box).convert("L"), after.crop(box).convert("L"))
        hist = diff.histogram()
        same = hist[0] / max(1, sum(hist))
        if same > 0.98:
            self.finding(w["class"], w["title"], "unpainted", "%.0f %% of the window shows what was behind it" % (same * 100))

    # -- navigation --
    def main_window(self, rep):
        for w in rep["windows"]:
            if w["class"] == "TForm_QX7":
                return w
        return None

    def current_page(self, rep):
        """The class of the page docked in the main window's host panel."""
        mw = self.main_window(rep)
        if not mw:
            return None
        entries = mw["widgets"]
        host = [e for e in entries if e["name"] == "Panel1"]
        if not host:
            return None
        pages = [e for e in entries if e["parent"] == host[0]["id"]]
        return pages[-1]["class"] if pages else None

    def close_dialogs(self, rep, label, before):
        """Answers every window over the main window the way a person leaves it; a window that
        offers no way out is a finding."""
        for attempt in range(3):
            others = [w for w in rep["windows"] if w["class"] != "TForm_QX7"]
            if not others:
                return rep
            if attempt == 2:
                for w in others:
                    self.finding(w["class"], w["title"] or "(untitled)", "stuck",
                                 "a window over the main window that neither Cancel, No, Close, OK nor Escape ends")
                return rep
            for w in others:
                self.visited.append("%s: dialog %s" % (label, w["class"]))
                answered = False
                title = normal_text(w["title"] or "")
                self.scan()
                for answer in DIALOG_ANSWERS:
                    b = self.find("push button", answer, title, rescan=False)
                    if b is not None and self.press(b):
                        answered = True
                        break
                if not answered:
                    subprocess.run(["xdotool", "key", "Escape"], env=self.env, check=False)
            rep = self.check(label + "-after-dialog", before) if attempt == 0 else self.settle()
        return rep

    def open_page(self, name):
        tab = self.page_tabs.get(name)
        if tab is None:
            tab = self.page_tabs[name] = self.find("page tab", name, rescan=not self.seen)
        if tab is None:
            return None
        self.press(tab)
        rep = self.settle()
        rep = self.close_dialogs(rep, name, None)
        self.scan()
        return rep

    def press_and_check(self, obj, label, back_to, road=True):
        before = self.screenshot("before-" + label)[0]
        try:
            self.press(obj)
        except Exception as e:
            self.finding(label, "?", "a11y", "cannot press: %s" % e)
            return
        rep = self.check(label, before)
        page = self.current_page(rep)
        self.visited.append("%s -> %s" % (label, page))
        rep = self.close_dialogs(rep, label, before)
        if road:
            self.main_road(label, page)
        self.open_page(back_to)

    def main_road(self, label, page):
        """Search or analyse, then tick the first check box and untick it: the road every module starts
        on. Acting (delete, clean) is left to the module tests."""
        if page is None:
            return
        buttons, box = {}, None
        for o, role, name, enabled, title in self.seen:
            if role == "push button":
                buttons.setdefault(name, o)
            elif role == "check box" and box is None and enabled:
                box = o
        for verb in ("Search", "Start search", "Scan", "Analyse", "Start analysis", "Analyze", "Refresh"):
            b = buttons.get(verb)
            if b is None:
                continue
            try:
                if b.getState().contains(self.at.STATE_ENABLED):
                    self.press(b)
                    rep = self.settle(limit=20)
                    self.close_dialogs(rep, label + "-" + verb, None)
                    self.check(label + "-" + verb)
                    self.visited.append("%s: %s" % (label, verb))
            except Exception:
                pass
            break
        if box is not None:
            try:
                self.press(box)
                time.sleep(0.2)
                self.press(box)
                self.visited.append("%s: ticked %s" % (label, normal_text(box.name or "")))
            except Exception:
                pass

    def tiles(self, rep, page_class):
        """The pressable controls of a page, in the report's order, by their shown text."""
        mw = self.main_window(rep)
        out = []
        for e in mw["widgets"]:
            label = e["text"] or e.get("accName", "")
            if e["kind"] == "button" and label and owner_of(mw["widgets"], e) == page_class:
                out.append(normal_text(label))
        return list(dict.fromkeys(out))

    def tour(self):
        rep = self.settle(limit=20)
        rep = self.close_dialogs(rep, "start", None)
        rep = self.check("start-page")
        if self.args.break_bottombar:
            self.open_one_with_bottom_bar(rep)
            return
        # Start page: its tiles and links.
        start = self.current_page(rep)
        for text in self.tiles(rep, start):
            if text in ("Start analysis",):
                continue
            b = self.find("push button", text)
            if b is not None:
                self.press_and_check(b, "start-" + text, "System analysis", road=False)
        # All modules: every tile.
        rep = self.open_page("All modules")
        if rep is not None:
            rep = self.check("all-modules")
            page = self.current_page(rep)
            for text in self.tiles(rep, page):
                b = self.find("push button", text, rescan=False)
                if b is not None:
                    self.press_and_check(b, "module-" + text, "All modules")
        # The dashboards: every button.
        for dash in ("Clean up", "Maintenance", "System tools"):
            rep = self.open_page(dash)
            if rep is None:
                continue
            rep = self.check("dash-" + dash)
            page = self.current_page(rep)
            for text in self.tiles(rep, page):
                b = self.find("push button", text)
                if b is not None:
                    self.press_and_check(b, "%s-%s" % (dash, text), dash, road=False)

    def open_one_with_bottom_bar(self, rep):
        rep = self.open_page("All modules")
        # The tile says what the module does or names it, as the page's view switch chooses.
        b = self.find("push button", "Delete files securely") or self.find("push button", "File Wiper")
        if b is None:
            raise RuntimeError("no file wiper tile on the All modules page")
        self.press(b)
        self.check("file-wiper-broken-bar")

    def run(self):
        try:
            self.start_display()
            self.start_buses()
            self.start_prefix()
            self.start_program()
            self.connect()
            self.tour()
            error = None
        except Exception as e:  # reported, the processes still end
            import traceback
            traceback.print_exc()
            error = "%s: %s" % (type(e).__name__, e)
        finally:
            try:
                if self.app_proc.poll() is None:
                    self.app_proc.terminate()
            except AttributeError:
                pass
            self.stop_all()
            try:
                self.prefix_tool.stdin.close()
                self.prefix_tool.wait(60)
            except Exception:
                pass
        return {"run": self.name, "error": error, "findings": self.findings, "visited": self.visited}


# ---- the whole suite ------------------------------------------------------------------------------

def known_entry(f):
    for key in ((f["where"], f["control"], f["kind"]), (f["where"], "*", f["kind"])):
        if key in KNOWN:
            return key
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qx27", required=True)
    ap.add_argument("--qx26", required=True)
    ap.add_argument("--prefix-tool", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--break-bottombar", action="store_true")
    ap.add_argument("--worker", nargs=3, metavar=("NAME", "PROGRAM", "PREFIX"))
    ap.add_argument("--only", help="run only this run name")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)

    if args.worker:
        # Ended from outside (a timeout): the processes it started still end.
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
        worker = Worker(args, *args.worker)
        result = worker.run()
        with open(os.path.join(worker.out, "result.json"), "w") as f:
            json.dump(result, f)
        return 0

    runs = RUNS[:1] if args.break_bottombar else [r for r in RUNS if not args.only or r[0] == args.only]
    if args.break_bottombar:
        runs = [("broken-bar", "qx27", "win10")]
    started = time.time()
    workers = []
    for name, program, prefix in runs:
        argv = [sys.executable, os.path.abspath(__file__), "--qx27", args.qx27, "--qx26", args.qx26,
                "--prefix-tool", args.prefix_tool, "--out", args.out, "--worker", name, program, prefix]
        if args.break_bottombar:
            argv.append("--break-bottombar")
        workers.append((name, subprocess.Popen(argv, stdout=subprocess.DEVNULL)))
    def end_workers(*_):
        for _, p in workers:
            p.terminate()
        sys.exit(1)
    signal.signal(signal.SIGTERM, end_workers)
    results = []
    for name, p in workers:
        p.wait()
        try:
            with open(os.path.join(args.out, name, "result.json")) as f:
                results.append(json.load(f))
        except (OSError, ValueError) as e:
            results.append({"run": name, "error": "the worker left no result (%s)" % e, "findings": [], "visited": []})

    failed = False
    for r in results:
        if r.get("error"):
            print("%s: could not finish: %s" % (r["run"], r["error"]))
            failed = True

    if args.break_bottombar:
        # Without the switch the wiper's bar has nothing outside (see the known list).
        caught = [f for r in results for f in r["findings"] if f["kind"] == "outside"
                  and f["where"] == "TForm_FW" and f["control"].startswith("QuibButton")]
        for f in caught:
            print("caught: %s %s: %s" % (f["where"], f["control"], f["detail"]))
        if not caught:
            print("the button pushed out of its bottom bar was not reported")
            failed = True
        return 1 if failed else 0

    # One line per distinct finding; the runs that saw it after it.
    seen = {}
    for r in results:
        for f in r["findings"]:
            key = (f["where"], f["control"], f["kind"], f["detail"])
            seen.setdefault(key, []).append((f["run"], f["shot"]))
    used = set()
    new = []
    for key, where in sorted(seen.items()):
        f = {"where": key[0], "control": key[1], "kind": key[2]}
        k = known_entry(f)
        if k:
            used.add(k)
            continue
        new.append((key, where))
    with open(os.path.join(args.out, "findings.json"), "w") as out:
        json.dump([{"where": k[0], "control": k[1], "kind": k[2], "detail": k[3], "seen": w} for k, w in seen.items()],
                  out, indent=1)
    for r in results:
        print("%s: %d windows opened" % (r["run"], len(r["visited"])))
    for (where, control, kind, detail), runs in new:
        print("FINDING %s / %s [%s] %s   (%s; %s)" % (where, control, kind, detail,
                                                     ", ".join(sorted({x[0] for x in runs})), runs[0][1]))
    print("known, being mended: %d of %d entries matched" % (len(used), len(KNOWN)))
    for k in sorted(set(KNOWN) - used):
        print("stale known entry (nothing matches it any more): %s" % (k,))
    print("%.0f s" % (time.time() - started))
    return 1 if (failed or new) else 0


if __name__ == "__main__":
    sys.exit(main())
