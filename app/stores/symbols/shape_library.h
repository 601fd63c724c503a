// The built-in shape library: twelve sections, one JSON file each under
// the resources' "plimbard/shapelib" ({"data": {key: path data}}), read
// once when the symbols store is made. Plain C++.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VXMLibrarySymbol {
  std::string id;    // section id + "/" + key
  std::string key;
  std::string name;  // libraryDisplayName(key)
  std::string d;     // the path data (the "symbol" section's without its frame)
  bool operator==(const VXMLibrarySymbol&) const = default;
};

struct VXMLibrarySection {
  std::string id;
  std::string name;
  std::vector<VXMLibrarySymbol> items;
  bool operator==(const VXMLibrarySection&) const = default;
};

// The sections in library order: (id, display name).
const std::vector<std::pair<std::string, std::string>>& vxmLibrarySectionTable();

// "raph_" dropped, split at "_", each piece's first letter upper-cased,
// joined with blanks: arrow_left gives "Arrow Left".
std::string libraryDisplayName(std::string_view key);

// One section file's "data" as (key, path data) sorted by key; none when the
// text is not an object with a "data" object of strings.
std::optional<std::vector<std::pair<std::string, std::string>>> vxmDecodeShapeContent(std::string_view text);

// The section from its file in the folder (its id + ".json"): none (with the
// warning "VXMSymbols: shapelib/<id>.json not readable at <path>") when the
// file cannot be read or decoded, none without a line when it has no shape.
std::optional<VXMLibrarySection> vxmLoadLibrarySection(const std::string& folder, const std::string& id,
                                                       const std::string& name);
// Every section of the table that loads, in order.
std::vector<VXMLibrarySection> vxmLoadShapeLibrary(const std::string& folder);

// Sections (all for "__all__", else the one chosen) filtered by the query
// (spaces and tabs trimmed, any case) on item names and keys; sections left
// empty are dropped.
std::vector<VXMLibrarySection> vxmVisibleSections(const std::vector<VXMLibrarySection>& sections,
                                                  const std::string& sectionId, const std::string& filter);

// The library thumbnail's markup: an svg root with one black path.
std::string vxmLibraryShapeMarkup(const VXMLibrarySymbol& item);
