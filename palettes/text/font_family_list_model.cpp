/*
 * Turns a flat entry list with markers into two filtered sections and keeps one highlighted family
 * over them. The constructor splits and folds the entries once; a new query or category rebuilds
 * both sections from that split and then revalidates the highlight. Rows are numbered across both
 * sections, recents first, so a family can have two rows; the highlight is therefore a name plus
 * an optional row index. The category lives only in the user defaults and is read again at each
 * use.
 */
#include "palettes/text/font_family_list_model.h"

#include <algorithm>
#include <cctype>

#include "palettes/text/font_family_entries.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/text.h"
#include "palettes/common/enum_names.h"

namespace vxm::palettes {

namespace {

// These names are what setCategory() stores and category() reads back; renaming one makes a saved
// choice fall back to all.
constexpr VXMEnumNames<VXMFontFamilyCategory, 3> kFontFamilyCategoryRaw{{{
    {VXMFontFamilyCategory::all, "all"},
    {VXMFontFamilyCategory::variants, "variants"},
    {VXMFontFamilyCategory::variable, "variable"},
}}};
constexpr VXMEnumNames<VXMFontFamilyCategory, 3> kFontFamilyCategoryLabels{{{
    {VXMFontFamilyCategory::all, "All"},
    {VXMFontFamilyCategory::variants, "Variants"},
    {VXMFontFamilyCategory::variable, "Variable"},
}}};

}  // namespace

std::optional<VXMFontFamilyCategory> fontFamilyCategoryFromRaw(std::string_view raw) {
  return kFontFamilyCategoryRaw.value(raw);
}

const char* fontFamilyCategoryRaw(VXMFontFamilyCategory category) { return kFontFamilyCategoryRaw.name(category); }

const char* fontFamilyCategoryLabel(VXMFontFamilyCategory category) {
  return kFontFamilyCategoryLabels.name(category);
}

VXMFontFamilyListModel::VXMFontFamilyListModel(std::vector<std::string> entries, std::string selection, Port port,
                                               platform::UserDefaults& defaults)
    : entries_(std::move(entries)), selection_(std::move(selection)), port_(std::move(port)), defaults_(defaults) {
  split_ = splitFamilies(entries_);
  // Folded once, so a keystroke's filter compares bytes.
  for (const std::string& f : split_.recents) split_folded_recents_.push_back(folded(f));
  for (const std::string& f : split_.families) split_folded_families_.push_back(folded(f));
  // Must come last: it reads the folded lists by the same index as the split names.
  refilter();
}

std::string VXMFontFamilyListModel::sampleText(std::string_view previewText) {
  std::string joined;
  // A blank run only sets this flag; the space is written when the next visible byte arrives. So "
  // ab \n c" becomes "ab c", with nothing left at either end.
  bool gap = false;
  // White space and line breaks: ASCII ones and the common Unicode ones.
  for (size_t i = 0; i < previewText.size();) {
    const unsigned char c = static_cast<unsigned char>(previewText[i]);
    size_t blank = 0;
    if (c == ' ' || (c >= '\t' && c <= '\r')) blank = 1;
    else if (previewText.substr(i, 2) == "\xc2\xa0" || previewText.substr(i, 2) == "\xc2\x85") blank = 2;
    else if (previewText.substr(i, 3) == "\xe2\x80\xa8" || previewText.substr(i, 3) == "\xe2\x80\xa9") blank = 3;
    if (blank) {
      gap = true;
      i += blank;
      continue;
    }
    if (gap && !joined.empty()) joined += ' ';
    gap = false;
    joined += previewText[i++];
  }
  // The first ten characters (code points).
  size_t count = 0, end = 0;
  // Continuation bytes are taken along with their lead byte, so the cut never splits a UTF-8
  // character: ten two-byte letters end at byte 20.
  while (end < joined.size() && count < 10) {
    ++end;
    while (end < joined.size() && (static_cast<unsigned char>(joined[end]) & 0xC0) == 0x80) ++end;
    ++count;
  }
  // The cut can fall just after a space: "ABCDEFGHI JK" is cut to "ABCDEFGHI ", and the trim drops
  // that last space.
  const std::string sample = tolvendi::trim(std::string_view(joined).substr(0, end));
  return sample.empty() ? std::string("Sample") : sample;
}

VXMFontFamilyListModel::Split VXMFontFamilyListModel::splitFamilies(const std::vector<std::string>& entries) {
  Split split;
  // Without a header every family goes to the full list; a header with no separator after it puts
  // all that follow into the recents.
  bool inRecents = false;
  for (const std::string& e : entries) {
    if (e == kRecentHeaderMarker) {
      inRecents = true;
    } else if (e == kRecentSeparatorMarker) {
      inRecents = false;
    } else if (e != kFamilyMixedMarker) {
      (inRecents ? split.recents : split.families).push_back(e);
    }
  }
  return split;
}

std::vector<std::string> VXMFontFamilyListModel::allFamilies() const {
  std::vector<std::string> all = split_.recents;
  all.insert(all.end(), split_.families.begin(), split_.families.end());
  return all;
}

std::string VXMFontFamilyListModel::folded(const std::string& text) const {
  if (port_.fold) return port_.fold(text);
  std::string out = text;
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// A missing value and an unknown one both end as all.
VXMFontFamilyCategory VXMFontFamilyListModel::category() const {
  return fontFamilyCategoryFromRaw(defaults_.string(kFontFilterCategoryKey).value_or("all"))
      .value_or(VXMFontFamilyCategory::all);
}

void VXMFontFamilyListModel::setCategory(VXMFontFamilyCategory category) {
  // Stored before the refilter, which reads the category back from the defaults through passes().
  defaults_.set_string(kFontFilterCategoryKey, fontFamilyCategoryRaw(category));
  refilter();
  revalidateActive();
}

void VXMFontFamilyListModel::setQuery(std::string query) {
  query_ = std::move(query);
  refilter();
  revalidateActive();
}

// An absent port function counts as no, so variants without hasMultipleFaces shows nothing. The
// variable category also admits families with colour glyphs.
bool VXMFontFamilyListModel::passes(const std::string& family) const {
  switch (category()) {
    case VXMFontFamilyCategory::variants:
      return port_.hasMultipleFaces && port_.hasMultipleFaces(family);
    case VXMFontFamilyCategory::variable:
      return (port_.isVariable && port_.isVariable(family)) || (port_.hasColorGlyphs && port_.hasColorGlyphs(family));
    case VXMFontFamilyCategory::all:
      break;
  }
  return true;
}

void VXMFontFamilyListModel::refilter() {
  // Spaces and tabs around the query are ignored (not line breaks).
  size_t b = 0, e = query_.size();
  while (b < e && (query_[b] == ' ' || query_[b] == '\t')) ++b;
  while (e > b && (query_[e - 1] == ' ' || query_[e - 1] == '\t')) --e;
  // Folded the same way as the names, or they would not match. With ASCII folding, " Hel " becomes
  // "hel" and finds "Helvetica"; the match may be anywhere in the name.
  const std::string needle = folded(query_.substr(b, e - b));
  auto run = [&](const std::vector<std::string>& names, const std::vector<std::string>& foldedNames) {
    std::vector<std::string> out;
    for (size_t i = 0; i < names.size(); ++i) {
      // The text first, so the catalogue is asked only for names that match it.
      if (!needle.empty() && foldedNames[i].find(needle) == std::string::npos) continue;
      if (passes(names[i])) out.push_back(names[i]);
    }
    return out;
  };
  recents_ = run(split_.recents, split_folded_recents_);
  families_ = run(split_.families, split_folded_families_);
  // Row numbers shift with the filter, so an old index could point at another family.
  active_index_.reset();
}

// With two recents, index 3 is families_[1]. An index past the last row throws std::out_of_range.
VXMFontFamilyListModel::Row VXMFontFamilyListModel::row(size_t index) const {
  if (index < recents_.size()) return {recents_[index], true};
  return {families_.at(index - recents_.size()), false};
}

void VXMFontFamilyListModel::setPreviewText(std::string_view previewText) {
  std::string sample = sampleText(previewText);
  if (sample != sample_) sample_ = std::move(sample);
}

std::optional<std::string> VXMFontFamilyListModel::appear(std::string_view previewText) {
  sample_ = sampleText(previewText);
  if (isFamilyMarker(selection_) || selection_.empty()) return std::nullopt;
  // Neither hover nor previewed_ is touched, so the first setActive() on this family still
  // previews it.
  active_ = selection_;
  return "a:" + selection_;
}

void VXMFontFamilyListModel::setActive(const std::string& family) {
  // A filter may have highlighted the family without previewing it; the
  // pointer or the keys reaching it then preview it.
  if (active_ == family && previewed_ == family) return;
  active_ = family;
  active_index_.reset();
  previewed_ = family;
  if (port_.hover) port_.hover(family);
}

void VXMFontFamilyListModel::revalidateActive() {
  active_index_.reset();
  if (active_) {
    if (std::find(recents_.begin(), recents_.end(), *active_) != recents_.end()) return;
    if (std::find(families_.begin(), families_.end(), *active_) != families_.end()) return;
  }
  // Reached also when nothing was highlighted, so any filter change that leaves rows gives a
  // highlight.
  if (rowCount() == 0)
    active_.reset();
  else
    active_ = row(0).family;
}

std::optional<std::string> VXMFontFamilyListModel::moveActive(int step) {
  const long count = long(rowCount());
  if (count == 0) return std::nullopt;
  // Where the highlight is: the row the keys left it on, else its family's
  // first row (the recent one when it is recent); -1 for none.
  long at = -1;
  if (active_index_ && long(*active_index_) < count && row(*active_index_).family == active_) at = long(*active_index_);
  if (at < 0 && active_)
    for (long i = 0; i < count; ++i)
      if (row(size_t(i)).family == *active_) {
        at = i;
        break;
      }
  // With five rows, Down from row 4 stays at 4; with no highlight, Up starts at 4 and Down at 0.
  const long target = std::clamp<long>(at >= 0 ? at + step : (step > 0 ? 0 : count - 1), 0, count - 1);
  const Row r = row(size_t(target));
  setActive(r.family);
  // Set after setActive(), which may clear it. With recents {A} and families {A, B}, Down from row
  // 0 reaches row 1, again A, with no second preview. The kept index 1 lets the next Down reach B;
  // a search by name would find row 0 again and never get past A.
  active_index_ = size_t(target);
  return r.id();
}

bool VXMFontFamilyListModel::chooseActive() {
  if (!active_) return false;
  chooseFamily(*active_);
  return true;
}

void VXMFontFamilyListModel::chooseFamily(const std::string& family) {
  // Set before the callback, so the handler already sees committed() as true; nothing in this
  // class resets it.
  committed_ = true;
  if (port_.choose) port_.choose(family);
}

}  // namespace vxm::palettes
