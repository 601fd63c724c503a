// Font records and character maps. Private to pdf/render.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/core/qpdf.h"
#include "pdf/render/interp.h"

namespace pdfi::detail {

// Entries a character map may define (code ranges count once per code).
inline constexpr size_t kMaxCMapEntries = 1u << 20;
// usecmap chains followed.
inline constexpr int kMaxCMapDepth = 4;

// A CMap: codespace ranges (how many bytes a code takes) and code -> CID.
struct CMapData {
    struct Space {
        int bytes = 2;
        uint32_t low = 0, high = 0;
    };
    struct Range {
        uint32_t low = 0, high = 0;
        uint32_t cid = 0;
    };
    std::vector<Space> spaces;   // empty: two-byte codes
    std::vector<Range> ranges;   // sorted by low
    bool identity = false;       // usecmap of an Identity map
    bool vertical = false;

    // Reads the next code from s[at..n); answers its length (at least 1).
    int next_code(const uint8_t* s, size_t at, size_t n, uint32_t* code) const;
    uint32_t cid_of(uint32_t code) const;
};

// Parses a CMap stream (usecmap of Identity-H/V honoured, of a predefined
// CMap through the installed resources, other names ignored); null when
// nothing usable is in it.
std::shared_ptr<const CMapData> parse_cmap_stream(QPDFObjectHandle stream, int depth);
// Parses CMap text.
std::shared_ptr<const CMapData> parse_cmap_text(const std::string& text);
// /W of a CIDFont into CID -> width.
void read_cid_widths(QPDFObjectHandle w, std::unordered_map<uint32_t, float>& out);
// A CID font's /W2 array: CID -> vertical advance and the position of its
// vertical origin ("c [w1 vx vy ...]" and "first last w1 vx vy").
void read_cid_vertical_metrics(QPDFObjectHandle w2, std::unordered_map<uint32_t, FontRef::VerticalMetrics>& out);
// A /ToUnicode map: code -> first code point of its text.
void read_to_unicode(QPDFObjectHandle stream, std::unordered_map<uint32_t, uint32_t>& out);

// Builds the record of a font dictionary (anything else gives Helvetica).
FontRefPtr build_font_ref(pdfm::Doc& doc, QPDFObjectHandle font, RenderStats* stats);

}  // namespace pdfi::detail
