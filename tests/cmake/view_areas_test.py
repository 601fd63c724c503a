#!/usr/bin/env python3
"""The canvas widget is a small hub over areas that own their state.

VXMSkiaView (canvas/view/skia_view.h) keeps at most MAX_MEMBERS data members
of its own (counted as the controller's are): what every area shares and the
state object of each area, declared in the area's own header under
canvas/view/. Each skia_view_<name>.cpp belongs to one area and writes only
that area's state object: an assignment, an increment or a container's change
(reset, clear, push_back, ...) of `<member>.<field>` (or of
`<accessor>().<field>`) of another area's object, a reference that is not
const bound to such a field, or its address handed on, fails here, and so does a
view file that no area claims. skia_view.cpp is the object itself (made,
bound, drawn, released) and reaches every area. An area that needs another's
state changed calls that area's function.

Run with the source folder as its argument (else the one above tests/)."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from controller_areas_test import class_data_members, strip_comments_and_strings  # noqa: E402

SOURCE = None
MAX_MEMBERS = 60
VIEW = "canvas/view"
HUB = "skia_view.cpp"

# The areas: the view's member (and accessor) of each state object, and the files that may write it.
AREAS = {
    "path editing": (["pathEdit_"], ["path_edit", "path_edit_chrome", "spine_edit", "convert_anchor",
                                     "anchor_commands"]),
    "selection chrome": (["selChrome_"], ["chrome", "text_boxes", "select"]),
    "selection report": (["selReport_"], ["selection", "edit_menu"]),
    "move ghost": (["ghostMove_"], ["ghost", "commit_settle", "move_commit"]),
    "kept frames": (["keptFrames_"], ["ghost_frame", "marquee_frame", "spray_frame", "kept_rows"]),
    "layered previews": (["layeredPreviews_", "liveMove_"], ["preview_layers", "live_previews"]),
    "frame and document picture": (["frame_", "outline_"], ["edits", "speed", "resize"]),
    "display": (["display_"], ["controller_calls", "nav"]),
    "page chrome": (["pageChrome_"], ["page_chrome"]),
    "previews and organiser": (["pagePreviews_", "organizer_"], ["previews"]),
    "pointer and keys": (["pointer_", "keyboard_"], ["hover", "mouse_down", "mouse_drag", "mouse_up", "keyboard",
                                                     "tool_activation"]),
    "cursor": (["cursorState_"], ["cursors"]),
    "popups": (["popups_"], ["alerts", "context_menu"]),
    "snapping": (["snap_"], ["snapping"]),
    "gradient tool": (["gradientTool_"], ["gradient"]),
    "transform tools": (["xformPoints_", "memos_", "xformGhostOutlines_", "guides_"], ["xform", "rotate", "scissor"]),
    "creation and brushes": (["liveInfo_", "sprayEmitter_", "swatchDrop_"], ["create", "brushes", "pen"]),
    "write-back": (["writeBack_"], ["write_back", "resize_commit", "area_commands"]),
    "text session": (["te_"], ["text_session", "text_keys", "text_metrics", "text_clipboard", "text_styles",
                               "text_draw", "text_brackets"]),
    "text tools": (["textTools_"], ["text_tools", "text_threads", "text_pencil", "text_frames"]),
    "PDF forms": (["pdfForms_"], ["pdf_forms", "pdf_spots"]),
    "PDF annotations": (["pdfAnnots_"], ["pdf_annots"]),
    "PDF objects": (["pdfObjects_"], ["pdf_objects"]),
    "PDF markups, eraser, links": (["pdfMarkup_", "pdfEraser_", "pdfLinks_"],
                                   ["pdf_markup", "pdf_eraser", "pdf_links", "pdf_dispatch"]),
    "PDF pages and text": (["pageLanes_"], ["pdf_lanes", "pdf_support", "pdf_text", "pdf_text_box", "pdf_typing"]),
}
ACCESSORS = {"pathEditState": "pathEdit_", "selectionChrome": "selChrome_", "selectionReport": "selReport_",
             "ghostMove": "ghostMove_", "keptFrames": "keptFrames_", "layeredPreviews": "layeredPreviews_",
             "frameState": "frame_", "outlinePicture": "outline_", "display": "display_", "pointer": "pointer_",
             "popups": "popups_", "toolMemos": "memos_"}

MEMBERS = {m: area for area, (members, _) in AREAS.items() for m in members}
_MEMBER = "|".join(sorted(MEMBERS, key=len, reverse=True))
_ACC = "|".join(ACCESSORS)
_MUTATORS = r"reset|clear|push_back|emplace|emplace_back|erase|insert|swap|pop_back|assign|resize"
_OBJ = r"(?:(?:this|self|view)->)?(?:(?P<m{n}>" + _MEMBER + r")|(?P<a{n}>" + _ACC + r")\(\))(?:\.|->)(?P<f{n}>\w+)"
WRITE = re.compile(
    r"(?<![\w.>])" + _OBJ.format(n=1) +
    r"(?:(?:\.|->)\w+|\[[^\]]*\])*"  # a member of the field's value, an element
    r"(?:\s*(?:=(?!=)|\+=|-=|\*=|/=|\|=|&=|\+\+|--)|(?:\.|->)(?:" + _MUTATORS + r")\s*\()"
    r"|(?:\+\+|--)\s*" + _OBJ.format(n=2) +
    # A field bound to a reference that is not const, or its address handed on.
    r"|(?<!&)&\s*\w+\s*=\s*" + _OBJ.format(n=3) +
    r"|(?:(?<=[(,=])|(?<=[(,=]\s))&\s*" + _OBJ.format(n=4))


def owner_of(name):
    """The area a view file belongs to, HUB for the object, None when no area claims it."""
    if name == HUB:
        return HUB
    stem = re.sub(r"^skia_view_|\.cpp$", "", name)
    for area, (_, files) in AREAS.items():
        if stem in files:
            return area
    return None


def written_members(text):
    """(line, member) of each write to an area's state object in the text."""
    code = strip_comments_and_strings(text)
    out = []
    for m in WRITE.finditer(code):
        if m.group("m3") or m.group("a3"):
            statement = re.split(r"[;{}]", code[code.rfind("\n", 0, m.start()) + 1:m.start()])[-1]
            if re.search(r"\bconst\b", statement):
                continue
        member = next(m.group(g + n) for n in "1234" for g in "ma" if m.group(g + n))
        out.append((code.count("\n", 0, m.start()) + 1, ACCESSORS.get(member, member)))
    return out


def cross_area_writes(name, text):
    """The other areas' members the file writes, each once."""
    owner = owner_of(name)
    if owner == HUB:
        return set()
    return {member for _, member in written_members(text) if MEMBERS[member] != owner}


def view_files():
    return sorted(n for n in os.listdir(os.path.join(SOURCE, VIEW)) if re.fullmatch(r"skia_view(_\w+)?\.cpp", n))


class ScannerTest(unittest.TestCase):
    def test_writes_are_found(self):
        cases = [
            ("pathEdit_.peStampsScale_ = 2;", ["pathEdit_"]),
            ("self->ghostMove_.ghostLayers_.reset();", ["ghostMove_"]),
            ("++keptFrames_.marqueeFramesKept_;", ["keptFrames_"]),
            ("selChrome_.selBoxLayer_.lines.clear();", ["selChrome_"]),
            ("pathEdit_.peFrameChangedGrips_[0] = 1;", ["pathEdit_"]),
            ("view->pathEditState().peMarksByLevels = true;", ["pathEdit_"]),
            ("te_->caret = 3;", ["te_"]),
            ("if (pathEdit_.peStampsScale_ == 2) return;", []),
            ("const auto n = ghostMove_.ghostBands_;", []),
            ("// pathEdit_.peStampsScale_ = 2;", []),
            ('log("pathEdit_.peStampsScale_ = 2");', []),
            ("other.pathEdit_.x = 1;", []),  # not the view's
            ("KeptGhost& K = keptFrames_.keptGhost_;", ["keptFrames_"]),
            ("std::vector<int>& v =\n    pathEditState().peTouchScratch_;", ["pathEdit_"]),
            ("const KeptGhost& K = keptFrames_.keptGhost_;", []),
            ("const auto& a = x; KeptGhost& K = keptFrames_.keptGhost_;", ["keptFrames_"]),
            ("drawn(canvas, &keptFrames_.ghostRowsDrawn_);", ["keptFrames_"]),
            ("if (a && keptFrames_.keptRowsWhole) f(a & display_.x);", []),
        ]
        for text, found in cases:
            with self.subTest(text=text):
                self.assertEqual([m for _, m in written_members(text)], found)

    def test_the_object_reaches_every_area(self):
        self.assertEqual(cross_area_writes(HUB, "pathEdit_.peStampsScale_ = 2;"), set())
        self.assertEqual(cross_area_writes("skia_view_snapping.cpp", "pathEdit_.peStampsScale_ = 2;"), {"pathEdit_"})
        self.assertEqual(cross_area_writes("skia_view_path_edit.cpp", "pathEdit_.peStampsScale_ = 2;"), set())


class ViewTest(unittest.TestCase):
    def test_the_view_keeps_few_members(self):
        with open(os.path.join(SOURCE, VIEW, "skia_view.h")) as f:
            count = class_data_members(f.read(), "VXMSkiaView")
        self.assertLessEqual(count, MAX_MEMBERS)

    def test_every_area_member_is_the_views(self):
        with open(os.path.join(SOURCE, VIEW, "skia_view.h")) as f:
            header = f.read()
        for member in MEMBERS:
            with self.subTest(member=member):
                self.assertRegex(header, r"\b" + member + r";")

    def test_every_view_file_has_an_area(self):
        for name in view_files():
            with self.subTest(file=name):
                self.assertIsNotNone(owner_of(name))

    def test_no_area_writes_another_areas_state(self):
        for name in view_files():
            with open(os.path.join(SOURCE, VIEW, name)) as f:
                writes = cross_area_writes(name, f.read())
            with self.subTest(file=name):
                self.assertEqual(writes, set(), name + " writes other areas' state")


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../.."))
    unittest.main(argv=sys.argv[:1])
