/*
 * Holds the text of the page field and turns it into jumps within the document. The field counts
 * from 1 and the pages source from 0. The buttons and Return share one clamped jump, which
 * rewrites the text and asks the source only for a different page.
 */
#include "app/window/page_control_model.h"

#include <algorithm>
#include <charconv>

std::optional<int64_t> vxmParseWholeNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Runs after one sign is taken off, so "-", "--3" and "1.5" are all refused.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // Read with the sign so that the 64-bit minimum still fits.
  std::string signed_text = (negative ? "-" : "") + std::string(text);
  int64_t value = 0;
  // from_chars takes a minus but no plus, so "+7" is read as "7". Digits beyond 64 bits give an
  // error and so no number.
  auto [end, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  if (ec != std::errc() || end != signed_text.data() + signed_text.size()) return std::nullopt;
  return value;
}

std::string vxmPageSizeText(std::optional<std::pair<double, double>> size, VXMSetupUnits unit) {
  // Written as a negated test so that NaN is refused along with zero and negative lengths.
  if (!size || !(size->first > 0) || !(size->second > 0)) return {};
  return vxmFormatPoints(unit, size->first) + " x " + vxmFormatPoints(unit, size->second) + " " +
         vxmUnitShortName(unit);
}

bool VXMPageControlModel::present() const { return pages_.navigable() && pages_.pageCount() >= 1; }

void VXMPageControlModel::pageChanged() { text_ = std::to_string(pages_.currentPageIndex() + 1); }

void VXMPageControlModel::goToPage(int64_t index) {
  // Never below 0, so the clamp's bounds stay in order without pages. Of 5 pages, index 9 becomes
  // 4 and the text "5".
  const int64_t last = std::max<int64_t>(pages_.pageCount() - 1, 0);
  const int64_t target = std::clamp<int64_t>(index, 0, last);
  text_ = std::to_string(target + 1);
  // The text is already corrected here, so an out-of-range entry is replaced even when no jump
  // follows.
  if (target == pages_.currentPageIndex()) return;
  pages_.goToPage(target);
}

void VXMPageControlModel::commit() {
  std::string_view t = text_;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!t.empty() && blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && blank(t.back())) t.remove_suffix(1);
  if (std::optional<int64_t> n = vxmParseWholeNumber(t)) {
    // number − 1 without overflow at the 64-bit minimum: below 1 is the first page.
    return goToPage(*n < 1 ? 0 : *n - 1);
  }
  pageChanged();
}

std::string VXMPageControlModel::countText() const { return "of " + std::to_string(pages_.pageCount()); }

std::string VXMPageControlModel::sizeText(VXMSetupUnits unit) const {
  return vxmPageSizeText(pages_.pageSize(pages_.currentPageIndex()), unit);
}
