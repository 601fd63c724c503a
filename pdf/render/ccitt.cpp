// CCITT fax decoding: Group 3 one-dimensional (K = 0), Group 3
// two-dimensional (K > 0) and Group 4 (K < 0), as images in PDF files use
// them.
#include <algorithm>
#include <array>
#include <cstring>

#include "pdf/render/interp.h"

namespace pdfi::detail {

namespace {

struct Code {
    const char* bits;
    int run;
};

// Terminating and make-up codes of white runs.
const Code kWhite[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},         {"1011", 4},
    {"1100", 5},         {"1110", 6},         {"1111", 7},         {"10011", 8},        {"10100", 9},
    {"00111", 10},       {"01000", 11},       {"001000", 12},      {"000011", 13},      {"110100", 14},
    {"110101", 15},      {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},     {"0101000", 24},
    {"0101011", 25},     {"0010011", 26},     {"0100100", 27},     {"0011000", 28},     {"00000010", 29},
    {"00000011", 30},    {"00011010", 31},    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},
    {"00010100", 35},    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},    {"00101101", 44},
    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},    {"00001011", 48},    {"01010010", 49},
    {"01010011", 50},    {"01010100", 51},    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},
    {"01011000", 55},    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},    {"11011", 64},
    {"10010", 128},      {"010111", 192},     {"0110111", 256},    {"00110110", 320},   {"00110111", 384},
    {"01100100", 448},   {"01100101", 512},   {"01101000", 576},   {"01100111", 640},   {"011001100", 704},
    {"011001101", 768},  {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

// Terminating and make-up codes of black runs.
const Code kBlack[] = {
    {"0000110111", 0},     {"010", 1},            {"11", 2},             {"10", 3},             {"011", 4},
    {"0011", 5},           {"0010", 6},           {"00011", 7},          {"000101", 8},         {"000100", 9},
    {"0000100", 10},       {"0000101", 11},       {"0000111", 12},       {"00000100", 13},      {"00000111", 14},
    {"000011000", 15},     {"0000010111", 16},    {"0000011000", 17},    {"0000001000", 18},    {"00001100111", 19},
    {"00001101000", 20},   {"00001101100", 21},   {"00000110111", 22},   {"00000101000", 23},   {"00000010111", 24},
    {"00000011000", 25},   {"000011001010", 26},  {"000011001011", 27},  {"000011001100", 28},  {"000011001101", 29},
    {"000001101000", 30},  {"000001101001", 31},  {"000001101010", 32},  {"000001101011", 33},  {"000011010010", 34},
    {"000011010011", 35},  {"000011010100", 36},  {"000011010101", 37},  {"000011010110", 38},  {"000011010111", 39},
    {"000001101100", 40},  {"000001101101", 41},  {"000011011010", 42},  {"000011011011", 43},  {"000001010100", 44},
    {"000001010101", 45},  {"000001010110", 46},  {"000001010111", 47},  {"000001100100", 48},  {"000001100101", 49},
    {"000001010010", 50},  {"000001010011", 51},  {"000000100100", 52},  {"000000110111", 53},  {"000000111000", 54},
    {"000000100111", 55},  {"000000101000", 56},  {"000001011000", 57},  {"000001011001", 58},  {"000000101011", 59},
    {"000000101100", 60},  {"000001011010", 61},  {"000001100110", 62},  {"000001100111", 63},  {"0000001111", 64},
    {"000011001000", 128}, {"000011001001", 192}, {"000001011011", 256}, {"000000110011", 320}, {"000000110100", 384},
    {"000000110101", 448}, {"0000001101100", 512}, {"0000001101101", 576}, {"0000001001010", 640},
    {"0000001001011", 704}, {"0000001001100", 768}, {"0000001001101", 832}, {"0000001110010", 896},
    {"0000001110011", 960}, {"0000001110100", 1024}, {"0000001110101", 1088}, {"0000001110110", 1152},
    {"0000001110111", 1216}, {"0000001010010", 1280}, {"0000001010011", 1344}, {"0000001010100", 1408},
    {"0000001010101", 1472}, {"0000001011010", 1536}, {"0000001011011", 1600}, {"0000001100100", 1664},
    {"0000001100101", 1728},
};

// Make-up codes both colours share.
const Code kExtended[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// Codes of one colour looked up by their next kPeekBits bits: the run and the
// code's length (0: no code starts with those bits).
constexpr int kPeekBits = 13;
struct CodeEntry {
    int16_t run = 0;
    uint8_t len = 0;
};
using CodeTable = std::array<CodeEntry, 1u << kPeekBits>;

struct Tables {
    CodeTable white{}, black{};
    Tables()
    {
        auto add = [](CodeTable& t, const Code& c) {
            uint32_t v = 0;
            int len = 0;
            for (const char* p = c.bits; *p; ++p, ++len)
                v = v << 1 | static_cast<uint32_t>(*p - '0');
            const uint32_t first = v << (kPeekBits - len);
            for (uint32_t i = 0; i < (1u << (kPeekBits - len)); ++i)
                t[first + i] = CodeEntry{static_cast<int16_t>(c.run), static_cast<uint8_t>(len)};
        };
        for (const Code& c : kWhite)
            add(white, c);
        for (const Code& c : kBlack)
            add(black, c);
        for (const Code& c : kExtended) {
            add(white, c);
            add(black, c);
        }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

class Bits {
public:
    explicit Bits(const std::string& d) : d_(reinterpret_cast<const uint8_t*>(d.data())), n_(d.size()) {}
    bool eof() const { return pos_ >= n_ * 8; }
    int bit()
    {
        const int b = bit_at(pos_);
        ++pos_;
        return b;
    }
    // Peeks `len` (at most 24) bits without consuming them (zeros past the end).
    uint32_t peek(int len) const
    {
        const size_t byte = pos_ >> 3;
        uint32_t w = 0;
        if (byte + 4 <= n_) {
            w = uint32_t(d_[byte]) << 24 | uint32_t(d_[byte + 1]) << 16 | uint32_t(d_[byte + 2]) << 8 | d_[byte + 3];
        } else {
            for (size_t i = 0; i < 4; ++i)
                w = w << 8 | (byte + i < n_ ? d_[byte + i] : 0u);
        }
        return (w << (pos_ & 7)) >> (32 - len);
    }
    // The bit `ahead` places after the position (0 past the end).
    int bit_ahead(size_t ahead) const { return bit_at(pos_ + ahead); }
    void skip(int len) { pos_ += static_cast<size_t>(len); }
    void align() { pos_ = (pos_ + 7) / 8 * 8; }
    size_t pos() const { return pos_; }

private:
    int bit_at(size_t p) const { return p < n_ * 8 ? (d_[p / 8] >> (7 - p % 8)) & 1 : 0; }
    const uint8_t* d_;
    size_t n_;
    size_t pos_ = 0;
};

// Reads one run (make-up codes summed with the terminating code); -1 on a
// code that is not in the table.
int read_run(Bits& in, bool black)
{
    const CodeTable& t = black ? tables().black : tables().white;
    int total = 0;
    for (int guard = 0; guard < 64; ++guard) {
        const CodeEntry e = t[in.peek(kPeekBits)];
        if (e.len == 0)
            return -1;
        in.skip(e.len);
        total += e.run;
        if (e.run < 64)
            return total;
    }
    return -1;
}

// Skips an end-of-line code (eleven zeros and a one) when one is next, and
// any fill zeros before it. True when one was skipped.
bool skip_eol(Bits& in)
{
    // Up to some fill bits of zeros then 000000000001.
    size_t zeros = 0;
    while (zeros < 64 && in.bit_ahead(zeros) == 0 && !in.eof())
        ++zeros;
    if (zeros >= 11 && in.bit_ahead(zeros) == 1) {
        in.skip(static_cast<int>(zeros) + 1);
        return true;
    }
    return false;
}

// Moves on to the next end-of-line code (eleven or more zeros then a one),
// leaving it to be read. False when the data holds none.
bool seek_eol(Bits& in)
{
    while (!in.eof()) {
        size_t zeros = 0;
        while (zeros < 64 && in.bit_ahead(zeros) == 0 && !in.eof())
            ++zeros;
        if (zeros >= 11 && in.bit_ahead(zeros) == 1)
            return true;
        in.skip(static_cast<int>(zeros < 11 ? zeros + 1 : zeros - 11));
    }
    return false;
}

// Sets bits [from, to) of a row (most significant bit first).
void set_bits(char* row, int from, int to)
{
    if (from >= to)
        return;
    const int first = from / 8, last = (to - 1) / 8;
    const auto head = static_cast<uint8_t>(0xFFu >> (from % 8));
    const auto tail = static_cast<uint8_t>(0xFFu << (7 - (to - 1) % 8));
    if (first == last) {
        row[first] = static_cast<char>(static_cast<uint8_t>(row[first]) | (head & tail));
        return;
    }
    row[first] = static_cast<char>(static_cast<uint8_t>(row[first]) | head);
    if (last > first + 1)
        std::memset(row + first + 1, 0xFF, static_cast<size_t>(last - first - 1));
    row[last] = static_cast<char>(static_cast<uint8_t>(row[last]) | tail);
}

}  // namespace

bool decode_ccitt_rows(const std::string& data, const CcittParams& p, const CcittRowSink& sink, int* rows_out)
{
    const int columns = p.columns;
    if (columns < 1)
        return false;
    const size_t row_bytes = (static_cast<size_t>(columns) + 7) / 8;
    const int max_rows = p.rows > 0 ? p.rows : 1 << 20;
    if (static_cast<uint64_t>(row_bytes) * static_cast<uint64_t>(max_rows) > (uint64_t(1) << 30))
        return false;
    Bits in(data);
    // Changing elements of the reference and coding lines: positions where
    // the colour changes, starting white; padded with `columns`.
    std::vector<int> ref{columns, columns}, cur, clean;
    cur.reserve(static_cast<size_t>(columns) + 4);
    int rows = 0;
    std::vector<char> row_buffer(row_bytes);
    auto emit = [&](const std::vector<int>& changes) {
        char* row = row_buffer.data();
        std::memset(row, 0, row_bytes);
        bool black = false;
        int x = 0;
        for (size_t i = 0; i <= changes.size() && x < columns; ++i) {
            const int end = i < changes.size() ? std::min(changes[i], columns) : columns;
            if (black == p.black_is_1)
                set_bits(row, x, end);  // these pixels are written as 1 bits
            x = std::max(x, end);
            black = !black;
        }
        sink(reinterpret_cast<const uint8_t*>(row), row_bytes);
        ++rows;
    };
    bool failed = false;
    int damaged = 0;
    while (rows < max_rows && !in.eof() && !failed) {
        bool two_d = p.k < 0;
        if (p.k >= 0) {
            // Aligned rows: the fill bits go before an end-of-line code, so
            // that the code ends on a byte boundary (aligning first could
            // skip some of its zeros); a row without one begins on the next
            // byte boundary.
            const bool eol = skip_eol(in);
            if (!eol && p.byte_align)
                in.align();
            if (eol && p.end_of_block && skip_eol(in))
                break;  // end of block
            if (p.k > 0)
                two_d = in.bit() == 0;
        } else if (p.byte_align) {
            in.align();
        }
        cur.clear();
        int a0 = -1;
        bool black = false;
        if (!two_d) {
            int x = 0;
            while (x < columns) {
                const int run = read_run(in, black);
                if (run < 0) {
                    failed = true;
                    break;
                }
                x = std::min(columns, x + run);
                cur.push_back(x);
                black = !black;
            }
        } else {
            size_t bi = 0;  // index into ref of the search start
            while (a0 < columns) {
                // b1: the first change on the reference line right of a0
                // whose new colour is the opposite of the current one.
                while (bi > 0 && ref[bi - 1] > a0)
                    --bi;
                while (bi < ref.size() && (ref[bi] <= a0 || ((bi % 2 == 0) == black)))
                    ++bi;
                const int b1 = bi < ref.size() ? ref[bi] : columns;
                const int b2 = bi + 1 < ref.size() ? ref[bi + 1] : columns;
                // Mode code.
                int mode = -1;
                if (in.peek(1) == 1) {
                    in.skip(1);
                    mode = 3;  // V0
                } else if (in.peek(3) == 1) {
                    in.skip(3);
                    mode = 10;  // horizontal
                } else if (in.peek(3) == 3) {
                    in.skip(3);
                    mode = 4;  // VR1
                } else if (in.peek(3) == 2) {
                    in.skip(3);
                    mode = 2;  // VL1
                } else if (in.peek(4) == 1) {
                    in.skip(4);
                    mode = 11;  // pass
                } else if (in.peek(6) == 3) {
                    in.skip(6);
                    mode = 5;  // VR2
                } else if (in.peek(6) == 2) {
                    in.skip(6);
                    mode = 1;  // VL2
                } else if (in.peek(7) == 3) {
                    in.skip(7);
                    mode = 6;  // VR3
                } else if (in.peek(7) == 2) {
                    in.skip(7);
                    mode = 0;  // VL3
                } else {
                    failed = true;
                    break;
                }
                const int start = a0 < 0 ? 0 : a0;
                if (mode == 11) {
                    a0 = b2;
                    if (a0 > columns)
                        a0 = columns;
                } else if (mode == 10) {
                    const int r1 = read_run(in, black);
                    const int r2 = r1 < 0 ? -1 : read_run(in, !black);
                    if (r1 < 0 || r2 < 0) {
                        failed = true;
                        break;
                    }
                    const int a1 = std::min(columns, start + r1);
                    const int a2 = std::min(columns, a1 + r2);
                    cur.push_back(a1);
                    cur.push_back(a2);
                    a0 = a2;
                } else {
                    const int a1 = b1 + (mode - 3);
                    if (a1 < start || a1 > columns) {
                        failed = true;
                        break;
                    }
                    cur.push_back(a1);
                    a0 = a1;
                    black = !black;
                }
                if (a0 >= columns)
                    break;
            }
        }
        // Rows of a Group 3 coding that end in end-of-line codes: as many
        // damaged rows as /DamagedRowsBeforeError allows are kept as far as
        // they decoded, and decoding goes on from the next end-of-line code.
        bool resume = false;
        if (failed && p.k >= 0 && p.end_of_line && damaged < p.damaged_rows_before_error) {
            ++damaged;
            resume = seek_eol(in);
        }
        if (failed && cur.empty() && !resume)
            break;
        // Keep the changes strictly increasing and end the line.
        clean.clear();
        for (int c : cur) {
            c = std::min(c, columns);
            if (!clean.empty() && c <= clean.back()) {
                if (c == clean.back()) {
                    clean.pop_back();  // a zero-length run cancels the change
                    continue;
                }
                continue;
            }
            clean.push_back(c);
        }
        emit(clean);
        ref.assign(clean.begin(), clean.end());
        ref.push_back(columns);
        ref.push_back(columns);
        if (resume)
            failed = false;
        if (p.k < 0 && !p.end_of_block && p.rows > 0 && rows >= p.rows)
            break;
        if (p.k < 0 && in.peek(24) == 0x001001) {
            break;  // end of facsimile block
        }
    }
    // Rows that did not decode are white.
    if (p.rows > 0)
        while (rows < p.rows) {
            std::vector<int> none;
            emit(none);
        }
    *rows_out = rows;
    return rows > 0;
}

bool decode_ccitt(const std::string& data, const CcittParams& p, std::string& out, int* rows_out)
{
    out.clear();
    // The declared height is reserved up front (within a bound: the
    // declaration is not trusted further).
    if (p.rows > 0 && p.columns > 0)
        out.reserve(std::min<uint64_t>((static_cast<uint64_t>(p.columns) + 7) / 8 * static_cast<uint64_t>(p.rows),
                                       64u << 20));
    return decode_ccitt_rows(
        data, p, [&out](const uint8_t* row, size_t n) { out.append(reinterpret_cast<const char*>(row), n); },
        rows_out);
}

}  // namespace pdfi::detail
