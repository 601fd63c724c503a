#pragma once
// Damaged copies of PDF files, made deterministically from a seed: bytes
// flipped anywhere, the file cut short, garbage written over part of the
// cross-reference data, garbage written over part of a stream's data. The
// same file, kind and seed always give the same bytes.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace damagetest {

enum class Damage { flips, truncation, xref_garbage, stream_garbage };

inline const char* damage_name(Damage d)
{
    switch (d) {
    case Damage::flips: return "flips";
    case Damage::truncation: return "truncation";
    case Damage::xref_garbage: return "xref-garbage";
    case Damage::stream_garbage: return "stream-garbage";
    }
    return "?";
}

// splitmix64: small, fast and the same everywhere.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next()
    {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // A number in [lo, hi] (hi >= lo).
    size_t in(size_t lo, size_t hi) { return lo + static_cast<size_t>(next() % (hi - lo + 1)); }
    char byte() { return static_cast<char>(next() & 0xff); }

private:
    uint64_t state_;
};

// Where the cross-reference data of a file lies: each "xref" table (from
// the keyword to its trailer) and each cross-reference stream's data.
inline std::vector<std::pair<size_t, size_t>> xref_spans(const std::string& s)
{
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t p = s.find("xref"); p != std::string::npos; p = s.find("xref", p + 4)) {
        const bool keyword = (p == 0 || s[p - 1] == '\n' || s[p - 1] == '\r' || s[p - 1] == ' ') &&
                             p + 4 < s.size() && (s[p + 4] == '\n' || s[p + 4] == '\r' || s[p + 4] == ' ');
        if (!keyword || (p >= 5 && s.compare(p - 5, 5, "start") == 0))
            continue;
        const size_t end = s.find("trailer", p);
        if (end != std::string::npos && end > p + 5)
            spans.emplace_back(p + 5, end);
    }
    for (size_t p = s.find("/XRef"); p != std::string::npos; p = s.find("/XRef", p + 5)) {
        const size_t data = s.find("stream", p);
        if (data == std::string::npos)
            break;
        size_t from = data + 6;
        if (from < s.size() && s[from] == '\r')
            ++from;
        if (from < s.size() && s[from] == '\n')
            ++from;
        const size_t end = s.find("endstream", from);
        if (end != std::string::npos && end > from)
            spans.emplace_back(from, end);
    }
    return spans;
}

// The data of each stream: from behind "stream" and its end of line to
// "endstream".
inline std::vector<std::pair<size_t, size_t>> stream_spans(const std::string& s)
{
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t p = s.find("stream"); p != std::string::npos; p = s.find("stream", p + 6)) {
        if (p >= 3 && s.compare(p - 3, 3, "end") == 0)
            continue;
        size_t from = p + 6;
        if (from < s.size() && s[from] == '\r')
            ++from;
        if (from >= s.size() || s[from] != '\n')
            continue;
        ++from;
        const size_t end = s.find("endstream", from);
        if (end == std::string::npos)
            break;
        if (end > from + 4)
            spans.emplace_back(from, end);
        p = end + 3;
    }
    return spans;
}

// Writes `count` random bytes over s from `at` on (within s).
inline void garble(std::string& s, size_t at, size_t count, Random& r)
{
    for (size_t i = at; i < s.size() && i < at + count; ++i)
        s[i] = r.byte();
}

// A damaged copy of `file`. `seed` picks the damage; a file without
// cross-reference or stream data to garble gets byte flips instead.
inline std::string damaged(const std::string& file, Damage kind, uint64_t seed)
{
    std::string s = file;
    Random r(seed * 4 + static_cast<uint64_t>(kind) + 1);
    if (s.size() < 64)
        return s.substr(0, s.size() / 2);
    auto flips = [&] {
        const size_t n = r.in(1, 16);
        for (size_t i = 0; i < n; ++i) {
            const size_t at = r.in(0, s.size() - 1);
            s[at] = static_cast<char>(s[at] ^ static_cast<char>(r.in(1, 255)));
        }
    };
    switch (kind) {
    case Damage::flips:
        flips();
        break;
    case Damage::truncation: {
        // Cuts at several depths: early, in the middle, near the end (inside
        // the last cross-reference data or trailer), a few bytes short.
        const size_t n = s.size();
        size_t at = 0;
        switch (r.in(0, 4)) {
        case 0: at = r.in(n / 20, n / 4); break;
        case 1: at = r.in(n / 4, 3 * n / 4); break;
        case 2: at = r.in(3 * n / 4, n - n / 20); break;
        case 3: at = r.in(n - std::min<size_t>(n / 4, 2048), n - 1); break;
        default: at = n - r.in(1, std::min<size_t>(n / 4, 40)); break;
        }
        s.resize(std::max<size_t>(at, 16));
        break;
    }
    case Damage::xref_garbage: {
        const auto spans = xref_spans(s);
        if (spans.empty()) {
            flips();
            break;
        }
        const auto [from, end] = spans[r.in(0, spans.size() - 1)];
        const size_t len = r.in(1, std::min<size_t>(end - from, 64));
        garble(s, r.in(from, end - len), len, r);
        break;
    }
    case Damage::stream_garbage: {
        const auto spans = stream_spans(s);
        if (spans.empty()) {
            flips();
            break;
        }
        const auto [from, end] = spans[r.in(0, spans.size() - 1)];
        const size_t len = r.in(1, std::min<size_t>(end - from, 256));
        garble(s, r.in(from, end - len), len, r);
        break;
    }
    }
    return s;
}

} // namespace damagetest
