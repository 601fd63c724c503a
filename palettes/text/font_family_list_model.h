// The font family list without its widget: the entries split into the recent
// families and the full list, filtered by the search text and the category
// ("VXMFontFilterCategory" in the user defaults: "all", "variants",
// "variable"; shared by every list, kept across launches), the row sample
// made from the user's text, the highlighted family moved by the mouse and
// the arrow keys (each move previews it), and the choice. Plain C++, main
// thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class UserDefaults;
}

namespace vxm::palettes {

enum class VXMFontFamilyCategory { all, variants, variable };

// "all", "variants", "variable"; none for any other text.
std::optional<VXMFontFamilyCategory> fontFamilyCategoryFromRaw(std::string_view raw);
const char* fontFamilyCategoryRaw(VXMFontFamilyCategory category);
// "All", "Variants", "Variable".
const char* fontFamilyCategoryLabel(VXMFontFamilyCategory category);

inline constexpr std::string_view kFontFilterCategoryKey = "VXMFontFilterCategory";

class VXMFontFamilyListModel {
 public:
  struct Port {
    // The catalogue's questions (font_families.h).
    std::function<bool(const std::string&)> hasMultipleFaces;
    std::function<bool(const std::string&)> isVariable;
    std::function<bool(const std::string&)> hasColorGlyphs;
    // The case folding of the user's locale (none: ASCII letters only).
    std::function<std::string(const std::string&)> fold;
    // The preview of a highlighted family (VXMFontPreview::hover).
    std::function<void(const std::string& family)> hover;
    // The choice (the picker's handler).
    std::function<void(const std::string& family)> choose;
  };
  struct Split {
    std::vector<std::string> recents, families;
  };
  // A row of the list: the family and whether it is in the recent section.
  struct Row {
    std::string family;
    bool recent = false;
    // "r:" or "a:" and the family.
    std::string id() const { return (recent ? "r:" : "a:") + family; }
  };

  VXMFontFamilyListModel(std::vector<std::string> entries, std::string selection, Port port,
                         platform::UserDefaults& defaults);

  // The first ten characters of the text with its runs of white space and
  // line breaks made single spaces, trimmed; "Sample" when nothing is left.
  static std::string sampleText(std::string_view previewText);
  // Recents between the header and the separator; "— mixed —" dropped.
  static Split splitFamilies(const std::vector<std::string>& entries);

  const std::vector<std::string>& entries() const { return entries_; }
  const std::string& selection() const { return selection_; }
  // Every family of the entries, recents first (the prewarm's list).
  std::vector<std::string> allFamilies() const;

  const std::string& query() const { return query_; }
  // The search text; the highlight is kept when its family still shows,
  // else moves to the first row (without a preview).
  void setQuery(std::string query);
  VXMFontFamilyCategory category() const;
  void setCategory(VXMFontFamilyCategory category);

  const std::vector<std::string>& filteredRecents() const { return recents_; }
  const std::vector<std::string>& filteredFamilies() const { return families_; }
  size_t rowCount() const { return recents_.size() + families_.size(); }
  Row row(size_t index) const;

  const std::string& sample() const { return sample_; }
  void setPreviewText(std::string_view previewText);

  const std::optional<std::string>& active() const { return active_; }
  bool committed() const { return committed_; }

  // The list appeared: the sample made, the selection highlighted unless it
  // is a marker. Answers the row to centre ("a:" and the selection), if any.
  std::optional<std::string> appear(std::string_view previewText);
  // The pointer entered a row, or the keys moved there: highlight and
  // preview (nothing when that family is highlighted and previewed already).
  void setActive(const std::string& family);
  // Down (+1) or Up (-1) through both sections, clamped at the ends; a first
  // step starts at the first (down) or the last (up) row. Answers the id of
  // the row to scroll into view; none for an empty list.
  std::optional<std::string> moveActive(int step);
  // Return: the highlighted family is chosen; false (nothing done) without one.
  bool chooseActive();
  void chooseFamily(const std::string& family);

 private:
  void refilter();
  void revalidateActive();
  // The category's test.
  bool passes(const std::string& family) const;
  std::string folded(const std::string& text) const;

  std::vector<std::string> entries_;
  Split split_;
  std::vector<std::string> split_folded_recents_, split_folded_families_;
  std::string selection_;
  Port port_;
  platform::UserDefaults& defaults_;
  std::string query_;
  std::vector<std::string> recents_, families_;
  std::string sample_ = "Sample";
  std::optional<std::string> active_;
  // The family last handed to the preview.
  std::optional<std::string> previewed_;
  // Where the arrow keys last left the highlight (a recent family shows twice).
  std::optional<size_t> active_index_;
  bool committed_ = false;
};

}  // namespace vxm::palettes
