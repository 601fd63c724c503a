#pragma once
// A small DER encoder: definite lengths, the types a certificate needs.

#include <cstdint>
#include <string>
#include <vector>

namespace pdfsig::der {

// The length octets: one byte below 128, else 0x80 + count, then the count's
// bytes most significant first, as few as needed.
std::string length(uint64_t n);
std::string tlv(uint8_t tag, const std::string& content);
std::string sequence(const std::vector<std::string>& items);
std::string set(const std::vector<std::string>& items);
// An INTEGER from big-endian magnitude bytes: leading zeros dropped (one kept),
// 0x00 put in front when the top bit is set.
std::string integer(std::string magnitude);
std::string integer(uint64_t value);
// An OBJECT IDENTIFIER from dotted text ("1.2.840.113549.1.1.11").
std::string oid(const std::string& dotted);
std::string null();
std::string boolean_true();
std::string utf8_string(const std::string& text);
std::string ia5_string(const std::string& text);
std::string octet_string(const std::string& bytes);
std::string bit_string(const std::string& bytes, uint8_t unused_bits = 0);
// UTCTime before 2050, GeneralizedTime from 2050 on (seconds since 1970, UTC).
std::string time(int64_t unix_seconds);
// [n] EXPLICIT, constructed context tag.
std::string explicit_tag(uint8_t n, const std::string& content);

}  // namespace pdfsig::der
