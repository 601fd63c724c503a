/*
 * Pins down what each key press means to the canvas, as pure decisions: a key and a context go in,
 * a description of the action comes out, and nothing is carried out. The two builders make keys
 * either from a character or from a key code, and tables of cases feed them to the chord,
 * character, arrow and claim functions. Chord results are first flattened to text, so one string
 * comparison covers which steps come back, their order and their arguments. The tests share no
 * mutable state and can run in any order.
 */
#include "canvas/core/canvas_keys.h"

#include <gtest/gtest.h>

namespace {

// Sets only the character side and leaves the key code at its default. The modifiers are a bit
// mask, so callers join them with |. The keypad flag has to be passed explicitly, since '-' from
// the main keys and '-' from the keypad are separate cases below.
VXMCanvasKey canvas_keys_char(char ch, int mods, bool keypad = false) {
  VXMCanvasKey k;
  k.ch = ch;
  k.mods = mods;
  k.keypad = keypad;
  return k;
}

// The counterpart for keys without a character, such as arrows, Backspace and Tab: the character
// and the keypad flag keep their defaults.
VXMCanvasKey canvas_keys_code(VXMCanvasKeyCode code, int mods) {
  VXMCanvasKey k;
  k.key = code;
  k.mods = mods;
  return k;
}

// The steps as text: "undo", "send:x_ungroup", "send?:x_find_text" (only when taken), "router".
std::string canvas_keys_steps(const VXMCanvasKey& k, const VXMChordContext& ctx = {}) {
  std::string out;
  for (const VXMChordStep& s : vxm_canvas_chord_steps(k, ctx)) {
    // The separator goes in before every step but the first, so no steps at all gives "", which is
    // how the tables say that a key is not a chord here.
    if (!out.empty()) out += " ";
    // A new step kind needs its own case: without one it would add nothing but the separating
    // space, and the mismatch would be hard to read.
    switch (s.kind) {
      case VXMChordKind::Undo: out += "undo"; break;
      case VXMChordKind::Redo: out += "redo"; break;
      case VXMChordKind::ZoomIn: out += "in"; break;
      case VXMChordKind::ZoomOut: out += "out"; break;
      case VXMChordKind::ActualSize: out += "100%"; break;
      case VXMChordKind::FitPage: out += "fit"; break;
      // The parentheses are needed because + binds tighter than ?:. The question mark keeps a
      // conditional send apart from an unconditional one, which matters where a further step
      // follows it.
      case VXMChordKind::Send: out += (s.onlyWhenTaken ? "send?:" : "send:") + s.action; break;
      case VXMChordKind::ChangeCaseUpper: out += "upper"; break;
      case VXMChordKind::MenuRouter: out += "router"; break;
      // The cast drops any fraction, so a turn of 1 degree reads "turn:1", and one of 1.5 would
      // read the same.
      case VXMChordKind::Rotate: out += "turn:" + std::to_string(int(s.degrees)); break;
    }
  }
  return out;
}

constexpr int kCmd = kVXMModCommand, kShift = kVXMModShift, kOpt = kVXMModOption, kCtl = kVXMModControl;

// Order is part of each expectation. Command+G while finding in a PDF must give "send?:x_find_next
// router": the conditional send comes first and the menus second. With Shift added, the same
// context gives the conditional find step ahead of x_ungroup, while the default context gives
// x_ungroup alone.
TEST(CanvasKeys, CommandChordsInTableOrder) {
  VXMChordContext pdf;
  pdf.pdfShown = true;
  // Copied from the PDF context so that the two differ in findActive alone. That flag by itself
  // turns Command+G from x_goto_page into x_find_next.
  VXMChordContext finding = pdf;
  finding.findActive = true;
  VXMChordContext field;
  field.textInputFocused = true;
  const struct {
    VXMCanvasKey key;
    VXMChordContext ctx;
    const char* steps;
  } cases[] = {
      {canvas_keys_char('z', kCmd), {}, "undo"},
      {canvas_keys_char('z', kCmd | kShift), {}, "redo"},
      {canvas_keys_char('z', kCmd), field, ""},  // the field's own undo runs
      {canvas_keys_char('z', kCmd | kOpt), {}, "router"},
      {canvas_keys_char('=', kCmd), {}, "100%"},  // not a zoom in
      {canvas_keys_char('=', kCmd | kShift), {}, "in"},
      {canvas_keys_char('+', kCmd | kShift), {}, "in"},
      {canvas_keys_char('+', kCmd, true), {}, "in"},
      {canvas_keys_char('-', kCmd), {}, "out"},
      {canvas_keys_char('_', kCmd | kShift), {}, "out"},
      {canvas_keys_char('-', kCmd, true), {}, "out"},
      {canvas_keys_char('0', kCmd | kOpt), {}, "fit"},
      {canvas_keys_char('0', kCmd), {}, "100%"},
      {canvas_keys_char('d', kCmd | kShift), {}, "send:x_transform_again_copy"},
      {canvas_keys_char('1', kCmd), {}, "send:x_toggle_tools_palette"},
      {canvas_keys_char('1', kCmd | kShift), {}, "router"},
      {canvas_keys_char('f', kCmd), pdf, "send?:x_find_text router"},
      {canvas_keys_char('f', kCmd), {}, "router"},
      {canvas_keys_char('g', kCmd), finding, "send?:x_find_next router"},
      {canvas_keys_char('g', kCmd | kShift), finding, "send?:x_find_previous send:x_ungroup"},
      {canvas_keys_char('g', kCmd), pdf, "send?:x_goto_page router"},
      {canvas_keys_char('g', kCmd | kShift), {}, "send:x_ungroup"},
      {canvas_keys_char('t', kCmd | kCtl), {}, "send:x_toggle_show_transparency"},
      {canvas_keys_char('t', kCmd | kCtl | kOpt), {}, "router"},
      {canvas_keys_char('u', kCmd | kCtl | kOpt), {}, "upper"},
      {canvas_keys_char('u', kCmd | kCtl | kOpt | kShift), {}, "router"},
      // The desktops take Super: the same commands on Ctrl+Alt+Shift+T and U,
      // the turns of Super+Left and Right on Ctrl+Alt+[ and ] (then the menus).
      {canvas_keys_char('t', kCmd | kOpt | kShift), {}, "send:x_toggle_show_transparency"},
      {canvas_keys_char('u', kCmd | kOpt | kShift), {}, "upper"},
      {canvas_keys_char('[', kCmd | kOpt), {}, "turn:1 router"},
      {canvas_keys_char(']', kCmd | kOpt), {}, "turn:-1 router"},
      {canvas_keys_char(']', kCmd), {}, "router"},
      {canvas_keys_char('a', kCmd), {}, "router"},
      {canvas_keys_char('a', kCmd), field, ""},
      {canvas_keys_char('z', kOpt), {}, ""},  // no Command: no chord
  };
  // The message shows the character and the modifiers but neither the keypad flag nor the context,
  // so rows that differ only in those must be told apart by their expected steps.
  for (const auto& c : cases)
    EXPECT_EQ(canvas_keys_steps(c.key, c.ctx), c.steps) << c.key.ch << " mods " << c.key.mods;
}

TEST(CanvasKeys, CharacterShortcutsAndTools) {
  const struct {
    char ch;
    int mods;
    // Rows of kind None or FitSelection expect an empty value, so a leftover tool or action name
    // fails the test as well.
    VXMCharShortcut::Kind kind;
    const char* value;
  } cases[] = {
      {'x', 0, VXMCharShortcut::EditorAction, "paint:switch"},
      {'d', 0, VXMCharShortcut::EditorAction, "paint:default"},
      {'/', 0, VXMCharShortcut::EditorAction, "paint:none"},
      {'w', 0, VXMCharShortcut::EditorAction, "toggle:outline"},
      {'r', kShift, VXMCharShortcut::EditorAction, "toggle:rulers"},
      {'+', kShift, VXMCharShortcut::SelectTool, "addanchor"},
      {'=', kShift, VXMCharShortcut::SelectTool, "addanchor"},
      {'-', 0, VXMCharShortcut::SelectTool, "delanchor"},
      {'c', kShift, VXMCharShortcut::SelectTool, "convertanchor"},
      {'f', 0, VXMCharShortcut::FitSelection, ""},
      {'v', 0, VXMCharShortcut::SelectTool, "select"},
      {'1', 0, VXMCharShortcut::SelectTool, "select"},
      {'a', 0, VXMCharShortcut::SelectTool, "directselect"},
      {'6', 0, VXMCharShortcut::SelectTool, "path"},
      {'q', 0, VXMCharShortcut::SelectTool, "fhpath"},
      {'\\', 0, VXMCharShortcut::SelectTool, "line"},
      {'m', 0, VXMCharShortcut::SelectTool, "rect"},
      {'l', 0, VXMCharShortcut::SelectTool, "ellipse"},
      {'g', 0, VXMCharShortcut::SelectTool, "polygon"},
      {'s', 0, VXMCharShortcut::SelectTool, "star"},
      {'7', 0, VXMCharShortcut::SelectTool, "text"},
      {'z', 0, VXMCharShortcut::SelectTool, "zoom"},
      {'i', 0, VXMCharShortcut::SelectTool, "eyedropper"},
      {'b', 0, VXMCharShortcut::SelectTool, "spray"},
      {'c', 0, VXMCharShortcut::SelectTool, "scissor"},
      {'h', 0, VXMCharShortcut::SelectTool, "xhand"},
      // Shifted letters other than the listed ones, and any letter with
      // Control, Option or Command, do nothing.
      {'v', kShift, VXMCharShortcut::None, ""},
      {'v', kOpt, VXMCharShortcut::None, ""},
      {'v', kCtl, VXMCharShortcut::None, ""},
      {'x', kCmd, VXMCharShortcut::None, ""},
      {'j', 0, VXMCharShortcut::None, ""},
  };
  for (const auto& c : cases) {
    const VXMCharShortcut s = vxm_canvas_char_shortcut(canvas_keys_char(c.ch, c.mods));
    EXPECT_EQ(s.kind, c.kind) << c.ch << " mods " << c.mods;
    EXPECT_EQ(s.value, c.value) << c.ch << " mods " << c.mods;
  }
  // Checked apart from the table because both keys give the same kind and only the next flag tells
  // forward from backward.
  const VXMCharShortcut next = vxm_canvas_char_shortcut(canvas_keys_char('o', kShift));
  const VXMCharShortcut prev = vxm_canvas_char_shortcut(canvas_keys_char('p', kShift));
  EXPECT_EQ(next.kind, VXMCharShortcut::CycleElement);
  EXPECT_TRUE(next.next);
  EXPECT_EQ(prev.kind, VXMCharShortcut::CycleElement);
  EXPECT_FALSE(prev.next);
}

TEST(CanvasKeys, ArrowsByModifierAndSelection) {
  // The rotate, text metric and duplicate flags are on in this base and in every context copied
  // from it. A None result in the table therefore comes from the modifiers, the key, the selection
  // count or path editing, not from a missing capability.
  VXMArrowContext shape;
  shape.selected = 1;
  shape.hasRotate = shape.hasTextMetric = shape.hasDuplicate = true;
  VXMArrowContext text = shape;
  text.singleText = true;
  VXMArrowContext two = shape;
  two.selected = 2;
  VXMArrowContext none = shape;
  none.selected = 0;
  VXMArrowContext anchors = shape;
  anchors.pathEdit = anchors.anchorsSelected = true;
  // Path editing with no anchor selected, built on the empty selection: a plain arrow must then
  // navigate instead of nudging anchors.
  VXMArrowContext editNoAnchor = none;
  editNoAnchor.pathEdit = true;
  using A = VXMArrowAction;
  using K = VXMCanvasKeyCode;
  const struct {
    K key;
    int mods;
    VXMArrowContext ctx;
    A::Kind kind;
    // Holds the action for Send rows and the metric for all others, matching the choice made in
    // the loop. Rotate, nudge and duplicate rows thus also check that the metric stays empty.
    const char* what;  // action or metric
    // The amount is the turn or the metric step, while dx and dy are the move. For example,
    // Option+Left on a single text gives tracking -20 and no move, but Option+Shift+Right on the
    // same text gives dx 10 and amount 0.
    double amount, dx, dy;
  } cases[] = {
      {K::Up, kCmd, shape, A::Send, "x_bring_forward", 0, 0, 0},
      {K::Up, kCmd | kShift, shape, A::Send, "x_bring_to_front", 0, 0, 0},
      {K::Down, kCmd, shape, A::Send, "x_send_backward", 0, 0, 0},
      {K::Down, kCmd | kShift, shape, A::Send, "x_send_to_back", 0, 0, 0},
      {K::Left, kCmd, shape, A::None, "", 0, 0, 0},
      {K::Up, kCmd, none, A::None, "", 0, 0, 0},
      {K::Left, kCtl, shape, A::Rotate, "", 1, 0, 0},
      {K::Right, kCtl, shape, A::Rotate, "", -1, 0, 0},
      {K::Left, kCtl | kShift, shape, A::Rotate, "", 5, 0, 0},
      {K::Left, kCtl, two, A::None, "", 0, 0, 0},  // only one element
      {K::Left, kCtl, anchors, A::None, "", 0, 0, 0},
      {K::Left, kOpt, text, A::TextMetric, "tracking", -20, 0, 0},
      {K::Right, kOpt, text, A::TextMetric, "tracking", 20, 0, 0},
      {K::Up, kOpt, text, A::TextMetric, "leading", -2, 0, 0},
      {K::Down, kOpt, text, A::TextMetric, "leading", 2, 0, 0},
      {K::Right, kOpt | kShift, text, A::DuplicateMove, "", 0, 10, 0},  // text with Shift duplicates
      {K::Right, kOpt, shape, A::DuplicateMove, "", 0, 1, 0},
      {K::Up, kOpt | kShift, two, A::DuplicateMove, "", 0, 0, -10},
      {K::Left, kShift, anchors, A::NudgeAnchors, "", 0, -10, 0},
      {K::Down, 0, anchors, A::NudgeAnchors, "", 0, 0, 1},
      {K::Down, 0, none, A::Navigate, "", 0, 0, 0},
      {K::Down, 0, editNoAnchor, A::Navigate, "", 0, 0, 0},
      {K::Left, kShift, shape, A::Nudge, "", 0, 0, 0},
  };
  for (const auto& c : cases) {
    const A a = vxm_canvas_arrow(canvas_keys_code(c.key, c.mods), c.ctx);
    SCOPED_TRACE(std::to_string(int(c.key)) + " mods " + std::to_string(c.mods));
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.kind == A::Send ? a.action : a.metric, c.what);
    EXPECT_EQ(a.amount, c.amount);
    EXPECT_EQ(a.dx, c.dx);
    EXPECT_EQ(a.dy, c.dy);
  }
  // A plain nudge leaves dx and dy at 0 and reports a unit direction plus the Shift state.
  // Shift+Up is therefore dirY -1 with shift set, not -10 as it would be for anchors, and whoever
  // applies the nudge must work out the distance. Negative y is up.
  const A nudge = vxm_canvas_arrow(canvas_keys_code(K::Up, kShift), shape);
  EXPECT_TRUE(nudge.shift);
  EXPECT_EQ(nudge.dirX, 0);
  EXPECT_EQ(nudge.dirY, -1);
}

// Claims have to agree with the shortcut tables above: 'v' and Shift+'o' have a shortcut and are
// claimed, while 'j' and Option+'v' have none and are left alone. Arrows are claimed even with
// Option and Shift, as those combinations duplicate or adjust text. Backspace is claimed bare but
// not with Command, and Tab is not claimed.
TEST(CanvasKeys, PlainKeysClaimedBeforeTheMenus) {
  EXPECT_TRUE(vxm_canvas_claims_plain_key(canvas_keys_char('v', 0)));
  EXPECT_TRUE(vxm_canvas_claims_plain_key(canvas_keys_char('o', kShift)));
  EXPECT_FALSE(vxm_canvas_claims_plain_key(canvas_keys_char('j', 0)));
  EXPECT_FALSE(vxm_canvas_claims_plain_key(canvas_keys_char('v', kOpt)));
  EXPECT_TRUE(vxm_canvas_claims_plain_key(canvas_keys_code(VXMCanvasKeyCode::Left, kOpt | kShift)));
  EXPECT_TRUE(vxm_canvas_claims_plain_key(canvas_keys_code(VXMCanvasKeyCode::Backspace, 0)));
  EXPECT_FALSE(vxm_canvas_claims_plain_key(canvas_keys_code(VXMCanvasKeyCode::Backspace, kCmd)));
  EXPECT_FALSE(vxm_canvas_claims_plain_key(canvas_keys_code(VXMCanvasKeyCode::Tab, 0)));
}

}  // namespace
