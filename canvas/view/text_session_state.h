// The state of the canvas's text edit session (the skia_view_text_*.cpp
// files): the editor of the edited element, its transforms and font, the
// caret geometry of its stops, the input method's marked text and the blink.
// Only the view's text files include it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/core/text_caret.h"
#include "scene/core/scene.h"
#include "scene/geometry/geom.h"
#include "scene/text/text_editor.h"
#include "scene/text/text_engine.h"

class QTimer;

// One caret record of text on a path: the ends of the caret line across the
// path and its point on the path.
struct VXMTPCaret {
  double topX = 0, topY = 0, bottomX = 0, bottomY = 0, baseX = 0, baseY = 0;
};

struct VXMTextSessionState {
  uint64_t node = 0;
  std::unique_ptr<svgscene::TextEditor> editor;
  bool area = false, textPath = false, multi = false;
  svgscene::Mat3 abs, inv;
  double elemX = 0, elemY = 0;
  svgscene::TextFont font;
  int32_t anchor = 0;
  // Caret geometry (local coordinates of the element).
  VXMLineCarets line;                 // the single line, or the first
  std::vector<VXMLineCarets> lines;   // one per line of multi-line point text
  std::vector<double> baselines;      // baseline y of each of those lines
  std::vector<VXMTPCaret> tpCarets;   // one per stop of text on a path
  std::vector<uint64_t> graphemeBytes;
  // History and the element made by the gesture that opened the session.
  uint64_t syncedCursor = 0;
  uint64_t createNode = 0;
  bool typed = false;
  bool selDrag = false, selSigValid = false;
  uint64_t dragAnchor = 0;
  uint64_t lastSelA = UINT64_MAX, lastSelF = UINT64_MAX;  // the selection last reported
  svgscene::Rect lastBox;  // the edited text's world box when its tiles were last dropped
  // The caret blink.
  QTimer* blinkTimer = nullptr;
  bool caretVisible = true;
  // The input method's marked text (UTF-8) and its selection (UTF-16 units).
  bool hasMarked = false;
  std::string marked;
  uint64_t markedSelLoc = 0, markedSelLen = 0;
  // A character-style preview shown in a scratch transaction.
  std::optional<svgscene::Transaction> charPreviewTx;

  // The session opened on the element a text tool just made (nid): untyped
  // yet, its history from cursor on.
  void openedOnCreated(uint64_t nid, uint64_t cursor) {
    createNode = nid;
    typed = false;
    syncedCursor = cursor;
  }
  void showCaret() { caretVisible = true; }
  // A drag selecting text from anchor starts, or ends.
  void startSelectionDrag(uint64_t from) {
    dragAnchor = from;
    selDrag = true;
  }
  void endSelectionDrag() { selDrag = false; }
  // The selection is reported again on the next change.
  void forgetReportedSelection() { selSigValid = false; }
};

// The caret record of text on a path at a stop (the last one past the end),
// or null without records.
inline const VXMTPCaret* vxm_tp_caret_at(const VXMTextSessionState& te, uint64_t stop) {
  if (te.tpCarets.empty()) return nullptr;
  return &te.tpCarets[std::min<size_t>(stop, te.tpCarets.size() - 1)];
}

// The frame of text on a path at a caret record: its point on the path and
// the unit directions along the path and across it (from the caret's top
// to its bottom), with the caret's top and bottom measured across from the
// point.
struct VXMTPCaretFrame {
  double x = 0, y = 0, alongX = 1, alongY = 0, acrossX = 0, acrossY = 1, top = 0, bottom = 0;
};
inline VXMTPCaretFrame vxm_tp_caret_frame(const VXMTPCaret& c) {
  VXMTPCaretFrame f;
  f.x = c.baseX;
  f.y = c.baseY;
  const double dx = c.bottomX - c.topX, dy = c.bottomY - c.topY, len = std::hypot(dx, dy);
  if (len > 0) {
    f.acrossX = dx / len;
    f.acrossY = dy / len;
  }
  f.alongX = f.acrossY;
  f.alongY = -f.acrossX;
  f.top = (c.topX - c.baseX) * f.acrossX + (c.topY - c.baseY) * f.acrossY;
  f.bottom = (c.bottomX - c.baseX) * f.acrossX + (c.bottomY - c.baseY) * f.acrossY;
  return f;
}
