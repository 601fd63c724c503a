/*
 * Loads the built-in shapes from their section files and filters them for display. Loading walks
 * the section table, decodes a file into sorted pairs and turns these into symbols; a section that
 * fails is left out while the rest still load. Filtering works on copies, so the loaded sections
 * stay complete for the next query.
 */
#include "app/stores/symbols/shape_library.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/stores/symbols/shape_path.h"
#include "platform/tolvendi/logger.h"

namespace {

std::string shape_library_lower(std::string s) {
  // tolower() needs a value in the unsigned char range; a negative char, as in UTF-8 text, would
  // be undefined behaviour.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& vxmLibrarySectionTable() {
  // The first text of a pair is the file's stem, the section's id and the prefix of its item ids,
  // so it cannot be changed alone.
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"0basic", "Basic"},       {"arrow", "Arrows"},          {"symbol", "Symbols"},
      {"object", "Objects"},     {"nature", "Nature"},         {"ui", "User Interface"},
      {"weather", "Weather & Time"}, {"music", "Music"},       {"flowchart", "Flowchart"},
      {"dialog_balloon", "Dialog baloons"}, {"game", "Cards & Chess"}, {"math", "Math"}};
  return table;
}

std::string libraryDisplayName(std::string_view key) {
  if (key.substr(0, 5) == "raph_") key.remove_prefix(5);
  std::string out;
  size_t i = 0;
  while (i <= key.size()) {
    // At the last piece find() gives npos, which min() turns into the key's end; i then passes the
    // size and the loop stops. Doubled underscores make empty pieces, which are skipped: "a__b"
    // gives "A B".
    const size_t j = std::min(key.find('_', i), key.size());
    std::string piece(key.substr(i, j - i));
    if (!piece.empty()) {
      if (std::isalpha(static_cast<unsigned char>(piece[0])))
        piece[0] = char(std::toupper(static_cast<unsigned char>(piece[0])));
      if (!out.empty()) out += ' ';
      out += piece;
    }
    i = j + 1;
  }
  return out;
}

std::optional<std::vector<std::pair<std::string, std::string>>> vxmDecodeShapeContent(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // fails the next test.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto data = j.find("data");
  if (data == j.end() || !data->is_object()) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [key, value] : data->items()) {
    // One value of another type rejects the whole section, not just its own entry.
    if (!value.is_string()) return std::nullopt;
    out.emplace_back(key, value.get<std::string>());
  }
  // The order is by bytes, so "a10" comes before "a2".
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

std::optional<VXMLibrarySection> vxmLoadLibrarySection(const std::string& folder, const std::string& id,
                                                       const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(folder) / (id + ".json");
  std::ifstream in(path, std::ios::binary);
  std::optional<std::vector<std::pair<std::string, std::string>>> content;
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    content = vxmDecodeShapeContent(text.str());
  }
  // Reached both when the file did not open and when its text did not decode.
  if (!content) {
    tolvendi::ALog.log_warn("VXMSymbols: shapelib/" + id + ".json not readable at " + path.string());
    return std::nullopt;
  }
  VXMLibrarySection section{id, name, {}};
  for (const auto& [key, d] : *content) {
    if (d.empty()) continue;
    // The section id in front keeps equal keys of two sections apart, which matters because
    // thumbnails are cached by item id. Frames are looked for in the "symbol" section alone.
    section.items.push_back({id + "/" + key, key, libraryDisplayName(key), id == "symbol" ? VXMShapePath::dropFrame(d) : d});
  }
  if (section.items.empty()) return std::nullopt;
  return section;
}

std::vector<VXMLibrarySection> vxmLoadShapeLibrary(const std::string& folder) {
  std::vector<VXMLibrarySection> out;
  for (const auto& [id, name] : vxmLibrarySectionTable())
    if (std::optional<VXMLibrarySection> s = vxmLoadLibrarySection(folder, id, name)) out.push_back(std::move(*s));
  return out;
}

std::vector<VXMLibrarySection> vxmVisibleSections(const std::vector<VXMLibrarySection>& sections,
                                                  const std::string& sectionId, const std::string& filter) {
  std::vector<VXMLibrarySection> base;
  for (const VXMLibrarySection& s : sections)
    if (sectionId == "__all__" || s.id == sectionId) base.push_back(s);
  const size_t a = filter.find_first_not_of(" \t");
  if (a == std::string::npos) return base;
  // The filter has a non-blank character here, so the second search succeeds: " Arrow " gives a =
  // 1, last = 5 and a length of 5.
  const std::string query = shape_library_lower(filter.substr(a, filter.find_last_not_of(" \t") - a + 1));
  std::vector<VXMLibrarySection> out;
  for (VXMLibrarySection& s : base) {
    std::erase_if(s.items, [&](const VXMLibrarySymbol& item) {
      // An item goes when neither text matches: "arrow l" finds the name "Arrow Left", "arrow_l"
      // its key.
      return shape_library_lower(item.name).find(query) == std::string::npos &&
             shape_library_lower(item.key).find(query) == std::string::npos;
    });
    if (!s.items.empty()) out.push_back(std::move(s));
  }
  return out;
}

// VXMSymbolsStore::libraryThumbnail() inserts its view box by counting past this root's opening
// text, so the two must be changed together.
std::string vxmLibraryShapeMarkup(const VXMLibrarySymbol& item) {
  return R"(<svg xmlns="http://www.w3.org/2000/svg"><path d=")" + item.d + R"(" fill="black"/></svg>)";
}
