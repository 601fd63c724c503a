// The page order edits over any document and what points at pages: the first
// page turned, the last moved to the front, the second duplicated and the
// fourth deleted. Then the document is saved as an incremental revision and as
// a full rebuild, and each save that succeeds must read back as the editor
// shows the document: every page's rotation, shown box, content, annotations
// and links (their destinations by page position), the first page drawn
// alike, the bookmarks with the pages they go to, and the form's fields with
// their values and the pages of their widgets. No saved annotation's /P may
// name another page than the one listing it unless one did so as opened.
// Undoing every step gives the pages as opened.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/pdf_warm.h"
#include "fuzz/pdf_page_picture.h"
#include "fuzz/pdf_pages.h"
#include "fuzz/pdf_shown.h"
#include "gfx/surface.h"
#include "pdf/annot/annot.h"
#include "pdf/annot/links.h"
#include "pdf/core/doc.h"
#include "pdf/forms/form.h"
#include "pdf/outline/reader.h"
#include "pdf/pages/page_ops.h"
#include "pdf/render/interp.h"
#include "pdf/render/render.h"
#include "pdf/save/save.h"

namespace {

using vxmfuzz::live_rows;

constexpr uint64_t kOrderMaxDecodedStream = 8u << 20;
constexpr size_t kOrderMaxPages = 8;
constexpr size_t kOrderDrawnPages = 1;

// A number by its bits, so that a NaN compares equal to itself.
std::string order_bits(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return std::to_string(bits);
}

// What the editor shows of one page, as text; content empty when the page's
// content does not parse whole (a damaged stream is written anew only as far
// as it decodes, by design).
struct OrderPage {
  std::string geometry;
  bool has_content = false;
  std::string content;
  std::string annotations;
  std::string links;
};

OrderPage order_page(pdfm::Doc& doc, int32_t r) {
  OrderPage out;
  pdfm::PageRow& row = doc.rows[static_cast<size_t>(r)];
  const pdfm::Box box = row.has_crop && row.crop_in_use ? row.crop_box : row.media_box;
  out.geometry = std::to_string(row.rotation) + " " + order_bits(box.x0) + " " + order_bits(box.y0) + " " + order_bits(box.x1) + " " +
                 order_bits(box.y1);
  std::string error;
  if (pdfm::parse_page(doc, r, &error) && !row.content->error) {
    out.has_content = true;
    out.content = pdfc::join_spans(*row.content);
  }
  for (const pdfm::AnnotRow& a : pdfm::page_annotations(doc, r)) {
    out.annotations += std::to_string(static_cast<int>(a.cls)) + a.subtype + " " + a.author + "|" + a.contents +
                       "|" + a.date;
    for (double v : a.rect) out.annotations += " " + order_bits(v);
    out.annotations += a.has_color ? " c\n" : " -\n";
  }
  for (const pdfl::LinkRow& l : pdfl::page_links(doc, r)) {
    out.links += std::to_string(l.action) + " " + std::to_string(l.page) + " " + std::to_string(l.magnification) +
                 " " + std::to_string(l.has_x) + order_bits(l.x) + " " + std::to_string(l.has_y) + order_bits(l.y) + " " +
                 std::to_string(l.has_zoom) + order_bits(l.zoom) + " " + l.uri;
    for (double v : l.rect) out.links += " " + order_bits(v);
    out.links += "\n";
  }
  return out;
}

void outline_text(const pdfo::Node& n, int depth, std::string& out) {
  out += std::to_string(depth) + " " + n.title + " " + std::to_string(n.open) + " " + n.action + " " +
         std::to_string(n.ok) + " " + std::to_string(n.page) + " " + std::to_string(n.mode) + "\n";
  for (const pdfo::Node& k : n.kids) outline_text(k, depth + 1, out);
}

// The bookmarks and the form as shown.
std::string document_text(pdfm::Doc& doc) {
  std::string out = "outline\n";
  const pdfo::Snapshot snap = pdfo::snapshot(doc);
  for (const pdfo::Node& n : snap.roots) outline_text(n, 0, out);
  out += "form\n";
  out += vxmfuzz::shown_form(doc);
  return out;
}

// Annotations listed by a page whose /P names another object.
int32_t foreign_parents(pdfm::Doc& doc) {
  int32_t count = 0;
  for (int32_t r : live_rows(doc)) {
    const pdfm::PageRow& row = doc.rows[static_cast<size_t>(r)];
    try {
      QPDFObjectHandle page = row.page;
      if (!page.isDictionary() || !page.isIndirect()) continue;
      QPDFObjectHandle annots = page.getKey("/Annots");
      if (!annots.isArray()) continue;
      for (int i = 0; i < annots.getArrayNItems() && i < 4096; ++i) {
        QPDFObjectHandle a = annots.getArrayItem(i);
        if (!a.isDictionary()) continue;
        QPDFObjectHandle p = a.getKey("/P");
        if (p.isIndirect() && p.getObjGen() != page.getObjGen()) ++count;
      }
    } catch (const std::exception&) {
    }
  }
  return count;
}

struct Shown {
  std::vector<OrderPage> pages;
  std::vector<std::vector<uint32_t>> pictures;
  std::string document;
  int32_t foreign = 0;
};

Shown shown_now(pdfm::Doc& doc) {
  Shown s;
  for (int32_t r : live_rows(doc)) {
    s.pages.push_back(order_page(doc, r));
    if (s.pictures.size() < kOrderDrawnPages) s.pictures.push_back(vxmfuzz::small_page_picture(doc, r));
  }
  s.document = document_text(doc);
  return s;
}

void check_order_saved(const pdfm::SaveResult& saved, const Shown& shown, int32_t foreign_opened) {
  if (!saved.ok) {
    FUZZ_CHECK_MSG(saved.message.rfind("pdf save: ", 0) == 0, saved.message);
    return;
  }
  pdfm::Doc back;
  back.limits.max_decoded_stream = kOrderMaxDecodedStream;
  const pdfm::OpenResult opened = pdfm::Doc::open(back, saved.bytes, "");
  FUZZ_CHECK_MSG(opened.ok, "a saved file does not open: " + opened.message);
  const std::vector<int32_t> rows = live_rows(back);
  FUZZ_CHECK_MSG(rows.size() == shown.pages.size(), "saved with " + std::to_string(rows.size()) + " pages, not " +
                                                        std::to_string(shown.pages.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const OrderPage& want = shown.pages[i];
    const OrderPage got = order_page(back, rows[i]);
    FUZZ_CHECK_SAME("page " + std::to_string(i) + ": " + want.geometry, "page " + std::to_string(i) + ": " + got.geometry);
    if (want.has_content) {
      FUZZ_CHECK_MSG(got.has_content, "saved page " + std::to_string(i) + " does not parse");
      FUZZ_CHECK_SAME(want.content, got.content);
    }
    FUZZ_CHECK_SAME(want.annotations, got.annotations);
    FUZZ_CHECK_SAME(want.links, got.links);
  }
  for (size_t i = 0; i < shown.pictures.size() && i < rows.size(); ++i) {
    if (!shown.pages[i].has_content) continue;
    vxmfuzz::check_same_picture(vxmfuzz::small_page_picture(back, rows[i]), shown.pictures[i],
                                "saved page " + std::to_string(i));
  }
  FUZZ_CHECK_SAME(shown.document, document_text(back));
  const int32_t foreign = foreign_parents(back);
  FUZZ_CHECK_MSG(foreign <= foreign_opened, std::to_string(foreign) + " saved annotations name another page as /P, " +
                                                std::to_string(foreign_opened) + " as opened");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxmfuzz::warm_process_caches();
  pdfm::Doc doc;
  doc.limits.max_decoded_stream = kOrderMaxDecodedStream;
  if (!pdfm::Doc::open(doc, vxmfuzz::bytes(data, size), "").ok) return 0;
  const std::vector<int32_t> opened_rows = live_rows(doc);
  if (opened_rows.empty() || opened_rows.size() > kOrderMaxPages) return 0;
  std::vector<std::string> opened_geometry;
  for (int32_t r : opened_rows) opened_geometry.push_back(order_page(doc, r).geometry);
  const int32_t foreign_opened = foreign_parents(doc);
  pdfm::History& history = pdfm::Doc::history(doc);

  {
    const pdfm::PageOpResult r = pdfm::page_rotate(doc, {0}, 90);
    FUZZ_CHECK_MSG(r.ok, r.error);
  }
  if (opened_rows.size() > 1) {
    const pdfm::PageOpResult r = pdfm::page_move(doc, static_cast<int32_t>(opened_rows.size()) - 1, 0);
    FUZZ_CHECK_MSG(r.ok, r.error);
  }
  {
    const int32_t steps = history.cursor;
    const size_t count = live_rows(doc).size();
    const int32_t at = count > 1 ? 1 : 0;
    const pdfm::PageOpResult r = pdfm::page_duplicate(doc, at);
    FUZZ_CHECK_MSG(r.ok || r.error.rfind("pdf: ", 0) == 0, r.error);
    FUZZ_CHECK(history.cursor == steps + (r.ok ? 1 : 0));
    FUZZ_CHECK(live_rows(doc).size() == count + (r.ok ? 1 : 0));
  }
  if (live_rows(doc).size() > 3) {
    const pdfm::PageOpResult r = pdfm::page_delete(doc, {3});
    FUZZ_CHECK_MSG(r.ok, r.error);
  }

  // Saved as the editor saves (an incremental revision where it can) and
  // rebuilt (one of the two an input in a campaign).
  const Shown shown = shown_now(doc);
  for (const int mode : {0, 2})
    if (vxmfuzz::checks_variant(size, mode / 2, 2))
      check_order_saved(pdfm::Doc::assemble_default(doc, mode), shown, foreign_opened);

  while (history.undo(doc)) {
  }
  FUZZ_CHECK(pdfm::Doc::at_original_state(doc));
  FUZZ_CHECK(live_rows(doc) == opened_rows);
  for (size_t i = 0; i < opened_rows.size(); ++i)
    FUZZ_CHECK_SAME(opened_geometry[i], order_page(doc, opened_rows[i]).geometry);
  return 0;
}
