// The document information report: versions, size, counts, catalog
// features, signatures, output intents, encryption parameters, the /Info
// entries, the distinct page sizes and an inventory of the fonts, colour
// spaces, images and transparency the pages' resources name. Computed on
// demand from the open document; content streams are never interpreted.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdf/report/signatures.h"

namespace pdfm {
class Doc;
}

namespace pdfd {

// One distinct page geometry.
struct PageSizeRow {
    double w = 0, h = 0;          // media box, exchanged for /Rotate 90 and 270
    double cropW = 0, cropH = 0;  // crop box (likewise exchanged); 0 when not cropped
    int32_t rotate = 0;
    int32_t count = 0;
    int32_t firstPage = 0;  // 1-based among the live pages
};

struct FontRow {
    std::string name;  // base font, else the resource label
    std::string family;
    bool subset = false;
    std::string subtype;     // with its slash
    std::string cidSubtype;  // Type 0: the first descendant's /Subtype
    std::string encoding;
    std::string ordering;  // Type 0: the descendant's /CIDSystemInfo /Ordering
    bool embedded = false;
    std::string program;      // "/FontFile", "/FontFile2", "/FontFile3" or ""
    std::string programKind;  // "Type 1", "TrueType", "CFF (Type1C)", ...
    bool type3 = false;
    bool unreadable = false;
    bool inForm = false;  // every use lies inside form XObjects
    int32_t pages = 0;
};

struct ColorSpaceRow {
    std::string family;  // "DeviceRGB" ... "Pattern", "Unknown"
    int32_t components = 0;
    std::string detail;
    int32_t pages = 0;
    bool fromImage = false;
};

struct ImageCensus {
    int32_t count = 0;
    int32_t withAlpha = 0;
    int32_t stencilMasks = 0;
    int64_t maxPixels = 0;
    std::set<int64_t> bpc;
    std::set<std::string> filters;  // without slashes
    std::set<std::string> spaces;   // colour-space families
};

struct TransparencyCensus {
    bool any = false;
    int32_t pageGroups = 0;
    int32_t softMasks = 0;
    int32_t constantAlpha = 0;
    std::set<std::string> blendModes;
};

struct DocInfo {
    bool ok = false;
    std::string version, headerVersion, catalogVersion;
    int64_t fileSize = 0;
    int32_t objects = 0;
    bool linearized = false;
    bool xmp = false;
    std::string pdfa;  // part and conformance ("1B", "2U", "3")
    std::optional<bool> tagged;
    bool outline = false, acroForm = false, attachments = false;
    SignatureReport signatures;
    std::vector<std::string> outputIntents;
    bool encrypted = false;
    int32_t R = 0, P = 0, V = 0;
    std::string streamMethod, stringMethod;
    bool print = false, printHighRes = false, extract = false, accessibility = false, modify = false,
         annotate = false, fillForms = false, assemble = false;
    int32_t pageCount = 0, scannedPages = 0, croppedPages = 0;
    std::vector<PageSizeRow> sizes;
    std::vector<std::pair<std::string, std::string>> meta;
    int32_t fontsEmbedded = 0, fontsNotEmbedded = 0;
    std::vector<FontRow> fonts;
    std::vector<ColorSpaceRow> colorSpaces;
    ImageCensus images;
    TransparencyCensus transparency;
    std::vector<std::string> notes;
};

// Reads the report under the caller's document lock; every live page is
// scanned. A document without bytes and pages gives the empty record.
DocInfo read_info(pdfm::Doc& doc);
// Compact JSON; "{}" for the empty record. Strings that are not UTF-8 are
// written with U+FFFD for each bad byte.
std::string info_json(const DocInfo& info);

}  // namespace pdfd
