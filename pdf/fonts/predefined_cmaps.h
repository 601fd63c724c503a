// The predefined CMaps of composite fonts ("90ms-RKSJ-H", "GBK-EUC-H",
// "UniJIS-UTF8-H" ...) and the CID -> Unicode maps of Adobe's character
// collections (Japan1, GB1, CNS1, Korea1), read from Adobe's public CMap
// resources as the system's data package installs them (one folder per
// collection: "Adobe-Japan1/90ms-RKSJ-H", "Adobe-Japan1/Adobe-Japan1-UCS2").
//
// Each map is read once per process and shared; a name the resources do not
// hold, or any name that is not a plain CMap name, gives null, and callers
// then treat the font as they would without the resources.
//
// Threading: the lookups may be called from any thread.
#pragma once

#include <memory>
#include <string>

namespace pdfi::detail {
struct CMapData;
}
namespace pdft {
class ToUnicodeMap;
}

namespace pdff {

// The folder holding the collections' CMap folders.
const std::string& cmap_resource_dir();

// A predefined CMap by name, without the "/" ("90ms-RKSJ-H"): codespace
// ranges and code -> CID, with the maps it uses (usecmap) merged under it.
std::shared_ptr<const pdfi::detail::CMapData> predefined_cmap(const std::string& name,
                                                              const std::string& dir = cmap_resource_dir());

// The CID -> Unicode map of an Adobe collection by its /Ordering ("Japan1"):
// its "Adobe-<ordering>-UCS2" map, with the CID as a two-byte code.
std::shared_ptr<const pdft::ToUnicodeMap> collection_to_unicode(const std::string& ordering,
                                                                const std::string& dir = cmap_resource_dir());

}  // namespace pdff
