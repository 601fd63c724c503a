// ToUnicode CMaps of PDF fonts: code -> Unicode text (UTF-8), and the
// UTF-16 and UTF-8 helpers of the text layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/tolvendi/code_point.h"

namespace pdft {

// Mappings one map takes at most; the rest of a stream is not read (a small
// stream of many ranges could otherwise map billions of codes).
inline constexpr size_t kMaxToUnicodeMappings = size_t(1) << 20;

class ToUnicodeMap {
public:
    // At least one code is mapped (set by finish).
    bool has_mappings = false;
    // Longest source code in bytes met in codespace ranges and mappings.
    int32_t max_code_bytes = 1;

    // (found, text): a mapped code may have an empty text.
    std::pair<bool, std::string_view> lookup(uint32_t code) const;
    // Mapped codes, 16-bit and wide.
    size_t size() const { return entries_.size() + wide_.size(); }

    // Maps a code (the later mapping of a code wins); false once the map
    // holds kMaxToUnicodeMappings mappings (nothing is added then).
    bool add(uint32_t code, std::string_view text);
    // Sorts, drops replaced mappings and sets has_mappings; called once
    // parsing ends.
    void finish();

private:
    struct Entry {
        uint16_t code = 0;
        size_t offset = 0;
        size_t length = 0;
    };
    struct Span {
        size_t offset = 0;
        size_t length = 0;
    };
    std::vector<Entry> entries_;
    std::map<uint32_t, Span> wide_;
    std::string text_;
    size_t added_ = 0;
    bool needs_compaction_ = false;
    bool needs_sort_ = false;
};

// Reads a ToUnicode CMap: codespace ranges, bfchar and bfrange sections
// (ranges of at most 65,536 codes; array destinations). Everything else is
// passed over; odd hex digits, stray words and unclosed sections give fewer
// mappings, never an error.
ToUnicodeMap parse_to_unicode(std::string_view bytes);

// UTF-16BE to UTF-8: surrogate pairs joined, a lone surrogate read as
// U+FFFD, zero values dropped, a final odd byte ignored.
std::string utf16be_to_utf8(std::string_view bytes);
// Appends the UTF-8 form of a code point (U+FFFD for a surrogate or a value
// above U+10FFFF).
using tolvendi::append_utf8;
// The one code point of a text that is exactly one well-formed UTF-8
// sequence, or -1.
int64_t single_code_point(std::string_view text);

}  // namespace pdft
