/*
 * Maps key presses to descriptions of actions and performs none of them. Command chords yield an
 * ordered list of steps to try, while plain characters and arrows yield a single action. The
 * functions hold no state: what they need to know about selection, focus and document comes in
 * through the context arguments. Rows are tested from top to bottom and the first match usually
 * ends the search, so their order is part of the behaviour.
 */
#include "canvas/core/canvas_keys.h"

namespace {

VXMChordStep canvas_keys_step(VXMChordKind kind, std::string action = {}, bool onlyWhenTaken = false) {
  VXMChordStep s;
  s.kind = kind;
  s.action = std::move(action);
  s.onlyWhenTaken = onlyWhenTaken;
  return s;
}

// The tool a plain character picks; nullptr for none.
const char* canvas_keys_tool(char ch) {
  // Each character of chars is a separate key for the tool, so "yq2" means y, q or 2. No character
  // appears in two rows; a repeated one would pick the earlier row.
  static constexpr struct {
    const char* chars;
    const char* tool;
  } kTools[] = {
      {"v1", "select"},   {"a", "directselect"}, {"p6", "path"},   {"yq2", "fhpath"},     {"\\3", "line"},
      {"rm4", "rect"},    {"nol5", "ellipse"},   {"g", "polygon"}, {"s", "star"},         {"t7", "text"},
      {"z8", "zoom"},     {"ei9", "eyedropper"}, {"b", "spray"},   {"c", "scissor"},      {"h", "xhand"},
  };
  for (const auto& t : kTools)
    for (const char* c = t.chars; *c; ++c)
      if (*c == ch) return t.tool;
  return nullptr;
}

}  // namespace

std::vector<VXMChordStep> vxm_canvas_chord_steps(const VXMCanvasKey& k, const VXMChordContext& ctx) {
  std::vector<VXMChordStep> steps;
  if (!(k.mods & kVXMModCommand)) return steps;
  const bool shift = k.mods & kVXMModShift, option = k.mods & kVXMModOption, control = k.mods & kVXMModControl;
  const char ch = k.ch;
  // Ends the search but keeps steps already queued. Command+Shift+G during a PDF find returns
  // x_find_previous first and x_ungroup second, so ungrouping still runs when nobody takes the
  // find.
  auto only = [&](VXMChordStep s) {
    steps.push_back(std::move(s));
    return steps;
  };
  if (ch == 'z' && !control && !option) {
    if (ctx.textInputFocused) return steps;  // the field's own undo runs
    return only(canvas_keys_step(shift ? VXMChordKind::Redo : VXMChordKind::Undo));
  }
  // "+" is typed with Shift and the "=" key on most layouts; "_" with Shift and "-".
  if (ch == '+' || (shift && ch == '=')) return only(canvas_keys_step(VXMChordKind::ZoomIn));
  if (ch == '-' || ch == '_') return only(canvas_keys_step(VXMChordKind::ZoomOut));
  if (ch == '=' && !shift) return only(canvas_keys_step(VXMChordKind::ActualSize));
  // Must come before the plain "0" row, which doesn't look at Option and would take this chord
  // too.
  if (ch == '0' && option) return only(canvas_keys_step(VXMChordKind::FitPage));
  if (ch == '0') return only(canvas_keys_step(VXMChordKind::ActualSize));
  if (ch == 'd' && shift) return only(canvas_keys_step(VXMChordKind::Send, "x_transform_again_copy"));
  if (ch == '1' && !shift && !option) return only(canvas_keys_step(VXMChordKind::Send, "x_toggle_tools_palette"));
  // This row and the next two don't return: if no responder takes the action, the search has still
  // added the later steps, such as the menu router.
  if (ch == 'f' && ctx.pdfShown && !shift && !control && !option)
    steps.push_back(canvas_keys_step(VXMChordKind::Send, "x_find_text", true));
  if (ch == 'g' && ctx.pdfShown && ctx.findActive && !control && !option)
    steps.push_back(canvas_keys_step(VXMChordKind::Send, shift ? "x_find_previous" : "x_find_next", true));
  if (ch == 'g' && ctx.pdfShown && !ctx.findActive && !shift && !control && !option)
    steps.push_back(canvas_keys_step(VXMChordKind::Send, "x_goto_page", true));
  if (ch == 'g' && shift) return only(canvas_keys_step(VXMChordKind::Send, "x_ungroup"));
  // The Super chords have second chords, since the desktops take Super:
  // Ctrl+Alt+Shift+T and Ctrl+Alt+Shift+U; the selection's turn by Super+Left
  // and Super+Right (vxm_canvas_arrow) is Ctrl+Alt+[ and Ctrl+Alt+] too.
  if (ch == 't' && !shift && !option && control) return only(canvas_keys_step(VXMChordKind::Send, "x_toggle_show_transparency"));
  if (ch == 't' && shift && option && !control) return only(canvas_keys_step(VXMChordKind::Send, "x_toggle_show_transparency"));
  // Exactly one of Control and Shift must be held; with both or neither the chord goes on to the
  // menu router.
  if (ch == 'u' && option && (control != shift)) return only(canvas_keys_step(VXMChordKind::ChangeCaseUpper));
  if ((ch == '[' || ch == ']') && option && !control && !shift) {
    VXMChordStep turn = canvas_keys_step(VXMChordKind::Rotate);
    // The sign matches vxm_canvas_arrow, where Left also turns by a positive amount.
    turn.degrees = ch == '[' ? 1 : -1;
    steps.push_back(turn);
  }
  // With a text input focused no router step is added, so a chord no row matched returns an empty
  // list.
  if (!ctx.textInputFocused) steps.push_back(canvas_keys_step(VXMChordKind::MenuRouter));
  return steps;
}

VXMCharShortcut vxm_canvas_char_shortcut(const VXMCanvasKey& k) {
  VXMCharShortcut s;
  if (k.key != VXMCanvasKeyCode::Other || !k.ch) return s;
  if (k.mods & (kVXMModControl | kVXMModOption | kVXMModCommand)) return s;
  const bool shift = k.mods & kVXMModShift;
  auto editor = [&](const char* action) {
    s.kind = VXMCharShortcut::EditorAction;
    s.value = action;
    return s;
  };
  auto tool = [&](const char* id) {
    s.kind = VXMCharShortcut::SelectTool;
    s.value = id;
    return s;
  };
  // Characters as typed first: "+" (Shift and the "=" key) and "-".
  if (k.ch == '+' || (shift && k.ch == '=')) return tool("addanchor");
  if (k.ch == '-' && !shift) return tool("delanchor");
  // Every case in here returns, so a shifted letter can't reach the tool table: "v" picks select,
  // while Shift with "v" gives None.
  if (shift) {
    switch (k.ch) {
      case 'c':
        return tool("convertanchor");
      case 'o':
      case 'p':
        s.kind = VXMCharShortcut::CycleElement;
        s.next = k.ch == 'o';
        return s;
      case 'r':
        return editor("toggle:rulers");
      default:
        return s;
    }
  }
  switch (k.ch) {
    case 'x':
      return editor("paint:switch");
    case 'd':
      return editor("paint:default");
    case '/':
      return editor("paint:none");
    case 'w':
      return editor("toggle:outline");
    case 'f':
      s.kind = VXMCharShortcut::FitSelection;
      return s;
    default:
      break;
  }
  if (const char* id = canvas_keys_tool(k.ch)) return tool(id);
  return s;
}

// Modifiers are settled in the order Command, Control, Option, and the first two return even when
// nothing applies. Command with Left therefore gives None instead of falling through to a nudge.
VXMArrowAction vxm_canvas_arrow(const VXMCanvasKey& k, const VXMArrowContext& ctx) {
  VXMArrowAction a;
  const bool shift = k.mods & kVXMModShift, option = k.mods & kVXMModOption, command = k.mods & kVXMModCommand,
             control = k.mods & kVXMModControl;
  const bool left = k.key == VXMCanvasKeyCode::Left, right = k.key == VXMCanvasKeyCode::Right,
             up = k.key == VXMCanvasKeyCode::Up, down = k.key == VXMCanvasKeyCode::Down;
  if (!left && !right && !up && !down) return a;
  if (command) {
    if ((up || down) && ctx.selected > 0) {
      a.kind = VXMArrowAction::Send;
      a.action = up ? (shift ? "x_bring_to_front" : "x_bring_forward") : (shift ? "x_send_to_back" : "x_send_backward");
    }
    return a;
  }
  if (control) {
    if ((left || right) && !ctx.pathEdit && ctx.selected == 1 && ctx.hasRotate) {
      a.kind = VXMArrowAction::Rotate;
      a.amount = (left ? 1 : -1) * (shift ? 5 : 1);
    }
    return a;
  }
  a.dirX = left ? -1 : right ? 1 : 0;
  a.dirY = up ? -1 : down ? 1 : 0;
  const double step = shift ? 10 : 1;
  // Shift rules this out, so Option+Shift on a text element goes on to the duplicate row with a
  // step of 10. Without the metric callback, Option alone duplicates too, with a step of 1.
  if (option && !shift && !ctx.pathEdit && ctx.selected == 1 && ctx.singleText && ctx.hasTextMetric) {
    a.kind = VXMArrowAction::TextMetric;
    a.metric = (left || right) ? "tracking" : "leading";
    a.amount = left ? -20 : right ? 20 : up ? -2 : 2;
    return a;
  }
  // When this doesn't apply, Option is ignored from here on and the arrow moves anchors, navigates
  // or nudges as if pressed alone.
  if (option && !ctx.pathEdit && ctx.selected > 0 && ctx.hasDuplicate) {
    a.kind = VXMArrowAction::DuplicateMove;
    a.dx = a.dirX * step;
    a.dy = a.dirY * step;
    return a;
  }
  // Path editing without selected anchors falls through, so the arrow then acts on the selected
  // elements or navigates.
  if (ctx.pathEdit && ctx.anchorsSelected) {
    a.kind = VXMArrowAction::NudgeAnchors;
    a.dx = a.dirX * step;
    a.dy = a.dirY * step;
    return a;
  }
  if (ctx.selected == 0) {
    a.kind = VXMArrowAction::Navigate;
    return a;
  }
  // dx and dy stay 0 here; the receiver gets the direction and the Shift state and has to choose
  // the distance.
  a.kind = VXMArrowAction::Nudge;
  a.shift = shift;
  return a;
}

bool vxm_canvas_claims_plain_key(const VXMCanvasKey& k) {
  const bool command = k.mods & kVXMModCommand;
  switch (k.key) {
    case VXMCanvasKeyCode::Left:
    case VXMCanvasKeyCode::Right:
    case VXMCanvasKeyCode::Up:
    case VXMCanvasKeyCode::Down:
      // Claimed even with Command, since vxm_canvas_arrow reorders the selection with Command+Up
      // and Command+Down.
      return true;
    case VXMCanvasKeyCode::Return:
    case VXMCanvasKeyCode::Enter:
    case VXMCanvasKeyCode::Escape:
    case VXMCanvasKeyCode::Space:
    case VXMCanvasKeyCode::Backspace:
    case VXMCanvasKeyCode::Delete:
    case VXMCanvasKeyCode::Home:
    case VXMCanvasKeyCode::End:
    case VXMCanvasKeyCode::PageUp:
    case VXMCanvasKeyCode::PageDown:
      // Command alone releases these keys; with Option, Control or Shift they are still claimed.
      return !command;
    case VXMCanvasKeyCode::Tab:
      return false;
    case VXMCanvasKeyCode::Other:
      // Asking the shortcut table keeps both answers in step: a character is claimed exactly when
      // it has a shortcut, so one added there is claimed here without further change.
      return vxm_canvas_char_shortcut(k).kind != VXMCharShortcut::None;
  }
  return false;
}
