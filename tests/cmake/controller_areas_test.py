#!/usr/bin/env python3
"""The document controller is a small hub over areas that own their state.

VXMDocManager (app/controller/doc_manager.h) keeps at most MAX_MEMBERS data
members of its own: the state its areas share. Each area keeps the rest in a
struct of its own (app/controller/doc_<area>_state.h), reached through the
controller's accessor (bootState(), menuState(), ...). A file of an area
writes only its own area's state: an assignment, an increment or a
container's change (reset, clear, push_back, ...) of `<accessor>().<field>`
in a file of another area fails here, and so does a controller file that no
area claims. Calling a view model's own functions is not a write of the
area's state: the view model owns its state.

Run with the source folder as its argument (else the one above tests/)."""

import os
import re
import sys
import unittest

SOURCE = None
MAX_MEMBERS = 25

# The areas: the accessor of each area's state and the files that may write it.
AREAS = {
    "boot": ("bootState", ["doc_manager_native_boot.cpp", "doc_manager_pdf_boot.cpp", "doc_manager_boot_settle.cpp",
                           "doc_manager_editor_loaded.cpp", "doc_manager_samples.cpp"]),
    "save": (None, ["doc_manager_save.cpp", "doc_manager_pdf_signed.cpp"]),
    "menus": ("menuState", ["doc_manager_menu_actions.cpp", "doc_manager_capabilities.cpp",
                            "doc_manager_selection_menu.cpp", "doc_manager_object_menu.cpp",
                            "doc_manager_object_dialogs.cpp", "doc_manager_text_commands.cpp",
                            "doc_manager_editor_actions.cpp", "doc_manager_undo_titles.cpp", "app/commands/"]),
    "pdf_tools": ("pdfToolState", ["doc_manager_pdf_tools.cpp"]),
    "pages": ("pageState", ["doc_manager_layout_pages.cpp", "doc_manager_layout_dialogs.cpp",
                            "doc_manager_page_display.cpp"]),
    "find": (None, ["doc_manager_find.cpp"]),
    "canvas": ("canvasState", ["doc_manager_canvas_binding.cpp", "doc_manager_routing_install.cpp",
                               "doc_manager_scroll.cpp", "doc_manager_title.cpp", "doc_manager_view_menu.cpp",
                               "doc_manager_view_settings.cpp", "doc_manager_guides.cpp", "doc_manager_drops.cpp",
                               "doc_manager_gestures.cpp", "doc_manager_gpu_window.cpp"]),
    "panels": ("panelState", ["doc_manager_state_sync.cpp", "doc_manager_panel_windows.cpp",
                              "app/commands/panel_binding.cpp", "app/commands/palette_toggles.cpp"]),
}
# The object itself (made, released): it may reach every area.
HUB = "doc_manager.cpp"

ACCESSORS = {acc: area for area, (acc, _) in AREAS.items() if acc}
_ACC = "|".join(ACCESSORS)
_MUTATORS = r"reset|clear|push_back|emplace|emplace_back|erase|insert|swap|pop_back"
WRITE = re.compile(
    r"\b(?P<acc>" + _ACC + r")\(\)\.(?P<field>\w+)"
    r"(?:(?:\.|->)\w+)*"  # a member of the field's value (caps.x, optional->y)
    r"(?:\s*(?:=(?!=)|\+=|-=|\*=|/=|\|=|&=|\+\+|--)|(?:\.|->)(?:" + _MUTATORS + r")\s*\(|\[)"
    r"|(?:\+\+|--)\s*(?:\w+(?:->|\.))?(?P<acc2>" + _ACC + r")\(\)\.(?P<field2>\w+)")


def strip_comments_and_strings(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    return re.sub(r"//[^\n]*", "", text)


def owner_of(relpath):
    """The area a controller file belongs to, HUB for the object, None when no area claims it."""
    name = os.path.basename(relpath)
    if relpath == "app/controller/" + HUB:
        return HUB
    for area, (_, files) in AREAS.items():  # a file named, before a folder
        if relpath in files or (relpath.startswith("app/controller/") and name in files):
            return area
    for area, (_, files) in AREAS.items():
        if any(f.endswith("/") and relpath.startswith(f) for f in files):
            return area
    return None


def cross_area_writes(relpath, text):
    """(line, accessor, field) of each write to another area's state in the file's text."""
    owner = owner_of(relpath)
    if owner == HUB:
        return []
    out = []
    code = strip_comments_and_strings(text)
    for m in WRITE.finditer(code):
        acc = m.group("acc") or m.group("acc2")
        field = m.group("field") or m.group("field2")
        if ACCESSORS[acc] != owner:
            out.append((code.count("\n", 0, m.start()) + 1, acc, field))
    return out


def class_data_members(text, cls, listing=None):
    """The data members declared directly in the class's body (nested types and functions skipped)."""
    src = re.sub(r"//[^\n]*", "", text)
    m = re.search(r"\bclass\s+" + cls + r"\b[^;{]*\{", src)
    if not m:
        raise ValueError("no class " + cls)
    i, depth, stmt, members = m.end(), 1, "", []
    while depth:
        c = src[i]
        i += 1
        if c == "{":
            depth += 1
            stmt += c
            continue
        if c == "}":
            depth -= 1
            stmt += c
            if depth == 1:
                s = stmt.strip()
                before = s[:s.find("{")].strip() if "{" in s else s
                if not re.match(r"^(struct|class|enum|union)\b", s) and re.search(
                        r"(\)|\bconst|\boverride|\bnoexcept)$", before):
                    stmt = ""  # an inline function's body
            continue
        if depth > 1:
            stmt += c
            continue
        if c == ";":
            s = " ".join(stmt.split())
            stmt = ""
            s = re.sub(r"\bQ_OBJECT\b", "", s).strip()
            s = re.sub(r"^((public|private|protected|Q_SIGNALS|Q_SLOTS)\s*:\s*)+", "", s)
            if not s or re.match(r"^(struct|class|enum|union|using|friend|typedef|static_assert|static)\b", s):
                continue
            head = s.split("=")[0].split("{")[0]
            while True:  # template arguments hold parentheses of their own (std::function<void()>)
                stripped = re.sub(r"<[^<>]*>", "", head)
                if stripped == head:
                    break
                head = stripped
            if "(" in head or "operator" in head:
                continue
            decl = s
            for pattern in (r"\{[^{}]*\}", r"<[^<>]*>", r"\([^()]*\)"):
                while re.search(pattern, decl):
                    decl = re.sub(pattern, "", decl)
            members.append(decl)
            if listing is not None:
                listing.append(s)
        else:
            stmt += c
    return sum(decl.count(",") + 1 for decl in members)


class ScannerTest(unittest.TestCase):
    def test_writes_of_another_area_are_found(self):
        cases = [
            ("pageState().page_count = 3;", 1),
            ("self->pageState().organize_grid_world.reset();", 1),
            ("++self->pageState().page_count;", 1),
            ("pageState().layout_snapshot->spreads.clear();", 1),
            ("pageState().pages_vm_[0];", 1),
            ("if (pageState().page_count == 3) return;", 0),
            ("const auto n = pageState().page_count;", 0),
            ("// pageState().page_count = 3;", 0),
            ('log("pageState().page_count = 3");', 0),
            ("menuState().caps.blend_make_available = true;", 0),  # the file's own area
        ]
        for text, found in cases:
            with self.subTest(text=text):
                self.assertEqual(len(cross_area_writes("app/controller/doc_manager_capabilities.cpp", text)), found)

    def test_the_object_reaches_every_area(self):
        self.assertEqual(cross_area_writes("app/controller/doc_manager.cpp", "pageState().page_count = 1;"), [])

    def test_members_are_counted_once_each(self):
        text = """class X : public Y {
          Q_OBJECT
         public:
          struct Nested { int a, b; };
          std::function<void(int, int)> callback;
          int a = 0, b = 1;
          void f(int x) { g(); }
          static int s;
          std::vector<int> v{1, 2};
          void h(std::function<void()> done = {});
         private:
          bool ready_ = false;
        };"""
        self.assertEqual(class_data_members(text, "X"), 5)


class ControllerTest(unittest.TestCase):
    def test_the_controller_keeps_few_members(self):
        with open(os.path.join(SOURCE, "app/controller/doc_manager.h")) as f:
            count = class_data_members(f.read(), "VXMDocManager")
        self.assertLessEqual(count, MAX_MEMBERS)

    def test_every_controller_file_has_an_area(self):
        folder = os.path.join(SOURCE, "app/controller")
        for name in sorted(os.listdir(folder)):
            if re.fullmatch(r"doc_manager(_\w+)?\.cpp", name):
                with self.subTest(file=name):
                    self.assertIsNotNone(owner_of("app/controller/" + name))

    def test_no_area_writes_another_areas_state(self):
        paths = ["app/controller/" + n for n in os.listdir(os.path.join(SOURCE, "app/controller"))
                 if re.fullmatch(r"doc_manager_\w+\.cpp", n)]
        paths += ["app/commands/" + n for n in os.listdir(os.path.join(SOURCE, "app/commands")) if n.endswith(".cpp")]
        for rel in sorted(paths):
            with open(os.path.join(SOURCE, rel)) as f:
                writes = cross_area_writes(rel, f.read())
            with self.subTest(file=rel):
                self.assertEqual(writes, [], rel + " writes another area's state")


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../.."))
    unittest.main(argv=sys.argv[:1])
