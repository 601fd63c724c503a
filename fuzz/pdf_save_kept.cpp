// What a save keeps, over any document (opened with the first of a few
// passwords that opens it): on the first page a square added, the first
// annotation as opened moved and the second deleted; the first fields
// filled; on the second page (or the first) the first shown string's first
// byte typed over, accented characters put before it, and the first
// selectable object moved; the first page turned and, in a document of three
// pages or more, the last deleted. Saved as an incremental revision and as
// full rebuilds (with the file's own object layout, with object streams and
// compressed streams, and with neither), each save that succeeds reopens
// with the same password and shows every page as the editor showed it after
// the edits: the same picture (of the page whose content is edited),
// contents, text, annotations and fields (one kind of save an input in a
// campaign, every kind in the seed runner: check.h, checks_variant). An
// incremental revision keeps the file as opened as its start and every
// object it does not write reads back as it was. When qpdf reads the file as
// opened without a warning (every object, every stream decoded, every page's
// content parsed), it so reads each save.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "fuzz/check.h"
#include "fuzz/pdf_warm.h"
#include "fuzz/pdf_page_picture.h"
#include "fuzz/pdf_pages.h"
#include "fuzz/pdf_shown.h"
#include "pdf/annot/annot.h"
#include "pdf/annot/edit.h"
#include "pdf/annot/markups.h"
#include "pdf/core/doc.h"
#include "pdf/edit/objects.h"
#include "pdf/edit/page.h"
#include "pdf/edit/replace_text.h"
#include "pdf/forms/button_fill.h"
#include "pdf/forms/form.h"
#include "pdf/forms/list_fill.h"
#include "pdf/forms/text_fill.h"
#include "pdf/pages/page_ops.h"
#include "pdf/save/save.h"
#include "pdf/text/extract.h"

namespace {

using vxmfuzz::live_rows;

constexpr uint64_t kKeptMaxDecodedStream = 8u << 20;
constexpr size_t kKeptMaxPages = 8;
// The page drawn: the second (where the content is edited), else the first.
constexpr size_t kKeptDrawnPage = 1;
constexpr size_t kKeptFieldsFilled = 4;
constexpr size_t kKeptObjectsCompared = 4000;

// The passwords tried in turn: none, then those of the shared corpus's
// encrypted files.
const char* const kKeptPasswords[] = {"",     "password", "user",         "Hello", "p\xC3\xA4sswort",
                                      "p\xC3\xA4ssw\xC3\xB6rt", "ELXRTQWS", "\xC3\xA6\xC3\xB8\xC3\xA5", "1234",
                                      "foo",  "secret",   "openpassword", "user3", "view", "attachment", "owner"};

// What the editor shows of every page.
struct KeptPage {
  int32_t rotation = 0;
  std::string annotations;
  // The parsed content, when it parsed without damage (a full rebuild
  // writes a damaged stream anew only as far as it decodes, by design).
  bool sound = false;
  std::string content;
  // The page's text as the text layer extracts it.
  std::string text;
  std::vector<uint32_t> picture;
};

struct KeptShown {
  std::vector<KeptPage> pages;
  std::string form;
};

// What `doc` shows; read back from a full rebuild (`rebuilt_from`, what the
// edited document showed), a page that did not parse soundly there shows
// only its rotation and annotations, the rest of it not being compared. So
// does such a page of the edited document when only full rebuilds are
// checked (`rebuilds_only`).
KeptShown kept_shown(pdfm::Doc& doc, const KeptShown* rebuilt_from = nullptr, bool rebuilds_only = false) {
  KeptShown s;
  const std::vector<int32_t> rows = live_rows(doc);
  const size_t drawn = std::min(kKeptDrawnPage, rows.size() - 1);
  for (int32_t r : rows) {
    KeptPage p;
    const pdfm::PageRow& row = doc.rows[static_cast<size_t>(r)];
    p.rotation = row.rotation;
    p.annotations = vxmfuzz::shown_annotations(doc, r);
    const size_t i = s.pages.size();
    if (rebuilt_from && i < rebuilt_from->pages.size() && !rebuilt_from->pages[i].sound) {
      s.pages.push_back(std::move(p));
      continue;
    }
    std::string error;
    p.sound = pdfm::parse_page(doc, r, &error) && !row.content->error && row.content->damaged.empty();
    if (p.sound) p.content = pdfc::join_spans(*row.content);
    if (rebuilds_only && !p.sound) {
      s.pages.push_back(std::move(p));
      continue;
    }
    p.text = vxm_pdftext::text_of_pages(doc, {r}, {}, nullptr);
    if (i == drawn) p.picture = vxmfuzz::small_page_picture(doc, r);
    s.pages.push_back(std::move(p));
  }
  s.form = vxmfuzz::shown_form(doc);
  return s;
}

// What qpdf's own check finds: "" when the file opens, every object the
// trailer reaches is read and its streams decoded, and every page's content
// parses, all without a warning; else the first complaint. Warnings only
// add up, so a stage that warns ends the check with the first of them.
struct KeptContentSink : QPDFObjectHandle::ParserCallbacks {
  void handleObject(QPDFObjectHandle) override {}
  void handleEOF() override {}
};

std::string kept_first_warning(QPDF& q) {
  const std::vector<QPDFExc> warnings = q.getWarnings();
  return warnings.empty() ? "a warning" : warnings.front().what();
}

std::string qpdf_complaint(const std::string& bytes, const std::string& password) {
  try {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("check", bytes.data(), bytes.size(), password.c_str());
    if (q.anyWarnings()) return kept_first_warning(q);
    {
      QPDFWriter w(q);
      Pl_Discard discard;
      w.setOutputPipeline(&discard);
      w.setDecodeLevel(qpdf_dl_all);
      w.write();
    }
    if (q.anyWarnings()) return kept_first_warning(q);
    KeptContentSink sink;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) page.parseContents(&sink);
    if (q.anyWarnings()) return kept_first_warning(q);
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

std::string kept_raw(QPDFObjectHandle o) {
  std::shared_ptr<Buffer> raw = o.getRawStreamData();
  return std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
}

// Every object of the file as opened that the revision appended to it does
// not write reads back from the saved file as it was: its text and, for a
// stream, its stored bytes.
void check_untouched_objects(const std::string& original, const std::string& saved, const std::string& password) {
  FUZZ_CHECK_MSG(saved.size() > original.size() && saved.compare(0, original.size(), original) == 0,
                 "an incremental revision does not keep the file as opened");
  QPDF before, after;
  before.setSuppressWarnings(true);
  after.setSuppressWarnings(true);
  try {
    before.processMemoryFile("before", original.data(), original.size(), password.c_str());
  } catch (const std::exception&) {
    return;
  }
  after.processMemoryFile("after", saved.data(), saved.size(), password.c_str());
  const std::map<QPDFObjGen, QPDFXRefEntry> was = before.getXRefTable();
  const std::map<QPDFObjGen, QPDFXRefEntry> now = after.getXRefTable();
  size_t compared = 0;
  for (const auto& [og, entry] : was) {
    if (compared++ >= kKeptObjectsCompared) break;
    auto it = now.find(og);
    // Written anew by the revision (at an offset past the file as opened).
    if (it != now.end() && it->second.getType() == 1 &&
        static_cast<size_t>(it->second.getOffset()) >= original.size())
      continue;
    FUZZ_CHECK_MSG(it != now.end(), "object " + og.unparse(' ') + " is lost by the incremental revision");
    std::string a, b;
    try {
      QPDFObjectHandle o = before.getObject(og);
      a = o.unparseResolved();
      if (o.isStream()) a += "\nstream\n" + kept_raw(o);
    } catch (const std::exception& e) {
      a = std::string("error ") + e.what();
    }
    try {
      QPDFObjectHandle o = after.getObject(og);
      b = o.unparseResolved();
      if (o.isStream()) b += "\nstream\n" + kept_raw(o);
    } catch (const std::exception& e) {
      b = std::string("error ") + e.what();
    }
    if (a.rfind("error ", 0) == 0 || a == b) continue;
    const std::string what = "object " + og.unparse(' ');
    FUZZ_CHECK_SAME(what + " " + a, what + " " + b);
  }
}

// Whether qpdf reads the file as opened without a warning, found out the
// first time a save that succeeded asks.
struct KeptQpdfClean {
  const std::string& input;
  const std::string& password;
  int known = -1;
  bool operator()() {
    if (known < 0) known = qpdf_complaint(input, password).empty();
    return known == 1;
  }
};

void check_kept(const pdfm::SaveResult& saved, const KeptShown& shown, const std::string& original,
                const std::string& password, KeptQpdfClean& qpdf_clean) {
  if (!saved.ok) {
    FUZZ_CHECK_MSG(saved.message.rfind("pdf save: ", 0) == 0, saved.message);
    return;
  }
  const std::string tier = "tier " + std::to_string(saved.report.tier);
  pdfm::Doc back;
  back.limits.max_decoded_stream = kKeptMaxDecodedStream;
  const pdfm::OpenResult opened = pdfm::Doc::open(back, saved.bytes, password);
  FUZZ_CHECK_MSG(opened.ok, "a saved file (" + tier + ") does not open: " + opened.message);
  const KeptShown got = kept_shown(back, saved.report.tier == 3 ? &shown : nullptr);
  FUZZ_CHECK_MSG(got.pages.size() == shown.pages.size(), tier + " saved with another page count");
  for (size_t i = 0; i < got.pages.size(); ++i) {
    const KeptPage& want = shown.pages[i];
    const KeptPage& have = got.pages[i];
    const std::string page = tier + " page " + std::to_string(i);
    FUZZ_CHECK_MSG(have.rotation == want.rotation, page + " turned otherwise");
    FUZZ_CHECK_SAME(page + "\n" + want.annotations, page + "\n" + have.annotations);
    if (!want.sound && saved.report.tier == 3) continue;
    if (want.sound) {
      FUZZ_CHECK_MSG(have.sound, page + " no longer parses");
      FUZZ_CHECK_SAME(page + " content\n" + want.content, page + " content\n" + have.content);
    }
    FUZZ_CHECK_SAME(page + " text\n" + want.text, page + " text\n" + have.text);
    vxmfuzz::check_same_picture(have.picture, want.picture, "saved " + page);
  }
  FUZZ_CHECK_SAME(shown.form, got.form);
  if (saved.report.tier == 2) check_untouched_objects(original, saved.bytes, password);
  if (qpdf_clean()) {
    const std::string complaint = qpdf_complaint(saved.bytes, password);
    FUZZ_CHECK_MSG(complaint.empty(), tier + " fails qpdf's check: " + complaint);
  }
}

bool annot_step(pdfm::History& h, int32_t before, bool ok, const std::string& refusal) {
  if (ok) {
    FUZZ_CHECK(h.cursor == before + 1);
  } else {
    FUZZ_CHECK_MSG(refusal.rfind("pdf: ", 0) == 0, refusal);
    FUZZ_CHECK(h.cursor == before);
  }
  return ok;
}

void content_step(pdfm::History& h, int32_t before, const pdfw::WbResult& r) {
  if (r.ok) {
    FUZZ_CHECK(h.cursor == before + 1);
  } else {
    FUZZ_CHECK_MSG(r.kind != pdfw::WbKind::none && r.message.rfind(pdfw::wb_kind_name(r.kind), 0) == 0, r.message);
    FUZZ_CHECK(h.cursor == before);
  }
}

void edit_annotations(pdfm::Doc& doc, int32_t row) {
  pdfm::History& h = pdfm::Doc::history(doc);
  const std::vector<pdfm::AnnotRow> stored = pdfm::page_annotations(doc, row);
  int32_t before = h.cursor;
  const pdfm::AnnotEditResult added = pdfm::add_square(doc, row, {40, 40, 120, 90}, {0.9, 0.1, 0.2}, 2);
  annot_step(h, before, added.ok, added.refusal);
  if (!stored.empty()) {
    before = h.cursor;
    const pdfm::AnnotEditResult moved = pdfm::move_annotation(doc, row, stored[0], 7, -4);
    annot_step(h, before, moved.ok, moved.refusal);
  }
  if (stored.size() > 1) {
    before = h.cursor;
    std::string refusal;
    const bool ok = pdfm::delete_annotation(doc, row, stored[1], &refusal);
    annot_step(h, before, ok, refusal);
  }
}

void fill_fields(pdfm::Doc& doc) {
  pdfm::History& h = pdfm::Doc::history(doc);
  size_t filled = 0;
  for (const pdfform::Field& f : pdfform::read(doc).fields) {
    if (!f.fillable || filled >= kKeptFieldsFilled) continue;
    ++filled;
    const int32_t before = h.cursor;
    pdfform::FillResult r;
    switch (f.kind) {
    case pdfform::FieldKind::text: r = pdfform::set_text(doc, f.name, "Kept (2) \xC3\xA9"); break;
    case pdfform::FieldKind::checkbox: r = pdfform::toggle_checkbox(doc, f.name); break;
    case pdfform::FieldKind::radio: r = pdfform::set_radio(doc, f.name, 0); break;
    case pdfform::FieldKind::combo:
    case pdfform::FieldKind::list: r = pdfform::select_list(doc, f.name, {0}); break;
    default: continue;
    }
    if (r.ok && r.unchanged) continue;
    annot_step(h, before, r.ok, r.refusal);
  }
}

// The first string shown by Tj or TJ given the text in place of its first
// `bytes` bytes.
void type_over_first_string(pdfm::Doc& doc, int32_t row, int32_t bytes, const std::string& text) {
  pdfm::History& h = pdfm::Doc::history(doc);
  pdfw::Prepared p;
  pdfw::WbResult r;
  if (!pdfw::prepare_page(doc, row, p, r)) return;
  const pdfm::PageRow& page = doc.rows[static_cast<size_t>(row)];
  bool typed = false;
  for (const pdfc::CObj& o : p.segmentation.objects) {
    if (o.kind != pdfc::kind::Text || !page.content || typed) continue;
    for (int32_t i = o.first; i < o.end && static_cast<size_t>(i) < page.content->ops.size() && !typed; ++i) {
      const pdfc::Op& op = page.content->ops[static_cast<size_t>(i)];
      if (op.operands.empty()) continue;
      pdfw::TextReplace req;
      req.show_op = i;
      req.byte_end = bytes;
      req.text = text;
      const pdfc::Operand& shown = op.operands[0];
      if (op.code == pdfc::op::Tj && shown.is_string() && !shown.text.empty()) {
        typed = true;
      } else if (op.code == pdfc::op::TJ && shown.is_array()) {
        for (size_t e = 0; e < shown.elements.size() && !typed; ++e)
          if (shown.elements[e].is_string() && !shown.elements[e].text.empty()) {
            req.element = static_cast<int32_t>(e);
            typed = true;
          }
      }
      if (!typed) continue;
      const int32_t before = h.cursor;
      content_step(h, before, pdfw::replace_text(doc, row, o.key, req));
    }
  }
}

// The first shown string's first byte typed over, then accented characters
// put before it (spelled in the run's own font, another font of the page or
// a minted one); then the first selectable object moved.
void edit_content(pdfm::Doc& doc, int32_t row) {
  pdfm::History& h = pdfm::Doc::history(doc);
  type_over_first_string(doc, row, 1, "Q");
  type_over_first_string(doc, row, 0, "\xC3\xA9\xC2\xB5");
  const pdfc::Segmentation now = pdfw::segment_page(doc, row);
  for (const pdfc::CObj& o : now.objects) {
    if (!pdfc::is_selectable(o.kind)) continue;
    const int32_t before = h.cursor;
    content_step(h, before, pdfw::transform_object(doc, row, o.key, {1, 0, 0, 1, 5, -3}));
    break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxmfuzz::warm_process_caches();
  const std::string input = vxmfuzz::bytes(data, size);
  std::unique_ptr<pdfm::Doc> held;
  std::string password;
  for (const char* p : kKeptPasswords) {
    held = std::make_unique<pdfm::Doc>();
    held->limits.max_decoded_stream = kKeptMaxDecodedStream;
    const pdfm::OpenResult r = pdfm::Doc::open(*held, input, p);
    if (r.ok) {
      password = p;
      break;
    }
    held.reset();
    if (r.message != "encrypted-needs-password") break;
  }
  if (!held) return 0;
  pdfm::Doc& doc = *held;
  std::vector<int32_t> rows = live_rows(doc);
  if (rows.empty() || rows.size() > kKeptMaxPages) return 0;
  KeptQpdfClean qpdf_clean{input, password};

  edit_annotations(doc, rows[0]);
  fill_fields(doc);
  edit_content(doc, rows.size() > 1 ? rows[1] : rows[0]);
  const pdfm::PageOpResult turned = pdfm::page_rotate(doc, {0}, 90);
  FUZZ_CHECK_MSG(turned.ok, turned.error);
  if (rows.size() >= 3) {
    const pdfm::PageOpResult deleted = pdfm::page_delete(doc, {static_cast<int32_t>(rows.size()) - 1});
    FUZZ_CHECK_MSG(deleted.ok || deleted.error.rfind("pdf: ", 0) == 0, deleted.error);
  }

  // Saved as the editor saves, rebuilt as the file held its objects, with
  // object streams and streams compressed, and without object streams and
  // with streams written plain (one of the four an input in a campaign).
  const KeptShown shown = kept_shown(doc, nullptr, !vxmfuzz::checks_variant(size, 0, 4));
  pdfm::SaveOptions packed;
  packed.objectStreams = 2;
  packed.streams = 1;
  pdfm::SaveOptions plain;
  plain.objectStreams = 1;
  plain.streams = 2;
  if (vxmfuzz::checks_variant(size, 0, 4))
    check_kept(pdfm::Doc::assemble_default(doc, 0), shown, input, password, qpdf_clean);
  if (vxmfuzz::checks_variant(size, 1, 4))
    check_kept(pdfm::Doc::assemble_default(doc, 2), shown, input, password, qpdf_clean);
  if (vxmfuzz::checks_variant(size, 2, 4)) check_kept(pdfm::Doc::assemble(doc, 2, packed), shown, input, password, qpdf_clean);
  if (vxmfuzz::checks_variant(size, 3, 4)) check_kept(pdfm::Doc::assemble(doc, 2, plain), shown, input, password, qpdf_clean);
  return 0;
}
