// The spot colour libraries of the New Swatch dialog: the two built-in lists
// (CSS named colours, Werner's nomenclature) and the libraries imported from
// swatch exchange files, each kept as one JSON file {"name", "colors"} in the
// "SpotLibraries" folder of the application's support folder. The store
// lists them (built-ins first, then the imported ones by name) and imports.
//
// Unreadable input imports and writes nothing: a file over 16 MiB is not
// read, a library file that cannot be written answers no id; both log one
// warning. Plain C++; main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VXMSpotColor {
  std::string id;  // fresh for every value made or read; never written
  std::string name;
  std::string hex;
  std::optional<double> c = std::nullopt, m = std::nullopt, y = std::nullopt, k = std::nullopt;  // percent
  bool operator==(const VXMSpotColor&) const = default;
  // All four CMYK values present.
  bool isProcess() const { return c && m && y && k; }
};

struct VXMSpotLibrary {
  std::string id;  // "css", "werner", or "ase:" and the library's name
  std::string name;
  std::vector<VXMSpotColor> colors;
  bool isBuiltin = false;
};

class VXMSpotLibraryStore {
 public:
  // The folder holding the library files; by default "SpotLibraries" in
  // the application's support folder. The store reloads it at once.
  explicit VXMSpotLibraryStore(std::optional<std::filesystem::path> folder = std::nullopt);

  static const VXMSpotLibrary& cssLibrary();
  static const VXMSpotLibrary& wernerLibrary();

  // The built-ins, then the imported libraries.
  std::vector<VXMSpotLibrary> libraries() const;
  const std::vector<VXMSpotLibrary>& imported() const { return imported_; }
  // Told whenever `imported` changed.
  std::function<void()> changed;

  // The folder, created on the way (also answered after a failed creation);
  // none without a support folder.
  std::optional<std::filesystem::path> folderURL() const;
  void reload();
  // The id of the new library, or none when the file gave no colour, was too
  // large or could not be read, or its library file could not be written.
  std::optional<std::string> importASE(const std::filesystem::path& file);

  // The library file's name for a library name: control characters and "/"
  // replaced by "-", no leading ".", at most 200 bytes (whole UTF-8
  // characters), then ".json".
  static std::string libraryFileName(std::string_view libraryName);
  // The JSON of a library file; none when it is not one.
  static std::optional<VXMSpotLibrary> decodeLibraryFile(std::string_view text);
  static std::optional<std::string> encodeLibraryFile(const std::string& name, const std::vector<VXMSpotColor>& colors);

 private:
  std::optional<std::filesystem::path> folder_;
  bool custom_folder_ = false;
  std::vector<VXMSpotLibrary> imported_;
};
