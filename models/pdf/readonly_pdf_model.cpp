/*
 * Opens a PDF for viewing only, stacks its pages in one centred column and describes them as an
 * SVG scene of image placeholders. Each placeholder's link carries the model's id and the page's
 * row; bakePageLink finds the model again through a process-wide registry and renders that page
 * when its image is wanted. Bytes come in through preparePDFData followed by openPrepared, or
 * through openData, which can ask for passwords; both ways end in openPrepared, which lays out and
 * then registers. One mutex guards the registry, and one per model guards its document during
 * saving and rendering.
 */
#include "models/pdf/readonly_pdf_model.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "gfx/canvas.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "models/pdf/pdf_save_options.h"
#include "pdf/core/doc.h"
#include "pdf/render/render.h"
#include "pdf/save/save.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"

namespace {

constexpr const char* kLinkPrefix = "pdfpage://readonly/";
constexpr int kMaxPageSide = 4096;

std::mutex g_models_mu;
// Allocated once and never freed, so a model destroyed late in process exit still finds the map.
// Weak pointers keep the registry from holding closed models alive.
std::map<int64_t, std::weak_ptr<VXMReadonlyPdfModel>>& models() {
  static auto* m = new std::map<int64_t, std::weak_ptr<VXMReadonlyPdfModel>>;
  return *m;
}
std::atomic<int64_t> g_next_id{1};

// The shortest text that reads back as the same double, with a point as decimal sign whatever the
// locale; a comma would break the SVG attributes. 32 characters hold the longest such text.
std::string fmt(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

VXMReadonlyPdfPrepared::VXMReadonlyPdfPrepared() = default;
VXMReadonlyPdfPrepared::~VXMReadonlyPdfPrepared() = default;

// Touches no model and no registry. It tries the empty password only, so a file that needs another
// one is refused here; openData is the way that prompts.
VXMReadonlyPdfPrepareResult VXMReadonlyPdfModel::preparePDFData(std::string bytes) {
  VXMReadonlyPdfPrepareResult out;
  if (bytes.empty()) {
    out.error = vxm_pdf_no_data_error();
    return out;
  }
  auto prepared = std::make_shared<VXMReadonlyPdfPrepared>();
  prepared->byteCount = bytes.size();
  prepared->doc = std::make_unique<pdfm::Doc>();
  const pdfm::OpenResult r = pdfm::Doc::open(*prepared->doc, std::move(bytes), "");
  if (!r.ok) {
    out.error = r.message == "encrypted-needs-password"
                    ? vxm_pdf_needs_password_error(false)
                    : vxm_pdf_unreadable_error("pdfm open (validate): " + r.message);
    return out;
  }
  out.prepared = std::move(prepared);
  return out;
}

// Ids count up from 1 and are not reused, so a link left over from a closed model finds nothing
// rather than another document.
VXMReadonlyPdfModel::VXMReadonlyPdfModel() : id_(g_next_id++) {}

VXMReadonlyPdfModel::~VXMReadonlyPdfModel() {
  // Takes the registry lock, so the last reference to a model must not be dropped while that lock
  // is held.
  std::lock_guard lock(g_models_mu);
  models().erase(id_);
}

std::shared_ptr<VXMReadonlyPdfModel> VXMReadonlyPdfModel::openPrepared(std::shared_ptr<VXMReadonlyPdfPrepared> prepared,
                                                                       VXMPdfModelError* error) {
  // The document is moved out below, so a prepared value opens one model; a second call finds no
  // document and fails here.
  if (!prepared || !prepared->doc || !prepared->doc->is_open()) {
    if (error) *error = vxm_pdf_unreadable_error("pdfm open (validate): the prepared document is not open");
    return nullptr;
  }
  std::shared_ptr<VXMReadonlyPdfModel> model(new VXMReadonlyPdfModel());
  model->doc_ = std::move(prepared->doc);
  // Laid out before it is registered: until then no link can reach the model, so the document is
  // read here without its lock.
  model->layOut();
  {
    std::lock_guard lock(g_models_mu);
    models()[model->id_] = model;
  }
  return model;
}

std::shared_ptr<VXMReadonlyPdfModel> VXMReadonlyPdfModel::openData(std::string bytes, const VXMPdfPasswordPrompt& prompt,
                                                                   VXMPdfModelError* error) {
  if (bytes.empty()) {
    if (error) *error = vxm_pdf_no_data_error();
    return nullptr;
  }
  auto prepared = std::make_shared<VXMReadonlyPdfPrepared>();
  prepared->byteCount = bytes.size();
  prepared->doc = std::make_unique<pdfm::Doc>();
  std::string password;
  // The first try uses the empty password, and the prompt is asked only after a try fails. It gets
  // the number of the failed try, from 1, and is asked again until a password fits or it answers
  // none.
  for (int attempt = 1;; ++attempt) {
    // Doc::open keeps the bytes it is given, so each try gets a copy.
    const pdfm::OpenResult r = pdfm::Doc::open(*prepared->doc, bytes, password);
    if (r.ok) break;
    if (r.message != "encrypted-needs-password") {
      if (error) *error = vxm_pdf_unreadable_error("pdfm open (validate): " + r.message);
      return nullptr;
    }
    std::optional<std::string> given = prompt ? prompt(attempt) : std::nullopt;
    if (!given) {
      if (error) *error = vxm_pdf_needs_password_error(false);
      return nullptr;
    }
    password = std::move(*given);
  }
  return openPrepared(std::move(prepared), error);
}

// Pages of 600 x 800 and 400 x 500 give a column 600 wide; the second page starts at x = (600 -
// 400) / 2 = 100 and y = 800 + kPageGap.
void VXMReadonlyPdfModel::layOut() {
  pages_.clear();
  double widest = 0;
  std::vector<std::pair<double, double>> sizes;
  const int count = static_cast<int>(doc_->page_order.size());
  for (int i = 0; i < count; ++i) {
    const int row = doc_->row_at(i);
    double w = 0, h = 0;
    // A page without a usable size is left out, so an index into pages_ can differ from the page's
    // place in the document. sizes and pages_ grow together and stay parallel. The negated
    // comparisons also catch NaN.
    if (row < 0 || !pdfi::page_display_size(*doc_, row, &w, &h) || !(w > 0) || !(h > 0) || !std::isfinite(w) ||
        !std::isfinite(h))
      continue;
    sizes.push_back({w, h});
    pages_.push_back({row, {}});
    widest = std::max(widest, w);
  }
  double y = 0;
  std::vector<VXMPageBandIndex::Band> bands;
  std::string svg;
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    const auto [w, h] = sizes[i];
    pages_[i].rect = gfx::Rect::XYWH((widest - w) / 2, y, w, h);
    // The band carries the index into pages_, which pageIndexAtWorldX uses directly.
    bands.push_back({y, y + h, i});
    svg += "<image data-vxm-pdf-page=\"" + std::to_string(i) + "\" x=\"" + fmt(pages_[i].rect.left) + "\" y=\"" +
           fmt(y) + "\" width=\"" + fmt(w) + "\" height=\"" + fmt(h) + "\" data-idml-link=\"" +
           pageLink(pages_[i].row) + "\" preserveAspectRatio=\"none\"/>\n";
    y += h + kPageGap;
  }
  // The loop adds a gap after every page, so the one after the last is taken off again.
  const double height = pages_.empty() ? 0 : y - kPageGap;
  bands_ = VXMPageBandIndex(std::move(bands));
  // The root element needs the final width and height, hence the page elements are collected first
  // and wrapped here.
  const std::string doc = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fmt(widest) + "\" height=\"" +
                          fmt(height) + "\" viewBox=\"0 0 " + fmt(widest) + " " + fmt(height) + "\">\n" + svg +
                          "</svg>\n";
  scene_ = std::make_shared<svgscene::Scene>(svgscene::parse_svg(doc));
}

// Prefix, model id, slash, row: model 3 and row 12 end in "3/12". bakePageLink parses this form,
// so the two change together.
std::string VXMReadonlyPdfModel::pageLink(int row) const {
  return std::string(kLinkPrefix) + std::to_string(id_) + "/" + std::to_string(row);
}

int VXMReadonlyPdfModel::pageCount() const { return static_cast<int>(pages_.size()); }

gfx::Rect VXMReadonlyPdfModel::pageRect(int pageIndex) const {
  if (pageIndex < 0 || pageIndex >= pageCount()) return {};
  return pages_[static_cast<std::size_t>(pageIndex)].rect;
}

std::vector<std::pair<double, double>> VXMReadonlyPdfModel::pageSpans() const {
  std::vector<std::pair<double, double>> out;
  for (const Page& p : pages_) out.push_back({p.rect.top, p.rect.bottom});
  return out;
}

int VXMReadonlyPdfModel::pageIndexAtWorldX(double x, double y) const {
  // The band index narrows by height, then x decides, edges included. A point beside a narrower
  // page answers -1 even though its height falls within that page.
  for (std::size_t i : bands_.query(y, y)) {
    const gfx::Rect& r = pages_[i].rect;
    if (x >= r.left && x <= r.right) return static_cast<int>(i);
  }
  return -1;
}

bool VXMReadonlyPdfModel::pageProjected(int pageId) const {
  for (const Page& p : pages_)
    if (p.row == pageId) return true;
  return false;
}

// Turns an index in the column into the document's row, the number that pageProjected and the
// links work with; -1 outside the range.
int VXMReadonlyPdfModel::vxm_pageIdForPageIndex(int index) const {
  return index >= 0 && index < pageCount() ? pages_[static_cast<std::size_t>(index)].row : -1;
}

void VXMReadonlyPdfModel::vxm_withDocLocked(const std::function<void()>& block) {
  std::lock_guard lock(docMu_);
  if (block) block();
}

bool VXMReadonlyPdfModel::vxm_tryCopyPageIdsInto(std::vector<int32_t>* ids) {
  if (!ids) return false;
  ids->clear();
  // Reads pages_ without a lock: the list is filled before openPrepared hands the model out and
  // does not change afterwards.
  for (const Page& p : pages_) ids->push_back(p.row);
  return true;
}

// Failure shows as an empty string, with the reason in error when one is given.
std::string VXMReadonlyPdfModel::assembleDataWithError(std::string* error) {
  std::lock_guard lock(docMu_);
  pdfm::SaveResult r = pdfm::Doc::assemble_default(*doc_, 0);
  if (!r.ok) {
    if (error) *error = r.message;
    return {};
  }
  return std::move(r.bytes);
}

std::string VXMReadonlyPdfModel::assembleDataFullWithOptions(const nlohmann::json& options, VXMPdfModelError* error) {
  // The options are read before the lock is taken, so a malformed one ends the call without
  // touching the document.
  const std::optional<pdfm::SaveOptions> o = vxm_pdf_save_options(options, error);
  if (!o) return {};
  std::lock_guard lock(docMu_);
  pdfm::SaveResult r = pdfm::Doc::assemble(*doc_, 2, *o);
  if (!r.ok) {
    if (error) *error = vxm_pdf_model_error(0, "The document could not be assembled, so nothing was written — the file on disk is unchanged.",
                                   "", r.message);
    return {};
  }
  return std::move(r.bytes);
}

// Answers null for a reference of another form, a closed model, a page without a size or a failed
// rendering.
gfx::ImageRef VXMReadonlyPdfModel::bakePageLink(const std::string& reference, double scale) {
  if (reference.rfind(kLinkPrefix, 0) != 0) return nullptr;
  const char* p = reference.c_str() + std::char_traits<char>::length(kLinkPrefix);
  const char* end = reference.c_str() + reference.size();
  int64_t id = 0;
  int row = 0;
  auto r1 = std::from_chars(p, end, id);
  // Reading the id stops at the first character that is no digit, which has to be the slash before
  // the row.
  if (r1.ec != std::errc() || r1.ptr == end || *r1.ptr != '/') return nullptr;
  auto r2 = std::from_chars(r1.ptr + 1, end, row);
  // The renderer appends its own suffix ("\x1F" and a zoom level); anything else is not ours.
  if (r2.ec != std::errc() || (r2.ptr != end && *r2.ptr != '\x1F')) return nullptr;
  // Declared outside the registry block, so that if this turns out to be the last reference, the
  // destructor runs after both locks are released.
  std::shared_ptr<VXMReadonlyPdfModel> model;
  {
    std::lock_guard lock(g_models_mu);
    auto it = models().find(id);
    if (it != models().end()) model = it->second.lock();
  }
  if (!model) return nullptr;
  std::lock_guard lock(model->docMu_);
  double w = 0, h = 0;
  if (!pdfi::page_display_size(*model->doc_, row, &w, &h) || !(w > 0) || !(h > 0)) return nullptr;
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  // Caps the longer side at kMaxPageSide: an 800 x 1000 page asked for at scale 5 is drawn at
  // 4.096, giving 3277 x 4096 pixels.
  scale = std::min(scale, kMaxPageSide / std::max(w, h));
  // A very thin page could round to 0 pixels, so each side is at least 1.
  const int pw = std::max(1, static_cast<int>(std::lround(w * scale)));
  const int ph = std::max(1, static_cast<int>(std::lround(h * scale)));
  pdfi::RenderOptions options;
  options.scale = static_cast<float>(scale);
  options.draw_annotations = true;
  options.image_level_scale = scale;
  gfx::PictureRef picture = pdfi::render_page_image(*model->doc_, row, options);
  if (!picture) return nullptr;
  auto surface = gfx::Surface::MakeRaster(pw, ph);
  if (!surface) return nullptr;
  gfx::Canvas* canvas = surface->getCanvas();
  // PDF pages usually paint no background of their own, so the surface starts opaque white.
  canvas->clear(0xFFFFFFFF);
  canvas->drawPicture(picture);
  return surface->makeImageSnapshot();
}
