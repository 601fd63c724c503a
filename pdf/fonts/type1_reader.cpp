/*
 * Reads a Type 1 font program into a Type1Dict. read_type1_dict joins PFB segments if there are
 * any, lets read_cleartext take the keys ahead of eexec, decrypts the rest from hex or binary and
 * hands it to read_private for hinting values, subroutines and charstrings. Both readers scan for
 * a slash and a known key instead of executing PostScript. Each runs on its own Tokenizer, which
 * holds one byte of lookahead; binary data must be read with read_binary and then reload to keep
 * it aligned.
 */
#include "pdf/fonts/type1_reader.h"

#include <charconv>
#include <cstring>

namespace pdft1 {

namespace {

bool is_white(int c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_delim(int c) { return c == '(' || c == ')' || c == '/' || c == '[' || c == ']' || c == '{' || c == '}'; }
bool is_hex(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
int hex_value(int c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// The numeric prefix of a token, read without the locale (as strtod and
// strtol would); 0 when there is none.
template <class T>
T numeric_prefix(const std::string& s)
{
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // from_chars refuses a leading plus sign.
    if (first != last && *first == '+')
        ++first;
    T v = 0;
    auto r = std::from_chars(first, last, v);
    // A value out of range also gives 0. Trailing text is ignored, so 12.5 read as an integer is
    // 12.
    return r.ec == std::errc() ? v : T(0);
}

double to_real(const std::string& s) { return numeric_prefix<double>(s); }
int64_t to_integer(const std::string& s) { return numeric_prefix<int64_t>(s); }

// A negative len_iv means entries are stored unencrypted. Otherwise the first len_iv bytes are
// padding, so an entry no longer than that holds nothing.
std::string decrypt_entry(const std::string& raw, int32_t len_iv)
{
    if (len_iv < 0)
        return raw;
    if (raw.size() <= static_cast<size_t>(len_iv))
        return {};
    return decrypt(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), kCharstringKey,
                   static_cast<size_t>(len_iv));
}

}  // namespace

// pos_ is the index after the lookahead byte, hence the 1. For empty data it exceeds size_, which
// read_binary tests before subtracting.
Tokenizer::Tokenizer(const uint8_t* data, size_t size)
    : data_(data), size_(size), pos_(1), lookahead_(size ? data[0] : -1)
{
}

void Tokenizer::advance() { lookahead_ = pos_ < size_ ? data_[pos_++] : -1; }

// Refills the lookahead after read_binary has moved pos_, since the old one is still the separator
// ahead of the binary data.
void Tokenizer::reload()
{
    if (pos_ < size_)
        lookahead_ = data_[pos_++];
    else {
        pos_ = size_;
        lookahead_ = -1;
    }
}

// Undoes the reading of a slash. After the slash of /A, the lookahead is A and pos_ lies behind
// it; one step back makes the next advance read A again.
void Tokenizer::push_back_slash()
{
    if (pos_ > 1) {
        --pos_;
        lookahead_ = '/';
    }
}

// A delimiter is a token by itself, so /FontName arrives as a slash and then FontName. False comes
// only at the end of the data, with out empty.
bool Tokenizer::next_token(std::string& out)
{
    out.clear();
    for (;;) {
        if (lookahead_ < 0)
            return false;
        if (is_white(lookahead_)) {
            advance();
        } else if (lookahead_ == '%') {
            while (lookahead_ >= 0 && lookahead_ != '\r' && lookahead_ != '\n')
                advance();
        } else {
            break;
        }
    }
    if (is_delim(lookahead_)) {
        out.push_back(static_cast<char>(lookahead_));
        advance();
        return true;
    }
    while (lookahead_ >= 0 && !is_white(lookahead_) && !is_delim(lookahead_)) {
        out.push_back(static_cast<char>(lookahead_));
        advance();
    }
    return true;
}

// The first token is taken as the opening bracket and dropped. Tokens that are not numbers become
// 0.
std::vector<double> Tokenizer::read_number_array()
{
    std::vector<double> out;
    std::string tok;
    if (!next_token(tok))
        return out;
    while (next_token(tok)) {
        if (tok == "]" || tok == "}")
            break;
        out.push_back(to_real(tok));
    }
    return out;
}

int64_t Tokenizer::read_integer()
{
    std::string tok;
    return next_token(tok) ? to_integer(tok) : 0;
}

double Tokenizer::read_real()
{
    std::string tok;
    return next_token(tok) ? to_real(tok) : 0.0;
}

// Call this right after the token ahead of the data: the lookahead then holds the one separator
// byte and pos_ is already at the first data byte.
std::string Tokenizer::read_binary(int64_t n)
{
    if (n <= 0)
        return {};
    // Comparing with the bytes left avoids overflow in pos_ + n. An overrun ends the input and is
    // remembered in truncated_.
    if (pos_ > size_ || static_cast<uint64_t>(n) > size_ - pos_) {
        pos_ = size_;
        truncated_ = true;
        return {};
    }
    std::string out(reinterpret_cast<const char*>(data_ + pos_), static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return out;
}

// The key advances on the cipher byte, so the skipped leading bytes must run through the loop too.
// Size 10 with skip 4 gives six bytes.
std::string decrypt(const uint8_t* data, size_t size, uint16_t key, size_t skip)
{
    std::string out(size > skip ? size - skip : 0, '\0');
    uint16_t r = key;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = data[i];
        if (i >= skip)
            out[i - skip] = static_cast<char>(c ^ (r >> 8));
        // The unsigned constants matter: the product can reach 65790 * 52845, beyond the int
        // range. The cast keeps the low 16 bits.
        r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
    }
    return out;
}

// Line breaks and other non-hex characters are passed over, even inside a pair; an unpaired last
// digit is dropped.
std::string decrypt_hex_eexec(const char* text, size_t length, uint16_t key, size_t skip)
{
    std::string cipher;
    cipher.reserve(length / 2);
    int high = -1;
    for (size_t i = 0; i < length; ++i) {
        const int c = static_cast<unsigned char>(text[i]);
        if (!is_hex(c))
            continue;
        if (high < 0) {
            high = hex_value(c);
        } else {
            cipher.push_back(static_cast<char>(high << 4 | hex_value(c)));
            high = -1;
        }
    }
    return decrypt(reinterpret_cast<const uint8_t*>(cipher.data()), cipher.size(), key, skip);
}

void read_cleartext(Tokenizer& t, Type1Dict& dict)
{
    std::string tok;
    while (t.next_token(tok)) {
        if (tok != "/")
            continue;
        if (!t.next_token(tok))
            return;
        if (tok == "FontName") {
            if (!t.next_token(tok))
                return;
            if (tok == "/" && !t.next_token(tok))
                return;
            dict.font_name = tok;
        } else if (tok == "FontMatrix") {
            dict.font_matrix = t.read_number_array();
        } else if (tok == "FontBBox") {
            dict.font_bbox = t.read_number_array();
        } else if (tok == "Encoding") {
            if (!t.next_token(tok))
                return;
            // A name such as StandardEncoding here is no array, so has_own_encoding is left alone.
            if (tok.empty() || tok.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const int64_t count = to_integer(tok);
            if (count <= 0)
                continue;
            t.next_token(tok);  // array
            // Each round takes one "dup 65 /A put" entry. The search for dup also runs over the
            // loop that usually presets .notdef, and def can end the array before count is
            // reached.
            for (int64_t i = 0; i < count; ++i) {
                bool dup = false;
                while (t.next_token(tok)) {
                    if (tok == "dup") {
                        dup = true;
                        break;
                    }
                    if (tok == "def")
                        break;
                }
                if (!dup) {
                    if (tok == "def")
                        break;  // the array ended; go on with the next key
                    return;     // the tokens ran out
                }
                const int64_t code = t.read_integer();
                std::string name;
                if (!t.next_token(tok) || !t.next_token(name))
                    return;
                t.next_token(tok);  // put
                // An array of nothing but .notdef does not count as an own encoding. For a
                // repeated code the last entry wins.
                if (code >= 0 && code <= 255 && name != ".notdef") {
                    dict.encoding[static_cast<size_t>(code)] = name;
                    dict.has_own_encoding = true;
                }
            }
        }
    }
}

bool read_private(Tokenizer& t, Type1Dict& dict)
{
    static const char* const kDeltaArrays[] = {"BlueValues", "OtherBlues", "FamilyBlues", "FamilyOtherBlues",
                                               "StemSnapH",  "StemSnapV"};
    static const char* const kReals[] = {"BlueShift", "BlueFuzz", "BlueScale", "LanguageGroup", "ExpansionFactor"};
    bool seen = false;
    std::string tok;
    // Both exits go through this, so an overrun seen by the tokenizer reaches the dict.
    auto done = [&](bool result) {
        dict.truncated = dict.truncated || t.truncated();
        return result;
    };
    while (t.next_token(tok)) {
        if (tok != "/")
            continue;
        if (!t.next_token(tok))
            break;
        bool handled = false;
        for (const char* k : kDeltaArrays)
            if (tok == k) {
                std::vector<double> v = t.read_number_array();
                if (!v.empty())
                    dict.private_arrays[k] = std::move(v);
                handled = true;
            }
        for (const char* k : kReals)
            if (tok == k) {
                dict.private_numbers[k] = t.read_real();
                handled = true;
            }
        if (handled)
            continue;
        if (tok == "StdHW" || tok == "StdVW") {
            std::vector<double> v = t.read_number_array();
            if (!v.empty())
                dict.private_arrays[tok] = {v[0]};
        } else if (tok == "lenIV") {
            const int64_t v = t.read_integer();
            // Clamped before narrowing to 32 bits; negative values become -1. Entries are
            // decrypted as they are met, so lenIV affects only the Subrs and CharStrings after it.
            dict.len_iv = static_cast<int32_t>(v < -1 ? -1 : (v > 1 << 20 ? 1 << 20 : v));
            dict.private_numbers["lenIV"] = static_cast<double>(v);
        } else if (tok == "ForceBold") {
            t.next_token(tok);
            dict.private_numbers["ForceBold"] = tok == "true" ? 1 : 0;
        } else if (tok == "Subrs") {
            // The declared count is ignored: the list grows with the numbers seen, and gaps stay
            // empty strings.
            t.read_integer();
            t.next_token(tok);  // array
            while (t.next_token(tok) && tok == "dup") {
                const int64_t number = t.read_integer();
                const int64_t length = t.read_integer();
                t.next_token(tok);  // RD, -| ...
                std::string raw = t.read_binary(length);
                t.reload();
                // The bytes are already consumed, so an out-of-range number loses only its own
                // entry.
                if (number >= 0 && number < kMaxSubrs) {
                    if (dict.subrs.size() <= static_cast<size_t>(number))
                        dict.subrs.resize(static_cast<size_t>(number) + 1);
                    dict.subrs[static_cast<size_t>(number)] = decrypt_entry(raw, dict.len_iv);
                }
                // An entry closes with one token such as NP, or with the two tokens noaccess put.
                if (t.next_token(tok) && tok == "noaccess")
                    t.next_token(tok);
            }
        } else if (tok == "CharStrings") {
            seen = true;
            // Steps over four tokens, as in "269 dict dup begin".
            for (int i = 0; i < 4; ++i)
                t.next_token(tok);
            while (t.next_token(tok)) {
                if (tok == "end")
                    break;
                if (tok != "/")
                    continue;
                std::string name;
                if (!t.next_token(name))
                    return done(true);
                const int64_t length = t.read_integer();
                t.next_token(tok);  // RD, -| ...
                std::string raw = t.read_binary(length);  // empty when cut off
                t.reload();
                // The two lists run in parallel, so both must grow together. Duplicate names stay
                // separate entries.
                dict.charstring_names.push_back(name);
                dict.charstrings.push_back(decrypt_entry(raw, dict.len_iv));
                if (!t.next_token(tok))
                    break;
                // A slash here means the entry had no closing token and the next name has begun,
                // so the loop must see it again.
                if (tok == "/")
                    t.push_back_slash();
                else if (tok == "noaccess")
                    t.next_token(tok);
            }
        }
    }
    return done(seen);
}

std::string read_type1_dict(const uint8_t* data, size_t size, Type1Dict& dict)
{
    if (!data || size < 16)
        return "empty program";
    std::string pfb;
    const uint8_t* program = data;
    size_t length = size;
    if (data[0] == 0x80) {
        size_t offset = 0;
        // A header is 0x80, a type and a little-endian length; type 3 ends the file. Length bytes
        // 00 02 00 00 mean 512, putting the next header 518 bytes on. A segment past the end stops
        // the loop but keeps those already joined.
        while (offset < size && data[offset] == 0x80 && size - offset >= 6 && data[offset + 1] != 3) {
            const uint32_t seg = uint32_t(data[offset + 2]) | uint32_t(data[offset + 3]) << 8 |
                                 uint32_t(data[offset + 4]) << 16 | uint32_t(data[offset + 5]) << 24;
            const uint64_t next = static_cast<uint64_t>(offset) + 6 + seg;
            if (next > size)
                break;
            pfb.append(reinterpret_cast<const char*>(data + offset + 6), seg);
            offset = static_cast<size_t>(next);
            if (size - offset < 2)
                break;
        }
        if (pfb.empty())
            return "malformed PFB segments";
        program = reinterpret_cast<const uint8_t*>(pfb.data());
        length = pfb.size();
    }
    const char* text = reinterpret_cast<const char*>(program);
    const void* found = memmem(program, length, "eexec", 5);
    if (!found)
        return "no eexec section";
    const size_t e = static_cast<size_t>(static_cast<const uint8_t*>(found) - program);
    // Stops at eexec, so cipher bytes cannot be taken for keys.
    Tokenizer clear(program, e);
    read_cleartext(clear, dict);

    std::string plain;
    // Hex needs a digit or white space right after eexec and then seven digits; the length test
    // covers the last index read, e + 12.
    bool hex = length >= e + 13 && (is_hex(program[e + 5]) || is_white(program[e + 5]));
    for (size_t i = e + 6; hex && i <= e + 12; ++i)
        hex = is_hex(program[i]);
    if (hex) {
        plain = decrypt_hex_eexec(text + e + 5, length - e - 5, kEexecKey, 4);
    } else {
        // Cipher bytes can look like white space, so the start is uncertain. Up to five starts are
        // tried, moving on only across white space, until one yields text.
        for (size_t i = 0; i < 5; ++i) {
            const size_t s = e + 5 + i;
            if (s >= length || (i > 0 && !is_white(program[e + 4 + i])))
                break;
            if (length - s <= 4)
                continue;
            std::string attempt = decrypt(program + s, length - s, kEexecKey, 4);
            bool ok = attempt.size() >= 17;
            // A wrong start gives near-random bytes; 16 of them all within 9 to 126 has odds of
            // about four in a million.
            for (size_t k = 0; ok && k < 16; ++k)
                ok = static_cast<unsigned char>(attempt[k]) >= 9 && static_cast<unsigned char>(attempt[k]) <= 126;
            if (ok) {
                plain = std::move(attempt);
                break;
            }
        }
    }
    if (plain.empty())
        return "eexec block did not decrypt";
    Tokenizer priv(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
    if (!read_private(priv, dict))
        return "no /CharStrings in the decrypted block";
    if (dict.charstrings.empty())
        return "no charstrings";
    // A cut-off entry was stored as an empty string and would pass for a blank glyph, so the whole
    // program is refused.
    if (dict.truncated)
        return "a charstring runs past the end of the program (truncated)";
    return {};
}

}  // namespace pdft1
