// The canvas's own keys, without a widget: which Command chords it performs
// before the menus, and what the plain keys of a drawing do (one-letter tool
// shortcuts, paint and view shortcuts, arrows). The view turns its key events
// into a VXMCanvasKey, asks these tables and carries out the answer. The text
// session's keys (text_keys.h) come before these.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "canvas/core/text_keys.h"  // VXMKeyMods

enum class VXMCanvasKeyCode {
  Other,  // a key with a character (ch), or none
  Return,
  Enter,  // keypad Enter
  Escape,
  Tab,
  Space,
  Backspace,
  Delete,  // forward delete
  Home,
  End,
  PageUp,
  PageDown,
  Left,
  Right,
  Up,
  Down,
};

struct VXMCanvasKey {
  VXMCanvasKeyCode key = VXMCanvasKeyCode::Other;
  int mods = 0;        // VXMKeyMods bits
  char ch = 0;         // the key's character as typed ("+", not "="), letters lower-cased; 0 for none
  bool keypad = false; // a key of the numeric keypad
  bool repeat = false; // an auto-repeated press
};

// ---- Command chords ----------------------------------------------------------

enum class VXMChordKind {
  Undo,
  Redo,
  ZoomIn,
  ZoomOut,
  ActualSize,
  FitPage,
  Send,         // action sent up the responder chain
  ChangeCaseUpper,  // "x_change_case:" sent from an "UPPERCASE" item
  MenuRouter,   // offered to the menus' chord router
  Rotate,       // the one selected object turned by `degrees`, when the canvas can; else the next step
};

struct VXMChordStep {
  VXMChordKind kind = VXMChordKind::Send;
  std::string action;        // for Send
  bool onlyWhenTaken = false;  // handled only when a responder took the action; else the next step is tried
  double degrees = 0;          // for Rotate
};

struct VXMChordContext {
  bool pdfShown = false;        // the shown model is a PDF document
  bool findActive = false;      // a PDF find session is open
  bool textInputFocused = false;  // the focus widget is a text input
};

// The steps a chord may take, in order: the first one performed handles it
// (a step marked onlyWhenTaken that nobody took lets the next one try). Empty
// when Command is not held or no row takes the chord.
std::vector<VXMChordStep> vxm_canvas_chord_steps(const VXMCanvasKey& key, const VXMChordContext& ctx);

// ---- Plain keys ---------------------------------------------------------------

// What one of the character shortcuts does.
struct VXMCharShortcut {
  enum Kind { None, EditorAction, SelectTool, CycleElement, FitSelection } kind = None;
  std::string value;  // the editor action or the tool id
  bool next = false;  // for CycleElement
};

// The character shortcut of a key pressed without Control, Option and
// Command; None for every other key (and for unknown characters).
VXMCharShortcut vxm_canvas_char_shortcut(const VXMCanvasKey& key);

// What an arrow key does on a drawing (the PDF page objects have had it first).
struct VXMArrowContext {
  bool pathEdit = false;         // anchor editing is open
  bool anchorsSelected = false;  // ... and some anchors are selected
  size_t selected = 0;           // elements selected
  bool singleText = false;       // exactly one element selected, and it is a text element
  bool hasRotate = false, hasTextMetric = false, hasDuplicate = false;  // the callbacks are set
};

struct VXMArrowAction {
  enum Kind {
    None,          // consumed, nothing happens
    Send,          // action up the responder chain
    Rotate,        // onRotate(amount)
    TextMetric,    // onTextMetricNudge(metric, amount)
    DuplicateMove, // onDuplicateMove(dx, dy)
    NudgeAnchors,  // nudge the selected anchors by dx, dy
    Navigate,      // the PDF view's arrow navigation
    Nudge,         // onNudge(shift, dirX, dirY)
  } kind = None;
  std::string action, metric;
  double amount = 0, dx = 0, dy = 0;
  int dirX = 0, dirY = 0;
  bool shift = false;
};

// Left is dx -1, Right +1, Up dy -1, Down +1 (world y grows downwards).
VXMArrowAction vxm_canvas_arrow(const VXMCanvasKey& key, const VXMArrowContext& ctx);

// Whether the view claims a key before any menu shortcut sees it (outside a
// text session): the plain keys it handles itself (letters, digits and the
// shortcut punctuation without Command, Option or Control; arrows, Delete,
// Return, Enter, Escape, Space, the page keys) and its own chords.
bool vxm_canvas_claims_plain_key(const VXMCanvasKey& key);
