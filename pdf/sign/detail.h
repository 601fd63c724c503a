#pragma once
// Writer helpers over qpdf's objects (internal to pdf/sign).

#include <cstdint>
#include <map>
#include <string>

#include "pdf/core/qpdf.h"

namespace pdfsig {

// One code point of UTF-8 at `i`, advancing past it. A stray or cut-short
// sequence gives U+FFFD and moves one byte; a surrogate or a value above
// U+10FFFF gives U+FFFD.
uint32_t next_code_point(const std::string& utf8, size_t& i);

// "<<" every existing key in byte order with its new text (when `changes`
// holds it) or its unparse text, then the new keys, " >>". Nothing is removed.
std::string rewrite_dictionary(QPDFObjectHandle object, const std::map<std::string, std::string>& changes);
// "[" each element's unparse text, the new element, " ]"; "[ element ]" for a non-array.
std::string array_with(QPDFObjectHandle array, const std::string& element);
// " /Root ..", " /Info ..", " /ID .." for those the trailer holds (not null).
std::string trailer_carry(QPDFObjectHandle trailer);

}  // namespace pdfsig
