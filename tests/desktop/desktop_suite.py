#!/usr/bin/python3
"""Every window checked as a person sees it.

Starts the built program under Xvfb with Qt's xcb platform on a private copy of a real prefix,
with a private D-Bus session and accessibility bus, opens every module the way a person does
(All modules, each dashboard's buttons, the start page's tiles) in one program run per prefix,
and reads each window twice: through the accessibility bus (roles, names, actions; controls are
pressed there) and through the program's test-only layout report (geometry, texts and the room
they have). Each module's main road is driven: search, tick, and for the cleaners in ACTS the act
itself, checked on the prefix afterwards. A screenshot per module goes to the output folder.
Exits 1 on a finding that is not on the known list below, or when a run left a process or a
folder behind.

Runs: QX27 on the Windows 7 and the Windows 10 prefix, QX26 on the Windows 10 prefix, side by
side, each in a worker process of its own with its own display and buses. The time each run
spent per kind of step and its slowest windows are printed at the end.

--break-bottombar runs one program with the test switch that pushes a bottom-bar button out of
its bar and passes only when the check reports exactly that.

--reach runs the program on small and scaled screens (1024x768; 1400x900 and 1920x1080 at scale
1.5), in English and German: the window inside the screen with its header and bottom bar, the road
a person takes by keyboard alone (start, analysis, Optimize, a module, back, the options, OK), the
options dialog with every page, the backups, automatic and extended analysis pages, and every
module of the All modules page, each checked for cut and overlapping texts. Where the screen
leaves the room the pages are made for (1024 pixels wide, 720 high), a page taller than the room
beside the navigation is reported ("taller"): its bottom bar would be out of sight until scrolled. --break-focus runs that
road with the test switch that makes each bottom bar's first button take no focus, and passes
only when the road reports the options' OK as out of reach.

Every list of tiles (buttons of one class in one column) draws its texts at one size: a text that
fits only by a smaller font is reported ("shrunk"). The reach runs check the All modules page's
lists in both of its views. --break-shrink runs the German All modules page with the test switch
that draws each caption that goes on to a second line on one line at a smaller size, and passes
only when the check reports that.
"""
import argparse
import contextlib
import json
import os
import re
import shutil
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
KNOWN = {}

RUNS = [
    ("qx27-win7", "qx27", "default"),
    ("qx27-win10", "qx27", "win10"),
    ("qx26-win10", "qx26", "win10"),
]
# Within a person's reach: the screens and languages of the keyboard road.
REACH_RUNS = [
    ("reach-1024-en", "qx27", "win10"),
    ("reach-1024-de", "qx27", "win10"),
    ("reach-scaled-en", "qx27", "win10"),
    ("reach-scaled-de", "qx27", "win10"),
    ("reach-fullhd-en", "qx27", "win10"),
    ("reach-fullhd-de", "qx27", "win10"),
]
# Per run: the screen, the scale and the interface's language (the tours: a large screen, English).
SCREENS = {
    "reach-1024-en": ("1024x768", None, "en"),
    "reach-1024-de": ("1024x768", None, "de"),
    "reach-scaled-en": ("1400x900", "1.5", "en"),
    "reach-scaled-de": ("1400x900", "1.5", "de"),
    "reach-fullhd-en": ("1920x1080", "1.5", "en"),
    "reach-fullhd-de": ("1920x1080", "1.5", "de"),
    "broken-focus": ("1024x768", None, "en"),
    "broken-shrink": ("1400x900", None, "de"),
}
LOCALES = {"en": "en_US.UTF-8", "de": "de_DE.UTF-8"}
# The least room the pages are made for, in the window's units: what a screen 1024 pixels wide
# and 720 high (1920x1080 at scale 1.5) leaves. Smaller screens scroll the page.
LEAST_SCREEN = (1024, 720)
# Roles a person types into or picks from: each needs a name a screen reader reads.
FIELD_ROLES = {"text", "password text", "spin button", "list", "list box", "tree", "tree table", "table",
               "combo box"}

# Words only a German text contains (the English interface must show none of them).
GERMAN_WORDS = re.compile(
    r"\b(Datei|Dateien|Ordner|Größe|Endung|Abbrechen|Kommandozeile|Assistent|befindet|Einstellungen|"
    r"Laufwerk|Laufwerke|Schließen|Löschen|Zurück|Speichern|Sekunden|Schlüssel|Übersicht|gelöscht|"
    r"Verknüpfung|Verknüpfungen|und|oder|nicht|für|mit|wird|werden)\b")
# German digit grouping in front of a size unit ("24.103 MB").
GERMAN_GROUPING = re.compile(r"\b\d{1,3}(?:\.\d{3})+\s?(?:Bytes?|KB|MB|GB|TB)\b")

CONTROL_KINDS = {"button", "check", "label", "tab", "header", "group"}
PRESSABLE_ROLES = {"push button", "check box", "page tab", "radio button", "toggle button"}
DIALOG_ANSWERS = ["Cancel", "Abbrechen", "No", "Nein", "Close", "Schließen", "OK", "Ok", "Back", "Abort", "Skip"]
# While acting, a question is answered the way that goes on with the act.
ACT_ANSWERS = ["Yes", "OK", "Ok", "Continue", "Close"]

# Modules whose main road goes on to the act on the throw-away copy: page class -> how the
# result is checked. The drive cleaner deletes files planted in the temp folders; the registry
# cleaner deletes what it finds on a fresh prefix, after writing its backup; the usage-trace
# cleaner deletes planted recent-document shortcuts and a recent-file list value, the internet
# cleaner a planted browser cache and typed addresses; both back the values up first.
ACTS = {"TForm_DC": "files", "TForm_RC": "registry", "TForm_PTC": "traces", "TForm_IC": "browser"}
# Pages whose main road is left out: the one-click optimizer searches with four cleaners in
# turn (each of them is driven on its own page), for longer than the tour can wait.
NO_ROAD = {"TForm_OCO"}
PLANTED = ["trv-desktop-planted-%d.tmp" % i for i in range(3)]
# Per act: the user hive's value planted before the program starts (key, name, data; the
# recent file exists, so the registry cleaner leaves it alone), the module code of the backup
# that must hold it, and the files planted in each user's folder just before the search (the
# drive cleaner, earlier in the tour, may take the same folders).
TRACES = {
    "traces": ("Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Wordpad\\Recent File List", "File1",
               "C:\\windows\\win.ini", "PTC",
               ["AppData\\Roaming\\Microsoft\\Windows\\Recent\\trv-desktop-report-%d.txt.lnk" % i for i in range(2)]),
    "browser": ("Software\\Microsoft\\Internet Explorer\\TypedURLs", "url1", "http://planted.invalid/", "IC",
                ["AppData\\Local\\Google\\Chrome\\User Data\\Default\\Cache\\Cache_Data\\f_00000%d" % i
                 for i in range(2)]),
}


# ---- the prefix's own files ------------------------------------------------------------------------

def read_text(path):
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\xff\xfe") or data.startswith(b"\xfe\xff"):
        return data.decode("utf-16")
    return data.decode("utf-8", "replace")


def hive_keys(prefix):
    """Every key of the prefix's machine and user hives as Wine saved them, with its root."""
    keys = set()
    for name, root in (("system.reg", "HKEY_LOCAL_MACHINE"), ("user.reg", "HKEY_CURRENT_USER")):
        try:
            text = read_text(os.path.join(prefix, name))
        except OSError:
            continue
        for m in re.finditer(r"^\[(.+?)\](?: \d+)?$", text, re.M):
            keys.add(canonical_key(root + "\\" + m.group(1).replace("\\\\", "\\")))
    return keys


def hive_section(text, key):
    """The lines of a key's section in a saved hive (key as the hive spells it), or None."""
    m = re.search(r"^\[" + re.escape(key) + r"\](?: \d+)?\n(.*?)(?=^\[|\Z)", text, re.M | re.S | re.I)
    return m.group(1) if m else None


def value_planted(prefix, kind):
    """Whether the user hive still holds the value planted for this act."""
    key, name = TRACES[kind][:2]
    try:
        section = hive_section(read_text(os.path.join(prefix, "user.reg")), key.replace("\\", "\\\\"))
    except OSError:
        return False
    return section is not None and re.search(r'^"%s"=' % name, section, re.M | re.I) is not None


def canonical_key(key):
    """One spelling for a key: upper case, the classes root under the machine's, no 32-bit node."""
    k = key.upper().replace("\\WOW6432NODE", "")
    if k.startswith("HKEY_CLASSES_ROOT"):
        k = "HKEY_LOCAL_MACHINE\\SOFTWARE\\CLASSES" + k[len("HKEY_CLASSES_ROOT"):]
    return k.rstrip("\\")


def backup_files(prefix):
    """The backup folder's files of every product folder in the prefix."""
    out = set()
    base = os.path.join(prefix, "drive_c", "Program Files", "Vantrelle")
    for product in (os.listdir(base) if os.path.isdir(base) else []):
        folder = os.path.join(base, product, "Backups")
        if os.path.isdir(folder):
            out.update(os.path.join(folder, f) for f in os.listdir(folder))
    return out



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


def foreign_design_texts(lang):
    """The design's texts of the other language that an interface in `lang` must not show."""
    folder = os.path.join(ROOT, "appdata", "translation")
    de = read_lang(os.path.join(folder, "de-de.nlang3"))
    en = read_lang(os.path.join(folder, "en-us.nlang3"))
    own, other = (en, de) if lang == "en" else (de, en)
    shown = {normal_text(v) for v in own.values()}
    out = set()
    for key, value in other.items():
        v = normal_text(value)
        if key in own and normal_text(own[key]) != v and v not in shown and len(v) >= 4 \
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


def check_window(window, foreign, lang="en"):
    """Findings of one top-level window: (where, control, kind, detail). foreign: the design's
    texts of the other language."""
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

    lists = {}  # a column of buttons of one class: (parent, class, x, width) -> entries
    title = normal_text(window.get("title") or "")
    if lang == "en" and title and (title in foreign or GERMAN_WORDS.search(title)):
        found.append((window["class"], "(title)", "german", "German window title %r" % title))
    elif lang != "en" and title in foreign:
        found.append((window["class"], "(title)", "english", "English window title %r" % title))
    for e in entries:
        kind = e["kind"]
        text = e["text"] or ""
        shown = normal_text(text)
        is_control = kind in CONTROL_KINDS
        # Words of a design text of the other language.
        if shown and lang != "en":
            if shown in foreign:
                add(e, "english", "English text %r" % shown)
        elif shown:
            if shown in foreign:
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
        if e.get("fontPx", -1) > 0 and e["text"] and e["kind"] == "button":
            lists.setdefault((e["parent"], e["class"], e["x"], e["w"]), []).append(e)
        if e["needW"] >= 0 and e["needW"] > e["haveW"] + 1 and not e["elides"]:
            add(e, "cut", "text %r needs %d px, has %d" % (shown, e["needW"], e["haveW"]))
        elif kind == "label" and e["needH"] >= 0 and e["needH"] > e["haveH"] + 3 and not e["elides"]:
            add(e, "cut", "text %r needs %d px high, has %d" % (shown, e["needH"], e["haveH"]))

    # A list shows its texts at one size: one drawn smaller than the others fits only by that.
    for tiles in lists.values():
        if len(tiles) < 3:
            continue
        size = max(e["fontPx"] for e in tiles)
        for e in tiles:
            if e["fontPx"] < size:
                add(e, "shrunk", "text %r drawn at %d px beside %d px of its list" % (normal_text(e["text"]), e["fontPx"], size))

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


def taller_pages(window):
    """A page docked in the main window that is taller than the room the window gives it: its
    lower part, the bottom bar with it, is out of sight until scrolled."""
    entries = window["widgets"]
    found = []
    for host in entries:
        if host["name"] != "Panel1" or host["parent"] < 0:
            continue
        room = entries[host["parent"]]
        pages = [e for e in entries if e["parent"] == host["id"]]
        if host["h"] > room["h"] + 1:
            found.append((pages[-1]["class"] if pages else window["class"], "Panel1", "taller",
                          "the page needs %d px high, has %d" % (host["h"], room["h"])))
    return found


def fits_least_room(rep):
    """Whether the screen leaves at least the room the pages are made for."""
    screen = rep.get("screen") or {}
    return screen.get("w", 0) >= LEAST_SCREEN[0] and screen.get("h", 0) >= LEAST_SCREEN[1]


# ---- the accessibility bus, read directly ------------------------------------------------------------

# Item views are not entered: their rows are data.
LEAF_ROLES = {"table", "tree table", "list", "tree", "combo box", "text", "menu", "menu bar"}


class A11yBus:
    """The accessibility bus as an assistive tool reads it. The requests of one level of the tree
    go out together and their answers are collected after, so a walk costs a few round trips per
    level instead of several per object. An object is (bus name, object path)."""

    ACCESSIBLE = "org.a11y.atspi.Accessible"

    def __init__(self, session_address):
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, Gio, GLib
        self.Atspi, self.GLib = Atspi, GLib
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        self.context = GLib.MainContext.new()
        self.context.push_thread_default()
        session = Gio.DBusConnection.new_for_address_sync(session_address, flags, None, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                    GLib.VariantType("(s)"), 0, 10000, None).unpack()[0]
        session.close_sync(None)
        self.conn = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        self.showing = int(Atspi.StateType.SHOWING)
        self.enabled = int(Atspi.StateType.ENABLED)
        self.roles = {}

    def close(self):
        try:
            self.conn.close_sync(None)
        except Exception:
            pass

    def calls(self, requests, timeout_ms=10000):
        """Sends every (object, interface, method, arguments) at once; the answers (a tuple, or
        None where the call failed) in the same order."""
        GLib = self.GLib
        answers = [None] * len(requests)
        left = [len(requests)]

        def done(conn, result, i):
            try:
                answers[i] = conn.call_finish(result).unpack()
            except Exception:
                pass
            left[0] -= 1

        for i, ((bus, path), iface, method, args) in enumerate(requests):
            self.conn.call(bus, path, iface, method, args, None, 0, timeout_ms, None, done, i)
        while left[0] > 0:
            self.context.iteration(True)
        return answers

    def call(self, obj, iface, method, args=None, timeout_ms=10000):
        return self.calls([(obj, iface, method, args)], timeout_ms)[0]

    def role_name(self, role):
        if role not in self.roles:
            try:
                self.roles[role] = self.Atspi.role_get_name(self.Atspi.Role(role))
            except Exception:
                self.roles[role] = "unknown"
        return self.roles[role]

    def has(self, states, state):
        return len(states) > state // 32 and bool(states[state // 32] & (1 << (state % 32)))

    def children(self, objs):
        """The children of each object, as lists of objects."""
        got = self.calls([(o, self.ACCESSIBLE, "GetChildren", None) for o in objs])
        return [[tuple(c) for c in (a[0] if a else [])] for a in got]

    def describe(self, objs):
        """(role name, name, states) of each object; None where it is gone."""
        GLib = self.GLib
        reqs = []
        for o in objs:
            reqs.append((o, self.ACCESSIBLE, "GetRole", None))
            reqs.append((o, self.ACCESSIBLE, "GetState", None))
            reqs.append((o, "org.freedesktop.DBus.Properties", "Get", GLib.Variant("(ss)", (self.ACCESSIBLE, "Name"))))
        got = self.calls(reqs)
        out = []
        for i in range(len(objs)):
            role, state, name = got[3 * i:3 * i + 3]
            if role is None or state is None:
                out.append(None)
                continue
            out.append((self.role_name(role[0]), normal_text((name or [""])[0] or ""), list(state[0])))
        return out

    def walk(self, roots):
        """Showing objects below the roots as (object, role, name, enabled, root's index)."""
        out = []
        level = [(r, i) for i, r in enumerate(roots)]
        while level:
            kids = self.children([o for o, _ in level])
            flat = [(c, top) for (o, top), cs in zip(level, kids) for c in cs]
            level = []
            for (c, top), d in zip(flat, self.describe([c for c, _ in flat])):
                if d is None or not self.has(d[2], self.showing):
                    continue
                out.append((c, d[0], d[1], self.has(d[2], self.enabled), top))
                if d[0] not in LEAF_ROLES:
                    level.append((c, top))
        return out

    def actions(self, objs):
        """The lower-case action names of each object ([] where it has none)."""
        got = self.calls([(o, "org.a11y.atspi.Action", "GetActions", None) for o in objs])
        return [[str(a[0]).lower() for a in g[0]] if g else [] for g in got]

    def press(self, obj):
        """Runs the object's press (toggle, click, activate) action. The answer is not awaited
        long: an action that opens a modal window may answer only when that window closes."""
        names = self.actions([obj])[0]
        if not names:  # a bridge without the whole list: one name at a time
            n = self.call(obj, "org.a11y.atspi.Action", "GetNActions")
            got = self.calls([(obj, "org.a11y.atspi.Action", "GetName", self.GLib.Variant("(i)", (k,)))
                              for k in range(n[0] if n else 0)])
            names = [str(x[0]).lower() if x else "" for x in got]
        for wanted in ("press", "toggle", "click", "activate"):
            if wanted in names:
                self.call(obj, "org.a11y.atspi.Action", "DoAction", self.GLib.Variant("(i)", (names.index(wanted),)),
                          timeout_ms=1000)
                return True
        return False

    def extents(self, objs):
        got = self.calls([(o, "org.a11y.atspi.Component", "GetExtents", self.GLib.Variant("(u)", (0,)))
                          for o in objs])
        return [tuple(g[0]) if g else None for g in got]

    def application_of(self, pid):
        """The program's root object on the bus, or None while it has not registered."""
        root = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
        apps = self.children([root])[0]
        if not apps:
            return None
        pids = self.calls([(("org.freedesktop.DBus", "/org/freedesktop/DBus"), "org.freedesktop.DBus",
                            "GetConnectionUnixProcessID", self.GLib.Variant("(s)", (bus,))) for bus, _ in apps])
        for app, got in zip(apps, pids):
            if got and got[0] == pid:
                return app
        return None


# ---- the worker: one program on one prefix ------------------------------------------------------

class Worker:
    def __init__(self, args, run_name, program, prefix_kind):
        self.args = args
        self.name = run_name
        self.program = args.qx27 if program == "qx27" else args.qx26
        self.prefix_kind = prefix_kind
        self.tmp = None
        self.out = os.path.join(args.out, run_name)
        os.makedirs(self.out, exist_ok=True)
        for f in os.listdir(self.out):
            if f.endswith(".png") or f.endswith(".json") or f.endswith(".log"):
                os.remove(os.path.join(self.out, f))
        self.procs = []  # (Popen, own group)
        self.findings = []
        self.visited = []
        self.notes = []
        self.screen, self.scale, self.lang = SCREENS.get(run_name, ("1600x1000", None, "en"))
        self.reach = run_name in SCREENS
        self.foreign = foreign_design_texts(self.lang)
        self.report_file = None
        self.shot_no = 0
        self.page_tabs = {}
        self.seen = []
        self.seen_current = False  # self.seen shows the program as it is now
        self.app_proc = None
        self.prefix_tool = None
        self.bus = None
        # Where the time goes: kind of step -> (count, seconds); seconds per opened module.
        self.spent = {}
        self.module_times = []

    @contextlib.contextmanager
    def timed(self, what):
        t = time.monotonic()
        try:
            yield
        finally:
            n, s = self.spent.get(what, (0, 0.0))
            self.spent[what] = (n + 1, s + time.monotonic() - t)

    # -- processes --
    def spawn(self, argv, env=None, **kw):
        p = subprocess.Popen(argv, env=env, start_new_session=True, **kw)
        self.procs.append(p)
        return p

    @staticmethod
    def stop(p, grace):
        """Ends a process started by spawn() and everything in its group: SIGTERM, then SIGKILL."""
        if p is None:
            return
        for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5)):
            try:
                os.killpg(p.pid, sig)
            except (ProcessLookupError, PermissionError):
                pass
            try:
                p.wait(wait)
            except subprocess.TimeoutExpired:
                continue
            # The leader is gone; what it left in its group goes too.
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            return

    def start_display(self):
        self.tmp = tempfile.mkdtemp(prefix="trv-desktop-")
        self.report_file = os.path.join(self.tmp, "layout.json")
        r, w = os.pipe()
        # A machine shared with other displays gives each run its own number; else the server
        # takes the first free one.
        fixed = [":%d" % self.args.display] if self.args.display is not None else []
        self.spawn(["Xvfb"] + fixed + ["-displayfd", str(w), "-screen", "0", self.screen + "x24", "-nolisten",
                                       "tcp", "-noreset"], pass_fds=(w,), stderr=subprocess.DEVNULL)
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
        # Copied while the display and the buses start.
        self.prefix_tool = self.spawn([self.args.prefix_tool, self.prefix_kind], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE)

    def await_prefix(self):
        p = self.prefix_tool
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
            "LANG": LOCALES[self.lang],
            "TRV_LAYOUT_REPORT": self.report_file,
        })
        if self.scale:
            env["QT_SCALE_FACTOR"] = self.scale
        if self.args.break_bottombar:
            env["TRV_LAYOUT_BREAK"] = "bottombar"
        if self.args.break_focus:
            env["TRV_LAYOUT_BREAK"] = "focus"
        if self.args.break_shrink:
            env["TRV_LAYOUT_BREAK"] = "shrink"
        self.log = open(os.path.join(self.out, "program.log"), "w")
        self.app_proc = self.spawn([self.program], env=env, stdout=self.log, stderr=subprocess.STDOUT)

    # -- the program's own report --
    def report(self, timeout=30):
        with self.timed("report"):
            request = self.report_file + ".request"
            open(request, "w").close()
            deadline = time.monotonic() + timeout
            pause = 0.005
            while os.path.exists(request):
                if time.monotonic() > deadline or self.app_proc.poll() is not None:
                    raise RuntimeError("the program gave no layout report (exit %s)" % self.app_proc.poll())
                time.sleep(pause)
                pause = min(0.05, pause * 2)
            with open(self.report_file) as f:
                return json.load(f)

    @staticmethod
    def at_work(rep):
        """The program says it is working: the wait cursor, or the main window's navigation
        locked (a module does that for its long work, and a press meanwhile is ignored)."""
        return bool(rep.get("busy"))

    def settle(self, limit=8.0, quiet=0.3, work_limit=120.0):
        """Waits until the layout has stayed the same for `quiet` seconds and the program is not
        at work. A layout still changing is given up after `limit` seconds, work after
        `work_limit` (a locked program ignores the next press)."""
        self.seen_current = False
        with self.timed("settle"):
            start = time.monotonic()
            last = self.report()
            since = time.monotonic()
            while True:
                now = time.monotonic()
                if now - start > limit and (not self.at_work(last) or now - start > work_limit):
                    n, t = self.spent.get("settle: limit reached", (0, 0.0))
                    self.spent["settle: limit reached"] = (n + 1, t + now - start)
                    return last
                time.sleep(0.06)
                rep = self.report()
                now = time.monotonic()
                if rep != last:
                    last, since = rep, now
                elif now - since >= quiet and not self.at_work(rep):
                    return rep

    def grab(self):
        from PIL import ImageGrab
        with self.timed("screenshot"):
            return ImageGrab.grab(xdisplay=self.display)

    def screenshot(self, label):
        """The screen, kept as a numbered PNG in the run's folder."""
        img = self.grab()
        with self.timed("screenshot"):
            self.shot_no += 1
            safe = re.sub(r"[^A-Za-z0-9_.-]+", "_", label)[:60]
            path = os.path.join(self.out, "%02d-%s.png" % (self.shot_no, safe))
            img.save(path, compress_level=1)
        return img, path

    # -- the accessibility bus --
    def connect(self):
        self.bus = A11yBus(self.env["DBUS_SESSION_BUS_ADDRESS"])
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline:
            if self.app_proc.poll() is not None:
                raise RuntimeError("the program ended at once (exit %s)" % self.app_proc.poll())
            self.app = self.bus.application_of(self.app_proc.pid)
            if self.app is not None:
                return
            time.sleep(0.2)
        raise RuntimeError("the program never showed on the accessibility bus")

    def scan(self):
        """Everything showing, once per state of the program; find() looks here."""
        with self.timed("bus: tree walk"):
            tops = self.bus.children([self.app])[0]
            frames = [(f, d[1]) for f, d in zip(tops, self.bus.describe(tops))
                      if d is not None and self.bus.has(d[2], self.bus.showing)]
            self.seen = [(o, role, name, enabled, frames[top][1])
                         for o, role, name, enabled, top in self.bus.walk([f for f, _ in frames])]
        self.seen_current = True
        return self.seen

    def find(self, role, name, title=None, rescan=True):
        """A showing control by role and name; with rescan the tree is walked first when the
        program may have changed since the last walk."""
        if rescan and not self.seen_current:
            self.scan()
        for o, rl, nm, enabled, t in self.seen:
            if rl == role and nm == name and (title is None or t == title):
                return o
        return None

    def find_again(self, obj, role, name):
        """A control found before, if it still shows as it did (a page kept alive keeps its
        controls); else found anew."""
        if obj is not None:
            with self.timed("bus: recheck"):
                d = self.bus.describe([obj])[0]
            if d is not None and d[0] == role and d[1] == name and self.bus.has(d[2], self.bus.showing):
                return obj
        return self.find(role, name)

    def enabled(self, obj):
        d = self.bus.describe([obj])[0]
        return d is not None and self.bus.has(d[2], self.bus.enabled)

    def press(self, obj):
        self.seen_current = False
        with self.timed("bus: press"):
            return self.bus.press(obj)

    def check_accessibility(self, where, rep):
        # The report names what the bus only shows by place: its widgets by screen rectangle.
        placed = {}
        for w in rep["windows"]:
            for e in w["widgets"]:
                placed.setdefault((w["x"] + e["x"], w["y"] + e["y"], e["w"], e["h"]),
                                  (owner_of(w["widgets"], e), e["name"] or e["class"]))
        seen = self.scan()
        with self.timed("bus: checks"):
            unnamed = [(o, role, title) for o, role, name, enabled, title in seen
                       if role in PRESSABLE_ROLES and not name]
            for (o, role, title), ext in zip(unnamed, self.bus.extents([o for o, _, _ in unnamed])):
                if ext is None:
                    continue
                owner, control = placed.get(ext, (title, "at %d,%d %dx%d" % ext))
                self.finding(owner, control, "a11y", "a %s without a name" % role)
            # Fields a person types into or picks from, by the name a screen reader reads.
            fields = [(o, role, title) for o, role, name, enabled, title in seen if role in FIELD_ROLES and not name]
            for (o, role, title), ext in zip(fields, self.bus.extents([o for o, _, _ in fields])):
                if ext is None:
                    continue
                owner, control = placed.get(ext, (title, "at %d,%d %dx%d" % ext))
                self.finding(owner, control, "a11y", "a %s without a name" % role)
            if self.lang != "en":
                for o, role, name, enabled, title in seen:
                    if name and name in self.foreign and (role in PRESSABLE_ROLES or role in FIELD_ROLES):
                        self.finding(title, name, "english", "a %s named in English" % role)
            plain = [(o, role, name, title) for o, role, name, enabled, title in seen
                     if role in ("filler", "unknown", "panel")]
            for (o, role, name, title), names in zip(plain, self.bus.actions([o for o, _, _, _ in plain])):
                if "press" in names or "click" in names:
                    self.finding(title, name or "?", "a11y", "pressable, but shown as %s" % role)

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
            for where, control, kind, detail in check_window(w, self.foreign, self.lang):
                self.finding(where, control, kind, detail)
            if self.reach and w["class"] == "TForm_QX7" and fits_least_room(rep):
                for where, control, kind, detail in taller_pages(w):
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

    def close_dialogs(self, rep, label, before, answers=DIALOG_ANSWERS):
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
                if not self.seen_current:
                    self.scan()
                for answer in answers:
                    b = self.find("push button", answer, title, rescan=False)
                    if b is not None and self.press(b):
                        answered = True
                        break
                if not answered:
                    subprocess.run(["xdotool", "key", "Escape"], env=self.env, check=False)
            rep = self.check(label + "-after-dialog", before) if attempt == 0 else self.settle()
        return rep

    def open_page(self, name, expect=None):
        """Opens a navigation page. Presses once more when the first press was ignored (the
        program was still at work): the page is not `expect` (its class), or without expect,
        the page did not change."""
        tab = self.page_tabs.get(name)
        if tab is None:
            tab = self.page_tabs[name] = self.find("page tab", name, rescan=not self.seen)
        if tab is None:
            return None
        before = self.current_page(self.report())
        for attempt in range(2):
            self.press(tab)
            rep = self.settle()
            rep = self.close_dialogs(rep, name, None)
            now = self.current_page(rep)
            if (now == expect) if expect is not None else (now != before):
                break
            self.visited.append("%s: pressed again, the page was still %s" % (name, now))
        return rep

    def press_and_check(self, obj, label, back_to, road=True, back_page=None):
        started = time.monotonic()
        try:
            self.visit(obj, label, back_to, road, back_page)
        finally:
            self.module_times.append((label, round(time.monotonic() - started, 2)))

    def visit(self, obj, label, back_to, road, back_page):
        before = self.grab()
        try:
            self.press(obj)
        except Exception as e:
            self.finding(label, "?", "a11y", "cannot press: %s" % e)
            return
        rep = self.check(label, before)
        page = self.current_page(rep)
        self.visited.append("%s -> %s" % (label, page))
        rep = self.close_dialogs(rep, label, before)
        if road and page not in NO_ROAD:
            self.main_road(label, page)
        self.open_page(back_to, back_page)

    def main_road(self, label, page):
        """Search or analyse, then tick the first check box and untick it: the road every module starts
        on; the modules in ACTS then act on what they found (the rest is left to the module tests)."""
        if page is None:
            return
        buttons, box = {}, None
        for o, role, name, enabled, title in self.seen:
            if role == "push button":
                buttons.setdefault(name, o)
            elif role == "check box" and box is None and enabled:
                box, box_name = o, name
        # A search the page started on its own (a start-page tile opened it before) ends first.
        stop = buttons.get("Stop")
        if stop is not None and self.enabled(stop):
            with self.timed("settle"):
                self.wait_for(lambda: self.enabled(stop), 90)
            self.settle(limit=20)
        if ACTS.get(page) in TRACES:
            self.plant_user_files(ACTS[page])
        for verb in ("Search", "Start search", "Scan", "Analyse", "Start analysis", "Analyze", "Refresh"):
            b = buttons.get(verb)
            if b is None:
                continue
            try:
                if self.enabled(b):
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
                self.visited.append("%s: ticked %s" % (label, box_name))
            except Exception:
                pass
        if page in ACTS:
            with self.timed("act"):
                self.act(label, page)

    # -- the act --
    def plant(self):
        """Files the drive cleaner is to find and delete: in the Windows and the user's temp folder."""
        self.planted = []
        folders = [os.path.join(self.prefix, "drive_c", "windows", "temp")]
        users = os.path.join(self.prefix, "drive_c", "users")
        for user in sorted(os.listdir(users)) if os.path.isdir(users) else []:
            temp = os.path.join(users, user, "AppData", "Local", "Temp")
            if user != "Public" and os.path.isdir(temp) and not os.path.islink(temp):
                folders.append(temp)
        for folder in folders:
            os.makedirs(folder, exist_ok=True)
            for name in PLANTED:
                path = os.path.join(folder, name)
                with open(path, "wb") as f:
                    f.write(b"left behind by a setup\r\n" * 64)
                self.planted.append(path)

    def plant_values(self):
        """The values of TRACES, in the copy's user hive before the program starts. Written beside
        and renamed: the copy may share the hive's file with the cached prefix."""
        hive = os.path.join(self.prefix, "user.reg")
        with open(hive, "rb") as f:
            data = f.read().rstrip(b"\n") + b"\n"
        for key, name, value, _, _ in TRACES.values():
            data += ('\n[%s] %d\n"%s"="%s"\n' % (key.replace("\\", "\\\\"), int(time.time()), name,
                                                 value.replace("\\", "\\\\"))).encode("ascii")
        with open(hive + ".planting", "wb") as f:
            f.write(data)
        shutil.copymode(hive, hive + ".planting")
        os.replace(hive + ".planting", hive)

    def plant_user_files(self, kind):
        """The act's files in every user's folder, just before the search."""
        self.user_files = []
        users = os.path.join(self.prefix, "drive_c", "users")
        for user in sorted(os.listdir(users)) if os.path.isdir(users) else []:
            home = os.path.join(users, user)
            if user == "Public" or os.path.islink(home) or not os.path.isdir(os.path.join(home, "AppData")):
                continue
            for rel in TRACES[kind][4]:
                path = os.path.join(home, *rel.split("\\"))
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(b"L\0\0\0" + b"\0" * 72)
                self.user_files.append(path)

    def act(self, label, page):
        """Presses Delete after the search, answers its questions through the bus and checks on the
        prefix that the act did what it says."""
        kind = ACTS[page]
        if not self.seen_current:
            self.scan()
        delete = self.find("push button", "Delete", rescan=False)
        if delete is None or not self.enabled(delete):
            self.finding(page, "Delete", "act", "no enabled Delete button after the search")
            return
        keys_before = hive_keys(self.prefix) if kind == "registry" else set()
        backups_before = backup_files(self.prefix)
        if kind in TRACES and not value_planted(self.prefix, kind):
            self.finding(page, "Delete", "act", "the planted value %s was gone before Delete" % TRACES[kind][1])
        self.press(delete)
        rep = self.settle(limit=90)
        rep = self.close_dialogs(rep, label + "-Delete", None, answers=ACT_ANSWERS)
        self.check(label + "-Delete")
        self.visited.append("%s: Delete" % label)
        if kind == "files":
            left = self.wait_for(lambda: [p for p in self.planted if os.path.lexists(p)], 15)
            if left:
                self.finding(page, "Delete", "act", "planted temp files still there after Delete: %s"
                             % ", ".join(os.path.relpath(p, self.prefix) for p in left))
            return
        if kind in TRACES:
            key, name, _, code, _ = TRACES[kind]
            left = self.wait_for(lambda: [p for p in self.user_files if os.path.lexists(p)], 15)
            if left:
                self.finding(page, "Delete", "act", "planted files still there after Delete: %s"
                             % ", ".join(os.path.relpath(p, self.prefix) for p in left))
            if self.wait_for(lambda: value_planted(self.prefix, kind), 20):
                self.finding(page, "Delete", "act", "the planted value %s is still in the hive after Delete" % name)
            regs = [f for f in backup_files(self.prefix) - backups_before
                    if os.path.basename(f).upper().startswith(code + "_") and f.lower().endswith(".reg")]
            section = re.escape(key.rpartition("\\")[2]) + r"\]\s*^\"%s\"=" % name
            if not regs:
                self.finding(page, "Delete", "act", "no backup written by Delete")
            elif not any(re.search(section, read_text(f), re.M | re.I) for f in regs):
                self.finding(page, "Delete", "act", "the deleted value %s is not in the backup" % name)
            else:
                self.visited.append("%s: planted traces deleted, backup %s" % (label, os.path.basename(regs[0])))
            return
        # The hives are saved a moment after the last change.
        keys_after = self.wait_for(lambda: hive_keys(self.prefix) if hive_keys(self.prefix) == keys_before
                                   else None, 20) or hive_keys(self.prefix)
        removed = keys_before - keys_after
        regs = [f for f in backup_files(self.prefix) - backups_before if f.lower().endswith(".reg")]
        if not regs:
            self.finding(page, "Delete", "act", "no backup written by Delete")
            return
        if not removed:
            self.finding(page, "Delete", "act", "Delete removed no key from the prefix's registry")
            return
        backed = set()
        for f in regs:
            for m in re.finditer(r"^\[-?(.+?)\]\s*$", read_text(f), re.M):
                backed.add(canonical_key(m.group(1)))
        tops = sorted(k for k in removed if k.rpartition("\\")[0] not in removed)
        bare = [k for k in tops if not any(k == b or k.startswith(b + "\\") for b in backed)]
        if bare:
            self.finding(page, "Delete", "act", "keys removed without a backup: %s" % ", ".join(bare[:5]))
        self.visited.append("%s: %d keys removed, backup %s" % (label, len(tops), os.path.basename(regs[0])))

    @staticmethod
    def wait_for(probe, limit):
        """Polls probe until it gives something false or limit seconds pass; its last answer."""
        deadline = time.monotonic() + limit
        while True:
            got = probe()
            if not got or time.monotonic() > deadline:
                return got
            time.sleep(0.25)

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
        if self.args.break_shrink:
            self.module_lists()
            return
        if self.reach:
            self.reach_tour(rep)
            return
        if self.args.break_bottombar:
            self.open_one_with_bottom_bar(rep)
            return
        # Start page: its tiles and links.
        self.visit_tiles(rep, "start-", "System analysis", road=False, skip=("Start analysis",))
        # All modules: every tile.
        rep = self.open_page("All modules")
        if rep is not None:
            rep = self.check("all-modules")
            self.visit_tiles(rep, "module-", "All modules", road=True)
        # The dashboards: every button.
        for dash in ("Clean up", "Maintenance", "System tools"):
            rep = self.open_page(dash)
            if rep is None:
                continue
            rep = self.check("dash-" + dash)
            self.visit_tiles(rep, dash + "-", dash, road=False)

    # -- within reach: small and scaled screens, the keyboard alone --
    def reach_tour(self, rep):
        self.check_on_screen(rep, "start-page")
        self.extents_note(rep)
        self.keyboard_road()
        # A road broken off may have left a dialog open.
        self.close_dialogs(self.settle(), "after-road", None)
        # The pages a person opens from the navigation, by their shown names.
        for name in ("Label_BreadNavi_Big10", "Label_BreadNavi_Big2", "Label_BreadNavi_Big7"):
            rep = self.report()
            label = self.entry(rep, name)
            if label is None:
                self.finding("TForm_QX7", name, "tour", "navigation entry not shown")
                continue
            rep = self.open_page(normal_text(label["text"]))
            if rep is not None:
                rep = self.check("page-" + normal_text(label["text"]))
                self.check_on_screen(rep, label["text"])
        self.module_lists()
        self.every_module()
        self.options_every_page()

    def every_module(self):
        """Every tile of the All modules page opened and checked, back to the page after each."""
        label = self.entry(self.report(), "Label_BreadNavi_Big3")
        if label is None:
            return
        name = normal_text(label["text"])
        rep = self.open_page(name, expect="TForm_MainNavi_Module")
        if rep is None:
            self.finding("TForm_QX7", name, "tour", "the All modules page did not open")
            return
        rep = self.check("all-modules")
        self.visit_tiles(rep, "module-", name, road=False)

    def module_lists(self):
        """The All modules page in both of its views (names and tasks; the German tasks are the
        longest texts), checked; the view the page had is left as it was."""
        label = self.entry(self.report(), "Label_BreadNavi_Big3")
        if label is None:
            self.finding("TForm_QX7", "Label_BreadNavi_Big3", "tour", "navigation entry not shown")
            return
        rep = self.open_page(normal_text(label["text"]), expect="TForm_MainNavi_Module")
        if rep is None:
            self.finding("TForm_QX7", label["text"], "tour", "the All modules page did not open")
            return
        for view in range(2):
            rep = self.check("module-lists-%d" % view)
            switch = self.entry(rep, "ZarnelMouseImage3State_Ansicht")
            obj = self.find("check box", switch["accName"]) if switch and switch.get("accName") else None
            if obj is None:
                self.finding("TForm_MainNavi_Module", "ZarnelMouseImage3State_Ansicht", "tour",
                             "the view switch is not on the bus")
                return
            # The second press puts the view back.
            self.press(obj)
        self.settle()

    @staticmethod
    def entry(rep, name, window_class=None):
        for w in rep["windows"]:
            if window_class and w["class"] != window_class:
                continue
            for e in w["widgets"]:
                if e["name"] == name:
                    return e
        return None

    @staticmethod
    def focused(rep):
        """(window class, entry) of the control that has the keyboard focus, or (None, None)."""
        for w in rep["windows"]:
            for e in w["widgets"]:
                if e.get("focus"):
                    return w["class"], e
        return None, None

    def check_on_screen(self, rep, label):
        """Every window inside the screen's free area; its controls too, unless on a page that scrolls."""
        screen = rep.get("screen")
        if not screen:
            return
        area = (screen["x"], screen["y"], screen["w"], screen["h"])
        for w in rep["windows"]:
            if not contains(area, (w["x"], w["y"], w["w"], w["h"])):
                self.finding(w["class"], "(window)", "offscreen", "%dx%d at %d,%d runs off the screen's %dx%d"
                             % (w["w"], w["h"], w["x"], w["y"], screen["w"], screen["h"]))
                continue
            for e in w["widgets"]:
                if e["kind"] not in CONTROL_KINDS or e["scrolled"] or e["w"] <= 0:
                    continue
                r = (w["x"] + e["x"], w["y"] + e["y"], e["w"], e["h"])
                if not contains(area, r):
                    self.finding(owner_of(w["widgets"], e), e["name"] or e["class"], "offscreen",
                                 "%s off the screen's %dx%d" % (r, screen["w"], screen["h"]))

    def extents_note(self, rep):
        """What the bus says of the main window's place against what the screen shows."""
        mw = self.main_window(rep)
        screen = rep.get("screen") or {}
        frames = self.bus.children([self.app])[0]
        ext = self.bus.extents(frames[:1])[0] if frames else None
        scale = float(self.scale or 1)
        self.notes.append("main window on screen %dx%d at %d,%d (device pixels, scale %s); the bus says %s"
                          % (round(mw["w"] * scale), round(mw["h"] * scale), round(mw["x"] * scale),
                             round(mw["y"] * scale), screen.get("scale", 1), ext))

    def key(self, name):
        subprocess.run(["xdotool", "key", name], env=self.env, check=False)

    def focus_window(self):
        """The main window gets the keyboard, as a window manager gives it to the window shown."""
        got = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app_proc.pid)], env=self.env,
                             capture_output=True, text=True, check=False)
        for wid in got.stdout.split():
            subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=self.env, check=False,
                           stderr=subprocess.DEVNULL)
        now = subprocess.run(["xdotool", "getwindowfocus"], env=self.env, capture_output=True, text=True, check=False)
        self.notes.append("windows of the program %s; the keyboard's window %s" % (got.stdout.split(), now.stdout.strip()))

    def focus_key(self, rep):
        cls, e = self.focused(rep)
        return (cls, e["id"], e["name"]) if e else None

    def move_focus(self, key, wanted, what, limit=160):
        """Presses key (Tab, an arrow) until the focused control is wanted(window class, entry);
        each press must move the focus. False, with a finding, when it never gets there."""
        path = []
        for _ in range(limit):
            rep = self.report()
            cls, e = self.focused(rep)
            if e is not None and wanted(cls, e):
                self.visited.append("keyboard: %s reached by %d x %s" % (what, len(path), key))
                return True
            before = self.focus_key(rep)
            path.append(before[2] if before else "-")
            self.key(key)
            if self.wait_for(lambda: self.focus_key(self.report()) == before, 5):
                self.finding(cls or "?", (e or {}).get("name") or "?", "keyboard",
                             "%s moves the focus nowhere on the way to %s" % (key, what))
                return False
        self.finding(cls or "?", what, "keyboard", "not reached by %d x %s; focus went %s"
                     % (limit, key, " > ".join(dict.fromkeys(path))))
        return False

    def by_name(self, name, window_class=None):
        return lambda cls, e: e["name"] == name and (window_class is None or cls == window_class)

    def answer_by_keyboard(self, label):
        """Windows over the main one answered as a person does without a mouse: Enter gives the
        default answer, Escape leaves."""
        for attempt in range(6):
            rep = self.settle(limit=20, work_limit=600)
            others = [w for w in rep["windows"] if w["class"] != "TForm_QX7"]
            if not others:
                return rep
            self.visited.append("%s: dialog %s answered by %s" % (label, others[0]["class"],
                                                                  "Enter" if attempt < 4 else "Escape"))
            self.screenshot("%s-dialog" % label)
            self.key("Return" if attempt < 4 else "Escape")
        self.finding(others[0]["class"], others[0]["title"] or "(untitled)", "keyboard",
                     "neither Enter nor Escape ends it")
        return rep

    def wait_main_entry(self, name, limit):
        """Waits for an enabled control of the main window, answering questions on the way."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            rep = self.report()
            if any(w["class"] != "TForm_QX7" for w in rep["windows"]):
                self.answer_by_keyboard("wait-" + name)
                continue
            e = self.entry(rep, name, "TForm_QX7")
            if e is not None and e.get("enabled", True):
                return True
            time.sleep(0.25)
        return False

    def keyboard_road(self):
        """Start, analysis, Optimize, a module, back, the options, OK: Tab, arrows, Enter and Escape alone."""
        with self.timed("keyboard road"):
            self.focus_window()
            steps_ok = self.road_steps()
            self.screenshot("road-end")
            self.visited.append("keyboard road %s" % ("passed" if steps_ok else "broken off"))

    def road_steps(self):
        main = "TForm_QX7"
        if not self.move_focus("Tab", self.by_name("QuibButton_Analyse", main), "Start analysis"):
            return False
        self.screenshot("road-start-analysis-focused")
        self.key("Return")
        if not self.wait_main_entry("QuibButton_Optimize", 600):
            self.finding(main, "QuibButton_Optimize", "keyboard", "no Optimize after the analysis")
            return False
        self.settle(limit=20, work_limit=600)
        if not self.move_focus("Tab", self.by_name("QuibButton_Optimize", main), "Optimize"):
            return False
        self.key("Return")
        self.answer_by_keyboard("road-optimize")
        self.check("road-optimized")
        # The navigation: Tab to its first entry, the arrows down to All modules.
        if not self.move_focus("Tab", self.by_name("Label_BreadNavi_Big1", main), "the navigation"):
            return False
        if not self.move_focus("Down", self.by_name("Label_BreadNavi_Big3", main), "All modules"):
            return False
        self.key("Return")
        rep = self.settle()
        modules_page = self.current_page(rep)
        if not self.move_focus("Tab", self.by_name("ModuleTile_DC", main), "a module tile"):
            return False
        self.key("Return")
        rep = self.answer_by_keyboard("road-module")
        module = self.current_page(rep)
        if module == modules_page:
            self.finding(main, "ModuleTile_DC", "keyboard", "Enter on the tile opened no module")
            return False
        self.check("road-module")
        if not self.move_focus("Tab", self.by_name("QuibNaviImage_Back", main), "Back"):
            return False
        self.key("Return")
        rep = self.answer_by_keyboard("road-back")
        if self.current_page(rep) != modules_page:
            self.finding(main, "QuibNaviImage_Back", "keyboard", "Enter on Back left %s" % self.current_page(rep))
            return False
        if not self.move_focus("Tab", self.by_name("ZarnelMouseImage3State_options", main), "the options button"):
            return False
        self.key("Return")
        rep = self.settle()
        if not any(w["class"] == "TForm_Options" for w in rep["windows"]):
            self.finding(main, "ZarnelMouseImage3State_options", "keyboard", "Enter opened no options dialog")
            return False
        self.check_on_screen(self.check("road-options"), "options")
        if not self.move_focus("Tab", self.by_name("QuibButton_Ok", "TForm_Options"), "the options' OK"):
            self.key("Escape")
            self.settle()
            return False
        self.screenshot("road-options-ok-focused")
        self.key("Return")
        rep = self.answer_by_keyboard("road-options-ok")
        if any(w["class"] == "TForm_Options" for w in rep["windows"]):
            self.finding("TForm_Options", "QuibButton_Ok", "keyboard", "Enter on OK left the dialog open")
            return False
        # Without a window manager nobody gives the keyboard back to the main window.
        self.focus_window()
        # Once more, left by Escape.
        if not self.move_focus("Tab", self.by_name("ZarnelMouseImage3State_options", main), "the options button"):
            return False
        self.key("Return")
        self.settle()
        self.key("Escape")
        rep = self.settle()
        if any(w["class"] == "TForm_Options" for w in rep["windows"]):
            self.finding("TForm_Options", "(window)", "keyboard", "Escape left the options dialog open")
            return False
        return True

    def options_every_page(self):
        """The options dialog with every section and every tab, opened through the bus."""
        rep = self.report()
        button = self.entry(rep, "ZarnelMouseImage3State_options", "TForm_QX7")
        b = self.find("push button", normal_text(button["accName"])) if button else None
        if b is None:
            self.finding("TForm_QX7", "ZarnelMouseImage3State_options", "tour", "no options button on the bus")
            return
        self.press(b)
        rep = self.settle()
        options = [w for w in rep["windows"] if w["class"] == "TForm_Options"]
        if not options:
            self.finding("TForm_QX7", "ZarnelMouseImage3State_options", "tour", "the options dialog did not open")
            return
        title = normal_text(options[0]["title"] or "")
        pressed = set()
        for _ in range(80):
            self.scan()
            tabs = [(o, name) for o, role, name, enabled, t in self.seen
                    if role == "page tab" and t == title and enabled and name not in pressed]
            if not tabs:
                break
            o, name = tabs[0]
            pressed.add(name)
            self.press(o)
            rep = self.check("options-" + name)
            self.check_on_screen(rep, "options " + name)
        self.visited.append("options: %d pages and tabs" % len(pressed))
        self.key("Escape")
        self.settle()

    def visit_tiles(self, rep, prefix, back_to, road, skip=()):
        """Presses every tile of the page just checked, coming back to it after each."""
        page = self.current_page(rep)
        # The page's buttons as the check's walk found them: while the page stays, so do they.
        known = {}
        for o, role, name, enabled, title in self.seen:
            if role == "push button":
                known.setdefault(name, o)
        for text in self.tiles(rep, page):
            if text in skip:
                continue
            b = self.find_again(known.get(text), "push button", text)
            if b is None:
                # Back on the page, each of its tiles is there to press: a tour that loses its
                # way would pass without having opened the rest.
                self.finding(page, text, "tour", "the tile was not there to press after coming back to %s" % back_to)
                continue
            self.press_and_check(b, prefix + text, back_to, road, page)

    def open_one_with_bottom_bar(self, rep):
        rep = self.open_page("All modules")
        # The tile says what the module does or names it, as the page's view switch chooses.
        b = self.find("push button", "Delete files securely") or self.find("push button", "File Wiper")
        if b is None:
            raise RuntimeError("no file wiper tile on the All modules page")
        self.press(b)
        self.check("file-wiper-broken-bar")

    def run(self):
        error = None
        try:
            self.start_prefix()
            with self.timed("start: display"):
                self.start_display()
            with self.timed("start: buses"):
                self.start_buses()
            with self.timed("start: prefix copy"):
                self.await_prefix()
                self.plant()
                self.plant_values()
            with self.timed("start: program"):
                self.start_program()
                self.connect()
            self.tour()
        except Exception as e:  # reported, the processes still end
            import traceback
            traceback.print_exc()
            error = "%s: %s" % (type(e).__name__, e)
        finally:
            # A second signal must not cut the clean-up short.
            for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                signal.signal(sig, signal.SIG_IGN)
            with self.timed("stop"):
                try:
                    left = self.shut_down()
                except Exception as e:
                    left = ["the clean-up failed: %s" % e]
        return {"run": self.name, "error": error, "left": left, "findings": self.findings, "visited": self.visited,
                "spent": self.spent, "modules": self.module_times, "notes": self.notes}

    def shut_down(self):
        """Ends the program, then the prefix copy (its tool ends every Wine process on it and
        removes it), then the buses and the display, and removes the temporary folder."""
        self.stop(self.app_proc, 10)
        if self.bus is not None:
            self.bus.close()
        if self.prefix_tool is not None:
            try:
                self.prefix_tool.stdin.close()
            except OSError:
                pass
            try:
                self.prefix_tool.wait(90)
            except subprocess.TimeoutExpired:
                self.stop(self.prefix_tool, 30)
        for p in reversed(self.procs):
            if p is not self.app_proc and p is not self.prefix_tool:
                self.stop(p, 5)
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
        return self.left_behind()

    def left_behind(self):
        """What outlived the run: processes of the groups it started or on its prefix copy, and
        its folders."""
        groups = {p.pid for p in self.procs}
        marker = ("WINEPREFIX=%s" % self.prefix).encode() if getattr(self, "prefix", None) else None
        left = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit() or int(pid) == os.getpid():
                continue
            try:
                with open("/proc/%s/stat" % pid, "rb") as f:
                    stat = f.read()
                pgrp = int(stat[stat.rindex(b")") + 2:].split()[2])
                on_prefix = False
                if marker:
                    with open("/proc/%s/environ" % pid, "rb") as f:
                        on_prefix = marker in f.read().split(b"\0")
            except (OSError, ValueError, IndexError):
                continue
            if pgrp in groups or on_prefix:
                left.append("process %s (%s)" % (pid, stat[stat.index(b"(") + 1:stat.rindex(b")")].decode(errors="replace")))
        copy = getattr(self, "prefix", None)
        if copy and os.path.basename(copy) == "prefix":
            copy = os.path.dirname(copy)  # the copy's own temporary folder
        for folder in (self.tmp, copy):
            if folder and os.path.exists(folder):
                left.append("folder " + folder)
        return left

# ---- the whole suite ------------------------------------------------------------------------------

def known_entry(f):
    for key in ((f["where"], f["control"], f["kind"]), (f["where"], "*", f["kind"])):
        if key in KNOWN:
            return key
    return None


def print_time(r):
    """Where a run's time went: each kind of step, and the slowest windows."""
    spent = r.get("spent") or {}
    if not spent:
        return
    print("  time: " + ", ".join("%s %.1f s (%d)" % (k, v[1], v[0])
                                 for k, v in sorted(spent.items(), key=lambda kv: -kv[1][1])))
    slow = sorted(r.get("modules") or [], key=lambda m: -m[1])[:6]
    if slow:
        print("  slowest: " + ", ".join("%s %.1f s" % (m[0], m[1]) for m in slow))


def end_workers_on_signal(workers):
    """From now on a signal ends every worker of `workers` (name, process) and then this
    process: each worker ends what it started; waiting for that leaves nothing behind."""
    def end_workers(*_):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, signal.SIG_IGN)
        for _, p in workers:
            if p.poll() is None:
                p.terminate()
        for _, p in workers:
            try:
                p.wait(150)
            except subprocess.TimeoutExpired:
                p.kill()
        sys.exit(1)

    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, end_workers)


def run_worker_script(script, args, names):
    """Runs `script --worker NAME` for each name, one display each, and reads their results.

    Returns the results by name (None where a worker left none or could not finish) and whether
    any failed; a signal ends every worker before the caller goes, so nothing outlives the run."""
    workers = []
    end_workers_on_signal(workers)
    for i, name in enumerate(names):
        argv = [sys.executable, os.path.abspath(script), "--qx27", args.qx27, "--qx26", args.qx26,
                "--prefix-tool", args.prefix_tool, "--out", args.out, "--worker", name]
        if args.display is not None:
            argv += ["--display", str(args.display + i)]
        workers.append((name, subprocess.Popen(argv, stdout=subprocess.DEVNULL)))
    results, failed = {}, False
    for name, p in workers:
        p.wait()
        results[name] = None
        try:
            with open(os.path.join(args.out, name, "result.json")) as f:
                r = json.load(f)
        except (OSError, ValueError) as e:
            print("%s: the worker left no result (%s)" % (name, e))
            failed = True
            continue
        if r.get("error"):
            print("%s: could not finish: %s" % (name, r["error"]))
            failed = True
        for thing in r.get("left") or []:
            print("%s: left behind: %s" % (name, thing))
            failed = True
        results[name] = r
    return results, failed


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qx27", required=True)
    ap.add_argument("--qx26", required=True)
    ap.add_argument("--prefix-tool", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--break-bottombar", action="store_true")
    ap.add_argument("--reach", action="store_true", help="the small and scaled screens, by keyboard")
    ap.add_argument("--break-focus", action="store_true")
    ap.add_argument("--break-shrink", action="store_true")
    ap.add_argument("--worker", nargs=3, metavar=("NAME", "PROGRAM", "PREFIX"))
    ap.add_argument("--only", help="run only this run name")
    first = os.environ.get("TRV_DESKTOP_DISPLAY")
    ap.add_argument("--display", type=int, default=int(first) if first else None,
                    help="the first X display number to use, one more per run (default: $TRV_DESKTOP_DISPLAY)")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)

    if args.worker:
        # Ended from outside (a timeout, ^C): the processes it started still end, its folder goes.
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, lambda *_: sys.exit(1))
        worker = Worker(args, *args.worker)
        result = worker.run()
        with open(os.path.join(worker.out, "result.json"), "w") as f:
            json.dump(result, f)
        return 0

    runs = REACH_RUNS if args.reach else RUNS
    runs = [r for r in runs if not args.only or r[0] == args.only]
    if args.break_bottombar:
        runs = [("broken-bar", "qx27", "win10")]
    if args.break_focus:
        runs = [("broken-focus", "qx27", "win10")]
    if args.break_shrink:
        runs = [("broken-shrink", "qx27", "win10")]
    started = time.time()
    workers = []
    end_workers_on_signal(workers)
    for i, (name, program, prefix) in enumerate(runs):
        argv = [sys.executable, os.path.abspath(__file__), "--qx27", args.qx27, "--qx26", args.qx26,
                "--prefix-tool", args.prefix_tool, "--out", args.out, "--worker", name, program, prefix]
        if args.display is not None:
            argv += ["--display", str(args.display + i)]
        if args.break_bottombar:
            argv.append("--break-bottombar")
        if args.break_focus:
            argv.append("--break-focus")
        if args.break_shrink:
            argv.append("--break-shrink")
        workers.append((name, subprocess.Popen(argv, stdout=subprocess.DEVNULL)))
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
        for thing in r.get("left") or []:
            print("%s: left behind: %s" % (r["run"], thing))
            failed = True

    # A run with a test switch passes only when its check reports the fault the switch made.
    broken = [
        # Without the switch the wiper's bar has nothing outside (see the known list).
        (args.break_bottombar, lambda f: f["kind"] == "outside" and f["where"] == "TForm_FW"
         and f["control"].startswith("QuibButton"), "the button pushed out of its bottom bar was not reported"),
        # Only the switch keeps the options' OK from the keyboard road.
        (args.break_focus, lambda f: f["kind"] == "keyboard" and "OK" in f["control"],
         "the unfocusable OK button was not reported by the keyboard road"),
        # Without the switch every tile of the page keeps the list's size.
        (args.break_shrink, lambda f: f["kind"] == "shrunk" and f["where"] == "TForm_MainNavi_Module",
         "the caption drawn smaller than its list was not reported"),
    ]
    for switched, made, missed in broken:
        if not switched:
            continue
        caught = [f for r in results for f in r["findings"] if made(f)]
        for f in caught:
            print("caught: %s %s: %s" % (f["where"], f["control"], f["detail"]))
        if not caught:
            print(missed)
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
        for line in r.get("visited") or []:
            if line.startswith("keyboard"):
                print("  " + line)
        for note in r.get("notes") or []:
            print("  note: " + note)
        print_time(r)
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
