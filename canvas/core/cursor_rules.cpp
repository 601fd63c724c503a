/*
 * Answers which cursor to show and which tool a held modifier borrows, as functions of their
 * arguments alone. The cursor functions build a VXMCursorSpec, whose key lets callers compare
 * cursors as strings. For holds, vxmDesiredHoldOwner turns the modifiers and base tool into an
 * owner number, which vxmTempToolForOwner turns into a tool id. The two must agree on what the
 * numbers mean.
 */
#include "canvas/core/cursor_rules.h"

#include <cmath>
#include <cstdio>

#include "canvas/core/tool_ids.h"

std::string VXMCursorSpec::key() const {
  char buf[64];
  switch (kind) {
    case Kind::Image:
      std::snprintf(buf, sizeof buf, "|%.0f|%.0f", hx, hy);
      return path + buf;
    case Kind::System:
      // The number is the enumerator's position, so reordering VXMSystemCursor changes these keys.
      return "system:" + std::to_string(int(system));
    case Kind::Duplicate:
      return "duplicate";
    case Kind::Ring:
      return "ring:" + std::to_string(std::lround(ring));
  }
  return {};
}

VXMCursorSpec vxmImageCursor(std::string_view file, double hx, double hy, VXMSystemCursor fallback) {
  VXMCursorSpec c;
  c.path = std::string(file);
  c.hx = hx, c.hy = hy;
  c.system = fallback;
  return c;
}

VXMCursorSpec vxmSystemCursor(VXMSystemCursor s) {
  VXMCursorSpec c;
  c.kind = VXMCursorSpec::Kind::System;
  c.system = s;
  return c;
}

VXMCursorSpec vxmAiCursor(std::string_view file, double hx, double hy, VXMSystemCursor fallback) {
  return vxmImageCursor("images/ai-cursors/" + std::string(file), hx, hy, fallback);
}

VXMCursorSpec vxmToolTableCursor(std::string_view t, bool option) {
  using S = VXMSystemCursor;
  struct Row {
    const char* tool;
    const char* file;
    const char* optionFile;  // null: the same with Option
    double hx, hy;
    S fallback;
  };
  // Built once and searched from the top. The ids are unique, so the order of rows does not
  // matter; the file names are relative to the folder vxmAiCursor adds.
  static const Row kRows[] = {
      {"convertanchor", "ai_cursor_edit_anchor.png", nullptr, 1, 1, S::Crosshair},
      {"addanchor", "ai_cursor_pen_add.png", "ai_cursor_pen_delete.png", 7, 0, S::Crosshair},
      {"delanchor", "ai_cursor_pen_delete.png", "ai_cursor_pen_add.png", 7, 0, S::Crosshair},
      {"fhpath", "ai_cursor_pencil.png", nullptr, 0, 14, S::Crosshair},
      {"line", "ai_cursor_line.png", nullptr, 6, 6, S::Crosshair},
      {"rect", "ai_cursor_rect.png", "ai_cursor_rect_option.png", 6, 6, S::Crosshair},
      {"roundedrect", "ai_cursor_rounded_rect.png", nullptr, 6, 6, S::Crosshair},
      {"ellipse", "ai_cursor_ellipse.png", "ai_cursor_ellipse_option.png", 6, 6, S::Crosshair},
      {"polygon", "ai_cursor_polygon.png", nullptr, 6, 6, S::Crosshair},
      {"star", "ai_cursor_star.png", nullptr, 6, 6, S::Crosshair},
      {"text", "ai_cursor_text.png", "ai_cursor_text_option.png", 7, 11, S::IBeam},
      {"textpath", "ai_cursor_text_horizontal_on_path.png", nullptr, 7, 11, S::IBeam},
      {"textpencil", "ai_cursor_text_horizontal_on_path.png", nullptr, 7, 11, S::IBeam},
      {"textparagraph", "ai_cursor_text_horizontal_in_rect.png", nullptr, 7, 11, S::IBeam},
      {"textparagraphskia", "ai_cursor_text_horizontal_in_rect.png", nullptr, 7, 11, S::IBeam},
      {"eyedropper", "ai_cursor_eyedropper.png", "ai_cursor_eyedropper_full.png", 0, 15, S::Crosshair},
      {"measure", "ai_cursor_measure.png", nullptr, 6, 6, S::Crosshair},
      {"zoom", "ai_cursor_zoom_in.png", "ai_cursor_zoom_out.png", 6, 6, S::Crosshair},
      {"xrotate", "ai_cursor_rotate.png", nullptr, 6, 6, S::Crosshair},
      {"xscale", "ai_cursor_scale.png", nullptr, 6, 6, S::Crosshair},
      {"xreflect", "ai_cursor_reflect.png", nullptr, 6, 6, S::Crosshair},
      {"xshear", "ai_cursor_shear.png", nullptr, 6, 6, S::Crosshair},
      {"xhand", "ai_cursor_hand.png", nullptr, 8, 9, S::OpenHand},
  };
  // This tool has no image, so it is answered before the table, whose misses would give it the
  // selection arrow.
  if (t == "gradienttool") return vxmSystemCursor(S::Crosshair);
  for (const Row& r : kRows)
    if (t == r.tool) {
      // The pencil's erasing variant has its own hot spot.
      if (t == "fhpath" && option) return vxmAiCursor("ai_cursor_pencil_erase.png", 0, 13, S::Crosshair);
      // Option picks the second file only where the row has one: "zoom" changes to the zoom-out
      // image, while "line" keeps its own. Both files share the row's hot spot, which is why the
      // pencil is handled above.
      return vxmAiCursor(option && r.optionFile ? r.optionFile : r.file, r.hx, r.hy, r.fallback);
    }
  return vxmAiCursor("ai_cursor_select.png", 1, 1, S::Arrow);
}

// Opposite grips move along the same axis and share a cursor; an unknown direction gets the plain
// arrow.
VXMCursorSpec vxmGripResizeCursor(std::string_view dir) {
  using S = VXMSystemCursor;
  if (dir == "e" || dir == "w") return vxmSystemCursor(S::SizeHor);
  if (dir == "n" || dir == "s") return vxmSystemCursor(S::SizeVer);
  if (dir == "nw" || dir == "se") return vxmSystemCursor(S::SizeFDiag);
  if (dir == "ne" || dir == "sw") return vxmSystemCursor(S::SizeBDiag);
  return vxmSystemCursor(S::Arrow);
}

int vxmDesiredHoldOwner(bool command, bool option, bool control, std::string_view base) {
  // Tested first so that zoom wins over the PDF selection tools' refusal below; all three
  // modifiers together also give 4.
  if (option && (command || control)) return 4;
  if (vxmToolIsPdfSelection(base)) return 0;
  // Command outranks Control: with both held and no Option the answer is 1 or 2, never 3.
  if (command && !option) return vxmToolIsArrow(base) ? 1 : 2;
  // Option alone matches none of the tests and falls through to 0, no hold.
  if (control && !option && !command) return vxmToolIsArrow(base) ? 0 : 3;
  return 0;
}

// Anchor tools get "directselect" whatever arrow was used last; the remembered arrow counts for
// the other tools.
std::string vxmGuestArrowFor(std::string_view orig, std::string_view lastArrow) {
  if (vxmToolIsAnchor(orig)) return "directselect";
  return lastArrow.empty() ? std::string("select") : std::string(lastArrow);
}

std::string vxmTempToolForOwner(int owner, std::string_view orig, std::string_view lastArrow) {
  switch (owner) {
    case 1:
      // Command on an arrow switches to the other one: "select" gives "directselect", and any
      // other arrow gives "select".
      return orig == "select" ? "directselect" : "select";
    case 2:
    case 3:
      // Owners 2 and 3 lend the same arrow; the numbers differ only in which modifier holds it.
      return vxmGuestArrowFor(orig, lastArrow);
    case 4:
      return "zoom";
    default:
      // Owner 0 and unknown numbers leave the tool as it is.
      return std::string(orig);
  }
}
