/*
 * Turns the PDF model's object, link and signature-spot records into QVariantMaps that the canvas
 * callbacks can pass on, and does the text work for labels drawn over the pages. The map builders
 * only copy: strings become QStrings, integers qlonglong, and rectangles nested maps. For text, a
 * typeface is looked up first, then used for both measuring and drawing. A null typeface is
 * allowed throughout: it measures as zero and draws nothing.
 */
#include "canvas/view/skia_view_pdf_support.h"

#include <QVariantList>

#include "gfx/font_manager.h"
#include "gfx/glyph_run.h"
#include "scene/text/font_mgr.h"

QVariantMap vxmPdfObjectMap(const VXMPdfObjectInfo& o) {
  QVariantMap m;
  m["oid"] = QString::fromStdString(o.oid);
  m["page"] = qlonglong(o.page);
  m["ord"] = qlonglong(o.ord);
  m["kind"] = QString::fromStdString(o.kind);
  m["clipped"] = o.clipped;
  m["rect"] = vxmPdfRectMap(vxmRectOf(o.rect));
  m["art"] = vxmPdfRectMap(vxmRectOf(o.art));
  m["resizable"] = o.resizable;
  m["canRaise"] = o.canRaise;
  m["canLower"] = o.canLower;
  return m;
}

QVariantMap vxmPdfLinkMap(const VXMPdfPointerLink& l) {
  QVariantMap m;
  m["pageIndex"] = qlonglong(l.pageIndex);
  m["objNum"] = l.objNum;
  m["rect"] = vxmPdfRectMap(vxmRectOf(l.rect));
  m["summary"] = QString::fromStdString(l.summary);
  m["action"] = QString::fromStdString(l.action);
  // Optional values get a key only when present, so a reader must test for the key and not for a
  // zero.
  if (l.uri) m["uri"] = QString::fromStdString(*l.uri);
  if (l.destPage) m["destPage"] = qlonglong(*l.destPage);
  // Only "goto" links carry a mode, with "XYZ" when the link names none.
  if (l.action == "goto") m["mode"] = QString::fromStdString(l.mode.value_or("XYZ"));
  if (l.x) m["x"] = *l.x;
  if (l.y) m["y"] = *l.y;
  if (l.zoom) m["zoom"] = *l.zoom;
  return m;
}

QVariantMap vxmPdfSpotMap(const VXMPdfSignatureSpot& s) {
  QVariantMap m;
  m["rect"] = vxmPdfRectMap(vxmRectOf(s.rect));
  m["pageRect"] = vxmPdfRectMap(vxmRectOf(s.pageRect));
  m["page"] = qlonglong(s.page);
  m["kind"] = QString::fromStdString(s.kind);
  m["anchor"] = QString::fromStdString(s.anchor);
  m["label"] = QString::fromStdString(s.label);
  m["note"] = QString::fromStdString(s.note);
  m["field"] = QString::fromStdString(s.field);
  m["digital"] = s.digital;
  m["initials"] = s.initials;
  m["score"] = qlonglong(s.score);
  m["hasDate"] = s.hasDate;
  m["dateLabel"] = QString::fromStdString(s.dateLabel);
  // The key is missing when the spot has no date rectangle.
  if (s.dateRect) m["dateRect"] = vxmPdfRectMap(vxmRectOf(*s.dateRect));
  return m;
}

gfx::TypefaceRef vxmPdfNamedTypeface(const std::string& family, int weight, bool italic) {
  gfx::FontStyle style;
  style.weight = weight;
  style.slant = italic ? gfx::FontStyle::Slant::Italic : gfx::FontStyle::Slant::Upright;
  return gfx::FontManager::Default().matchFamilyStyle(family, style);
}

gfx::TypefaceRef vxmPdfLabelTypeface(const vxmfont::WebKitCompatFontMgr* mgr) {
  // Chosen once, on the first call, and kept for the whole process; mgr is consulted only then,
  // and only if neither named family is found.
  static const gfx::TypefaceRef face = [mgr] {
    for (const char* f : {"Helvetica Neue", "Helvetica"})
      if (gfx::TypefaceRef t = vxmPdfNamedTypeface(f, 400, false)) return t;
    return mgr ? mgr->defaultTypeface(gfx::FontStyle()) : gfx::TypefaceRef();
  }();
  return face;
}

double vxmPdfTextWidth(const gfx::TypefaceRef& face, double size, std::string_view utf8) {
  return face ? face->measureText(utf8, size) : 0;
}

void vxmPdfDrawText(gfx::Canvas* c, const gfx::TypefaceRef& face, double size, std::string_view utf8,
                    gfx::Point origin, const gfx::Paint& paint) {
  if (!face || utf8.empty()) return;
  gfx::GlyphRun run;
  run.typeface = face;
  run.size = size;
  // The pen starts at the origin and moves on by each glyph's advance, with y fixed on the
  // baseline. From x = 10 with advances 6 and 5, the glyphs stand at 10 and 16 and the pen ends at
  // 21.
  double pen = origin.x;
  for (uint16_t g : face->textToGlyphs(utf8)) {
    run.glyphs.push_back(g);
    run.positions.push_back({pen, origin.y});
    pen += face->glyphAdvance(g, size);
  }
  c->drawGlyphRun(run, paint);
}
