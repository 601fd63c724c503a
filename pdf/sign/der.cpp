/*
 * Builds DER values as byte strings from the inside out: each function returns a complete tag,
 * length and content, which can be passed as content to the next. Nearly all go through tlv, which
 * measures the finished content, so lengths never need patching afterwards.
 */
#include "pdf/sign/der.h"

#include <cstdio>
#include <ctime>

namespace pdfsig::der {

std::string length(uint64_t n)
{
    if (n < 128)
        return std::string(1, char(n));
    std::string bytes;
    // Takes the low byte first and puts each one in front: 300 gives 01 2C, and with the count the
    // result is 82 01 2C.
    for (; n; n >>= 8)
        bytes.insert(bytes.begin(), char(n & 0xFF));
    return char(0x80 + bytes.size()) + bytes;
}

std::string tlv(uint8_t tag, const std::string& content) { return char(tag) + length(content.size()) + content; }

namespace {
std::string joined(const std::vector<std::string>& items)
{
    std::string s;
    for (const auto& i : items)
        s += i;
    return s;
}
}  // namespace

std::string sequence(const std::vector<std::string>& items) { return tlv(0x30, joined(items)); }
// Items keep the order given, so a caller with several must pass them in the order DER asks for.
std::string set(const std::vector<std::string>& items) { return tlv(0x31, joined(items)); }

std::string integer(std::string m)
{
    size_t zeros = 0;
    // Stops before the last byte, so zero keeps one octet. The bytes 00 00 80 shrink to 80 and
    // then get a 00 in front, as a set top bit would read as negative: 02 02 00 80.
    while (zeros + 1 < m.size() && m[zeros] == 0)
        ++zeros;
    m.erase(0, zeros);
    if (m.empty())
        m = std::string(1, '\0');
    if (uint8_t(m[0]) & 0x80)
        m.insert(m.begin(), '\0');
    return tlv(0x02, m);
}

std::string integer(uint64_t value)
{
    std::string m;
    // Always eight bytes; the other overload trims them, so 65537 becomes 02 03 01 00 01.
    for (int shift = 56; shift >= 0; shift -= 8)
        m += char((value >> shift) & 0xFF);
    return integer(m);
}

std::string oid(const std::string& dotted)
{
    std::vector<uint64_t> arcs;
    uint64_t v = 0;
    // The added dot flushes the last arc. Only digits and dots are expected.
    for (char c : dotted + ".") {
        if (c == '.') {
            arcs.push_back(v);
            v = 0;
        } else {
            v = v * 10 + uint64_t(c - '0');
        }
    }
    std::string body;
    auto base128 = [&](uint64_t n) {
        std::string part(1, char(n & 0x7F));
        for (n >>= 7; n; n >>= 7)
            part.insert(part.begin(), char(0x80 | (n & 0x7F)));
        body += part;
    };
    // The first two arcs share one number: 1.2.840 gives 42, then 840 as 86 48, so 06 03 2A 86 48.
    base128(arcs.size() > 1 ? arcs[0] * 40 + arcs[1] : arcs[0] * 40);
    for (size_t i = 2; i < arcs.size(); ++i)
        base128(arcs[i]);
    return tlv(0x06, body);
}

// The explicit size keeps the zero byte, at which a plain C string would end.
std::string null() { return std::string("\x05\x00", 2); }
std::string boolean_true() { return std::string("\x01\x01\xFF", 3); }
std::string utf8_string(const std::string& text) { return tlv(0x0C, text); }
std::string ia5_string(const std::string& text) { return tlv(0x16, text); }
std::string octet_string(const std::string& bytes) { return tlv(0x04, bytes); }
std::string bit_string(const std::string& bytes, uint8_t unused_bits) { return tlv(0x03, char(unused_bits) + bytes); }

std::string time(int64_t unix_seconds)
{
    const std::time_t t = std::time_t(unix_seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    const int year = tm.tm_year + 1900;
    char buf[32];
    // The last second of 2049 is "491231235959Z"; the next is "20500101000000Z" under the other
    // tag.
    if (year < 2050) {
        std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d%02dZ", year % 100, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                      tm.tm_min, tm.tm_sec);
        return tlv(0x17, buf);
    }
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02dZ", year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return tlv(0x18, buf);
}

// Suits tag numbers up to 30, which fit in the tag byte: 3 gives A3.
std::string explicit_tag(uint8_t n, const std::string& content) { return tlv(uint8_t(0xA0 | n), content); }

}  // namespace pdfsig::der
