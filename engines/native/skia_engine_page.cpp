// The drawing's page: its size as the root element states it, and aligning
// the selection to it.
//
// The size is read from the root element's own attributes ("width",
// "height", "viewBox", exact names), never from a search of the document's
// text: a "stroke-width" before "width", a child's viewBox or a root behind a
// long comment would otherwise decide it.
#include <charconv>
#include <cmath>

#include "engines/native/skia_engine_road.h"
#include "models/vector/skia_model.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"

namespace {

// A decimal number that makes up the whole text (an optional leading "+"), finite.
std::optional<double> read_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

const std::string* root_attribute(const svgscene::Node& root, std::string_view name) {
  for (const svgscene::Attr& a : root.attrs)
    if (a.name == name) return &a.value;
  return nullptr;
}

bool separates(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r'; }

// The third and fourth of exactly four numbers (separated by commas and
// white space; pieces that do not read are dropped), when both are above 0.
std::optional<VXMSkiaEngine::PageSize> view_box_size(std::string_view text) {
  std::vector<double> numbers;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && separates(text[i])) ++i;
    size_t j = i;
    while (j < text.size() && !separates(text[j])) ++j;
    if (j > i) {
      if (std::optional<double> n = read_number(text.substr(i, j - i))) numbers.push_back(*n);
    }
    i = j;
  }
  if (numbers.size() != 4 || !(numbers[2] > 0) || !(numbers[3] > 0)) return std::nullopt;
  return VXMSkiaEngine::PageSize{numbers[2], numbers[3]};
}

}  // namespace

std::optional<double> VXMSkiaEngine::pageSizeNumber(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value.compare(i, 2, "px") == 0) {
      ++i;
      continue;
    }
    text += value[i];
  }
  return read_number(text);
}

VXMSkiaEngine::PageSize VXMSkiaEngine::documentPageSize() {
  const PageSize fallback;
  // Only the drawing model has a tree to read; other implementations answer the fallback.
  VXMSkiaModel* m = skia_model();
  if (!m || !m->hasMaster()) return fallback;
  const std::shared_ptr<svgscene::Scene> scene = m->masterScene();
  const svgscene::Node* root = scene ? scene->svg_root() : nullptr;
  if (!root) return fallback;
  const std::string* width = root_attribute(*root, "width");
  const std::string* height = root_attribute(*root, "height");
  // A missing or unreadable number counts as 0.
  const double w = width ? pageSizeNumber(*width).value_or(0) : 0;
  const double h = height ? pageSizeNumber(*height).value_or(0) : 0;
  if (w > 0 && h > 0) return PageSize{w, h};
  const std::string* viewBox = root_attribute(*root, "viewBox");
  if (!viewBox) return fallback;
  return view_box_size(*viewBox).value_or(fallback);
}

void VXMSkiaEngine::js_align_page_a(const std::string& code, VXMDone done) {
  road(std::move(done), [this, code](VXMDone done) {
    // Without a drawing, a selection or an alignment, the web editor aligns (when there is one).
    auto web = [code](VXMEditorJS& w, VXMDone d) { w.js_align_page_a(code, std::move(d)); };
    if (!ensureMaster()) return webOwn(std::move(done), web);
    const VXMStrings selection = selectionNids();
    if (selection.empty() || !model().masterAlign(selection, code, std::string("page")))
      return webOwn(std::move(done), web);
    finishNativeEdit(selection, std::move(done));
  });
}
