// The keys of a canvas text session, without a widget: what a key press
// does while text is edited in place (caret moves, edits, clipboard, the end
// of the session, and the size, tracking, leading, alignment and style
// requests the document controller carries out). The view turns its key
// events into a VXMTextKey and carries out the answer.
#pragma once

#include <string>

// Modifier bits: the platform's Ctrl is the command key, Alt the option key
// and Meta the control key.
enum VXMKeyMods : int {
  kVXMModShift = 1,
  kVXMModCommand = 2,
  kVXMModOption = 4,
  kVXMModControl = 8,
};

enum class VXMKey {
  Other,  // a key with characters (ch), or none
  Return,
  Enter,
  Tab,
  Backspace,
  Delete,
  Escape,
  Home,
  End,
  Left,
  Right,
  Up,
  Down,
};

struct VXMTextKey {
  VXMKey key = VXMKey::Other;
  int mods = 0;
  char ch = 0;  // the key's character without modifiers, lower-cased (0 for none)
};

enum class VXMTextKeyKind {
  Pass,           // not consumed: the canvas's own keys go on
  Consumed,       // taken, nothing to do
  Metric,         // metric ("size", "tracking", "leading") by amount
  ResetTracking,
  ParaAlign,      // code
  Style,          // code "bold" or "italic"
  EndSession,     // end the session and ask for the selection tool
  NextCell,       // backward: the previous one (table cells only; else as Tab in text)
  InsertLineFeed,
  MoveCaret,      // direction 0 left, 1 right, 2 line start, 3 line end; flags bit 0 extends, bit 1 by word
  MoveLine,       // down or up; flags bit 0 extends
  DeleteBackward,
  DeleteForward,
  SelectAll,
  Copy,
  Cut,
  Paste,
  Type,           // the key's text goes to the input method, or is inserted
};

struct VXMTextKeyAction {
  VXMTextKeyKind kind = VXMTextKeyKind::Pass;
  std::string metric, code;
  double amount = 0;
  int direction = 0, flags = 0;
  bool backward = false, down = false;
};

// The session's answer to a key; onPath: the text flows along a path (Return
// ends the session there); hasNid: the edited element can be named to the
// document controller (without it the size, tracking and leading keys are
// not taken and the key goes on as any other).
VXMTextKeyAction vxm_text_session_key(const VXMTextKey& key, bool onPath, bool hasNid = true);

// Whether the session takes the key before any menu shortcut sees it.
bool vxm_text_session_claims(const VXMTextKey& key, bool onPath, bool hasNid = true);
