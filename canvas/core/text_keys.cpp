/*
 * Maps a key press and its modifiers to one action, keeping no state between calls. The first test
 * that matches returns, so their order is the precedence: size, tracking and leading, then exact
 * modifier sets, Escape and Tab, the caret and editing keys, Command letters, and typing last.
 * Whether a key is claimed is answered by running the same mapping, so the two cannot disagree.
 */
#include "canvas/core/text_keys.h"

namespace {

VXMTextKeyAction text_keys_of(VXMTextKeyKind kind) {
  VXMTextKeyAction a;
  a.kind = kind;
  return a;
}

// The paragraph alignment of a Command-Shift letter; "" for none.
const char* text_keys_alignment(char ch) {
  switch (ch) {
    case 'l':
      return "l";
    case 'c':
      return "c";
    case 'r':
      return "r";
    case 'j':
      return "jl";
    case 'f':
      return "ja";
    default:
      return "";
  }
}

}  // namespace

VXMTextKeyAction vxm_text_session_key(const VXMTextKey& k, bool onPath, bool hasNid) {
  const bool shift = k.mods & kVXMModShift, command = k.mods & kVXMModCommand, option = k.mods & kVXMModOption,
             control = k.mods & kVXMModControl;
  const bool arrow = k.key == VXMKey::Left || k.key == VXMKey::Right || k.key == VXMKey::Up || k.key == VXMKey::Down;
  // Size and tracking or leading.
  if (!control && hasNid) {
    if (command && (k.ch == ',' || k.ch == '<' || k.ch == '.' || k.ch == '>')) {
      VXMTextKeyAction a = text_keys_of(VXMTextKeyKind::Metric);
      a.metric = "size";
      // Option wins when both are held: Command-Option-Shift with "." gives 5, not 1.
      const double step = option ? 5 : shift ? 1 : 3;
      a.amount = (k.ch == '.' || k.ch == '>') ? step : -step;
      return a;
    }
    // Has to come before the caret keys, which would take the same arrows. Without a nid
    // Option-Left does reach them and moves by word. Shift is excluded so that Option-Shift-arrow
    // can extend the selection.
    if (option && !shift && arrow) {
      VXMTextKeyAction a = text_keys_of(VXMTextKeyKind::Metric);
      const double base = command ? 5 : 1;
      if (k.key == VXMKey::Left || k.key == VXMKey::Right) {
        a.metric = "tracking";
        // Command multiplies by five: Option-Left gives -20, Command-Option-Left -100.
        a.amount = (k.key == VXMKey::Left ? -20 : 20) * base;
      } else {
        a.metric = "leading";
        a.amount = (k.key == VXMKey::Down ? 2 : -2) * base;
      }
      return a;
    }
  }
  // Exact modifier sets.
  if (k.mods == (kVXMModOption | kVXMModCommand) && k.ch == 'q') return text_keys_of(VXMTextKeyKind::ResetTracking);
  // A letter without an alignment gives "", whose first character is the terminating zero, so the
  // test fails and the key goes on.
  if (k.mods == (kVXMModShift | kVXMModCommand) && *text_keys_alignment(k.ch)) {
    VXMTextKeyAction a = text_keys_of(VXMTextKeyKind::ParaAlign);
    a.code = text_keys_alignment(k.ch);
    return a;
  }
  if (k.key == VXMKey::Escape) return text_keys_of(VXMTextKeyKind::EndSession);
  // Shift only picks the direction. With Option alone Tab ends up as typing; with Command or
  // Control it is passed on.
  if (k.key == VXMKey::Tab && !control && !option && !command) {
    VXMTextKeyAction a = text_keys_of(VXMTextKeyKind::NextCell);
    a.backward = shift;
    return a;
  }
  switch (k.key) {
    case VXMKey::Return:
    case VXMKey::Enter:
      return text_keys_of(command || control || onPath ? VXMTextKeyKind::EndSession : VXMTextKeyKind::InsertLineFeed);
    case VXMKey::Left:
    case VXMKey::Right:
    case VXMKey::Home:
    case VXMKey::End: {
      VXMTextKeyAction a = text_keys_of(VXMTextKeyKind::MoveCaret);
      if (k.key == VXMKey::Home) {
        a.direction = 2;
      } else if (k.key == VXMKey::End) {
        a.direction = 3;
      } else if (k.key == VXMKey::Left) {
        a.direction = command ? 2 : 0;
      } else {
        a.direction = command ? 3 : 1;
      }
      // Command-Shift-Left gives direction 2 with flags 1, Option-Shift-Right direction 1 with
      // flags 3.
      a.flags = (shift ? 1 : 0) | (option ? 2 : 0);
      return a;
    }
    case VXMKey::Up:
    case VXMKey::Down: {
      VXMTextKeyAction a = text_keys_of(VXMTextKeyKind::MoveLine);
      a.down = k.key == VXMKey::Down;
      a.flags = shift ? 1 : 0;
      return a;
    }
    case VXMKey::Delete:
      return text_keys_of(VXMTextKeyKind::DeleteForward);
    case VXMKey::Backspace:
      return text_keys_of(VXMTextKeyKind::DeleteBackward);
    default:
      break;
  }
  // Shift or Option makes it another shortcut, which the test after this block passes on.
  if (command && !shift && !option) {
    switch (k.ch) {
      case 'a':
        return text_keys_of(VXMTextKeyKind::SelectAll);
      case 'c':
        return text_keys_of(VXMTextKeyKind::Copy);
      case 'x':
        return text_keys_of(VXMTextKeyKind::Cut);
      case 'v':
        return text_keys_of(VXMTextKeyKind::Paste);
      case 'b':
      case 'i': {
        VXMTextKeyAction a = text_keys_of(VXMTextKeyKind::Style);
        a.code = k.ch == 'b' ? "bold" : "italic";
        return a;
      }
      default:
        return text_keys_of(VXMTextKeyKind::Pass);
    }
  }
  // What still has Command or Control here is a shortcut and not text. Option alone does not stop
  // typing.
  if (command || control) return text_keys_of(VXMTextKeyKind::Pass);
  return text_keys_of(VXMTextKeyKind::Type);
}

bool vxm_text_session_claims(const VXMTextKey& key, bool onPath, bool hasNid) {
  return vxm_text_session_key(key, onPath, hasNid).kind != VXMTextKeyKind::Pass;
}
