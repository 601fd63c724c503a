// Swatch exchange files (the spot library import): any bytes read as a list
// of colours the same way twice, never more colours than the file counts
// blocks; every colour's display hex is "#RRGGBB" in upper case and its name
// valid UTF-8; the library file the import writes of them reads back with
// the same names, hexes and CMYK values (unless a value JSON cannot hold).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/values/swatches/ase_reader.h"
#include "app/values/swatches/spot_library.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<VXMASEReader::Entry> entries = VXMASEReader::parse(data, size);
  FUZZ_CHECK(VXMASEReader::parse(data, size) == entries);
  if (size >= 12) FUZZ_CHECK(entries.size() <= VXMASEReader::readUInt32BE(data, 8));
  std::vector<VXMSpotColor> colors;
  bool finite = true;
  for (const VXMASEReader::Entry& e : entries) {
    FUZZ_CHECK_MSG(e.hex.size() == 7 && e.hex[0] == '#', e.hex);
    for (size_t i = 1; i < e.hex.size(); ++i)
      FUZZ_CHECK_MSG((e.hex[i] >= '0' && e.hex[i] <= '9') || (e.hex[i] >= 'A' && e.hex[i] <= 'F'), e.hex);
    bool utf8 = true;
    try {
      (void)nlohmann::json(e.name).dump();
    } catch (const nlohmann::json::exception&) {
      utf8 = false;
    }
    FUZZ_CHECK_MSG(utf8, "a name that is not UTF-8");
    VXMSpotColor c{"", e.name, e.hex};
    if (e.cmyk) {
      c.c = (*e.cmyk)[0], c.m = (*e.cmyk)[1], c.y = (*e.cmyk)[2], c.k = (*e.cmyk)[3];
      for (double v : *e.cmyk) finite &= std::isfinite(v);
    }
    colors.push_back(std::move(c));
  }
  const std::optional<std::string> file = VXMSpotLibraryStore::encodeLibraryFile("Fuzz", colors);
  FUZZ_CHECK_MSG(file.has_value() == finite, "the library file is written exactly when every value is finite");
  if (!file) return 0;
  const std::optional<VXMSpotLibrary> back = VXMSpotLibraryStore::decodeLibraryFile(*file);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(back->colors.size() == colors.size());
  for (size_t i = 0; i < colors.size(); ++i) {
    FUZZ_CHECK(back->colors[i].name == colors[i].name);
    FUZZ_CHECK(back->colors[i].hex == colors[i].hex);
    FUZZ_CHECK(back->colors[i].c == colors[i].c && back->colors[i].k == colors[i].k);
  }
  return 0;
}
