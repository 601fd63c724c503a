/*
 * Turns swatch exchange files into JSON library files on disk and keeps an in-memory list of what
 * that folder holds. An import reads the file, parses its colours, writes one library file and
 * then rebuilds the list from the folder, so the disk is the single source and the list is never
 * patched by hand. Encoding and decoding are a pair: the text one writes must be accepted by the
 * other, or an imported library would vanish at the next reload. The built-in lists stay outside
 * this cycle and are only joined to the imported ones when the libraries are asked for.
 */
#include "app/values/swatches/spot_library.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <locale>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/values/swatches/ase_reader.h"
#include "app/values/swatches/spot_tables.h"
#include "app/values/swatches/swatch.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/tolvendi/logger.h"

namespace {

// Every colour gets a new id here, so the callers keep the result in a static: built again, the
// same list would compare unequal.
VXMSpotLibrary spotBuiltin(const char* id, const char* name, const std::pair<const char*, const char*>* table,
                           size_t count) {
  VXMSpotLibrary lib{id, name, {}, true};
  for (size_t i = 0; i < count; ++i) lib.colors.push_back({VXMSwatch::newId(), table[i].first, table[i].second});
  return lib;
}

std::string spotLower(std::string text) {
  // tolower is undefined for negative values other than EOF, hence the cast through unsigned char
  // for bytes from 0x80 up.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A file's bytes, none when it cannot be read or is larger than `limit`.
std::optional<std::string> spotRead(const std::filesystem::path& file, size_t limit, bool* tooLarge = nullptr) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return std::nullopt;
  // The size is checked before anything is loaded, so an oversized file costs no memory. A file of
  // exactly `limit` bytes still passes.
  if (size > limit) {
    if (tooLarge) *tooLarge = true;
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

VXMSpotLibraryStore::VXMSpotLibraryStore(std::optional<std::filesystem::path> folder)
    : folder_(std::move(folder)), custom_folder_(folder_.has_value()) {
  // `changed` is still empty at this point, so this first load tells nobody.
  reload();
}

const VXMSpotLibrary& VXMSpotLibraryStore::cssLibrary() {
  static const VXMSpotLibrary lib = spotBuiltin("css", "CSS / X11 Named Colors", vxm::swatches::kCSSNamedColors,
                                                std::size(vxm::swatches::kCSSNamedColors));
  return lib;
}

const VXMSpotLibrary& VXMSpotLibraryStore::wernerLibrary() {
  static const VXMSpotLibrary lib = spotBuiltin("werner", "Werner's Nomenclature (1814)",
                                                vxm::swatches::kWernerColors, std::size(vxm::swatches::kWernerColors));
  return lib;
}

std::vector<VXMSpotLibrary> VXMSpotLibraryStore::libraries() const {
  std::vector<VXMSpotLibrary> out{cssLibrary(), wernerLibrary()};
  out.insert(out.end(), imported_.begin(), imported_.end());
  return out;
}

// Resolved anew at each call: a default store does not remember the support folder, while a store
// given a folder uses that one and does not ask for it.
std::optional<std::filesystem::path> VXMSpotLibraryStore::folderURL() const {
  std::optional<std::filesystem::path> folder = folder_;
  if (!custom_folder_) {
    const std::optional<std::filesystem::path> support = platform::app_folders().app_support;
    if (!support) return std::nullopt;
    folder = *support / "SpotLibraries";
  }
  std::error_code ec;
  if (!std::filesystem::exists(*folder, ec)) platform::create_folders(*folder);
  return folder;
}

// Strict about the shape: one colour without a string name and hex, or with a CMYK value that is
// not a number, rejects the whole file. The colours get new ids on every decoding, so an imported
// colour's id does not survive a reload.
std::optional<VXMSpotLibrary> VXMSpotLibraryStore::decodeLibraryFile(std::string_view text) {
  // The last argument turns exceptions off; malformed text comes back as a discarded value
  // instead.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto name = j.find("name");
  auto colors = j.find("colors");
  if (name == j.end() || !name->is_string() || colors == j.end() || !colors->is_array()) return std::nullopt;
  // The id is made from the name inside the file, not from the file's name, so two files holding
  // the same name give libraries with the same id.
  VXMSpotLibrary lib{"ase:" + name->get<std::string>(), name->get<std::string>(), {}, false};
  for (const nlohmann::json& c : *colors) {
    if (!c.is_object()) return std::nullopt;
    auto n = c.find("name");
    auto h = c.find("hex");
    if (n == c.end() || !n->is_string() || h == c.end() || !h->is_string()) return std::nullopt;
    VXMSpotColor color{VXMSwatch::newId(), n->get<std::string>(), h->get<std::string>()};
    for (auto [key, field] : {std::pair{"c", &color.c}, {"m", &color.m}, {"y", &color.y}, {"k", &color.k}}) {
      auto v = c.find(key);
      // A missing or null component stays absent, and isProcess() is then false for the colour.
      if (v == c.end() || v->is_null()) continue;
      if (!v->is_number()) return std::nullopt;
      *field = v->get<double>();
    }
    lib.colors.push_back(std::move(color));
  }
  return lib;
}

std::optional<std::string> VXMSpotLibraryStore::encodeLibraryFile(const std::string& name,
                                                                  const std::vector<VXMSpotColor>& colors) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const VXMSpotColor& c : colors) {
    nlohmann::ordered_json o = {{"name", c.name}, {"hex", c.hex}};
    for (auto [key, field] : {std::pair{"c", &c.c}, {"m", &c.m}, {"y", &c.y}, {"k", &c.k}})
      if (*field) {
        // The JSON library writes NaN and infinity as null, which decoding would take for an
        // absent value, so such a colour refuses the whole library instead of losing a component
        // silently.
        if (!std::isfinite(**field)) return std::nullopt;
        o[key] = **field;
      }
    list.push_back(std::move(o));
  }
  // dump() throws on strings that are not valid UTF-8, as a file name used as the library name can
  // be.
  try {
    return nlohmann::ordered_json{{"name", name}, {"colors", std::move(list)}}.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

void VXMSpotLibraryStore::reload() {
  std::vector<VXMSpotLibrary> found;
  if (const std::optional<std::filesystem::path> folder = folderURL()) {
    std::error_code ec;
    // With the error code overloads a folder that cannot be listed ends the loop without throwing,
    // and the libraries found so far are kept.
    for (std::filesystem::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::filesystem::path& path = it->path();
      if (spotLower(path.extension().string()) != ".json") continue;
      const std::optional<std::string> text = spotRead(path, VXMASEReader::kMaxBytes);
      if (!text) continue;
      std::optional<VXMSpotLibrary> lib = decodeLibraryFile(*text);
      if (lib && !lib->colors.empty()) found.push_back(std::move(*lib));
    }
  }
  const std::collate<char>& collate = std::use_facet<std::collate<char>>(std::locale());
  // Names equal but for case keep the order in which the folder listed them.
  std::stable_sort(found.begin(), found.end(), [&](const VXMSpotLibrary& a, const VXMSpotLibrary& b) {
    const std::string x = spotLower(a.name), y = spotLower(b.name);
    return collate.compare(x.data(), x.data() + x.size(), y.data(), y.data() + y.size()) < 0;
  });
  // The new list is in place before the callback runs, so a listener reading imported() sees it.
  // The callback runs on every reload, even when the folder gave the same libraries.
  imported_ = std::move(found);
  if (changed) changed();
}

std::string VXMSpotLibraryStore::libraryFileName(std::string_view libraryName) {
  std::string safe;
  // Bytes from 0x80 up pass unchanged, which keeps UTF-8 names whole: "Inks/2" becomes "Inks-2".
  for (unsigned char c : libraryName) safe += (c < 0x20 || c == 0x7F || c == '/') ? '-' : char(c);
  while (!safe.empty() && safe.front() == '.') safe.erase(safe.begin());
  if (safe.size() > 200) {
    // Steps back from a continuation byte to the start of its character. A three-byte character at
    // bytes 199 to 201 puts the cut at 199 and is left out entirely.
    size_t cut = 200;
    while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
    safe.resize(cut);
  }
  // Reached by an empty name or one made only of dots, such as "...".
  if (safe.empty()) safe = "Library";
  return safe + ".json";
}

std::optional<std::string> VXMSpotLibraryStore::importASE(const std::filesystem::path& file) {
  bool tooLarge = false;
  const std::optional<std::string> bytes = spotRead(file, VXMASEReader::kMaxBytes, &tooLarge);
  if (tooLarge) tolvendi::ALog.log_warn("spot libraries: " + file.filename().string() + " is larger than 16 MiB, not read");
  if (!bytes) return std::nullopt;
  const std::vector<VXMASEReader::Entry> entries =
      VXMASEReader::parse(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  if (entries.empty()) return std::nullopt;
  // The library is named after the file without its extension, so importing another file of the
  // same name replaces the earlier library.
  const std::string name = file.stem().string();
  std::vector<VXMSpotColor> colors;
  for (const VXMASEReader::Entry& e : entries) {
    VXMSpotColor c{VXMSwatch::newId(), e.name, e.hex};
    if (e.cmyk) c.c = (*e.cmyk)[0], c.m = (*e.cmyk)[1], c.y = (*e.cmyk)[2], c.k = (*e.cmyk)[3];
    colors.push_back(std::move(c));
  }
  bool written = false;
  const std::optional<std::filesystem::path> folder = folderURL();
  // Without a folder or an encodable text `written` stays false, and both end in the same warning
  // as a failed write.
  if (const std::optional<std::string> text = folder ? encodeLibraryFile(name, colors) : std::nullopt) {
    // Beside, then renamed over: a library imported again onto a full disk keeps the one it had.
    written = !platform::write_file_atomic(*folder / libraryFileName(name), *text);
  }
  // Runs after a failed write as well, so listeners are told in either case, before this method
  // returns.
  reload();
  if (!written) {
    tolvendi::ALog.log_warn("spot libraries: the library \"" + name + "\" could not be written, nothing imported");
    return std::nullopt;
  }
  // The same form decodeLibraryFile gives, so the caller can find the new library in the reloaded
  // list by this id.
  return "ase:" + name;
}
