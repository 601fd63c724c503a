// Type 1 font programs (PFB, PFA or bare): the eexec section decrypted and
// the font dictionary values the CFF conversion needs. Only a token stream
// and a fixed set of keys are read; everything else is skipped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pdft1 {

inline constexpr uint16_t kEexecKey = 55665;
inline constexpr uint16_t kCharstringKey = 4330;
// Highest Subrs number kept.
inline constexpr int64_t kMaxSubrs = 65536;

struct Type1Dict {
    std::string font_name;
    std::vector<double> font_matrix;
    std::vector<double> font_bbox;
    // A Subrs or CharStrings entry declared more bytes than remained.
    bool truncated = false;
    // An /Encoding array assigned some code a name other than ".notdef".
    bool has_own_encoding = false;
    std::array<std::string, 256> encoding;
    // Leading bytes dropped from each decrypted charstring; negative: the
    // charstrings are not encrypted.
    int32_t len_iv = 4;
    std::vector<std::string> subrs;
    std::vector<std::string> charstring_names;  // dictionary order, duplicates kept
    std::vector<std::string> charstrings;       // decrypted, parallel to the names
    std::map<std::string, std::vector<double>> private_arrays;
    std::map<std::string, double> private_numbers;
};

// A reader over one byte range with one byte of lookahead.
class Tokenizer {
public:
    Tokenizer(const uint8_t* data, size_t size);

    // The next token ("/", "[", "]", "{", "}", "(", ")" alone; any other run
    // up to white space or a delimiter). False at the end (`out` empty).
    bool next_token(std::string& out);
    // Skips one token, then reads numbers until "]", "}" or the end; a token
    // that is not a number reads as 0.
    std::vector<double> read_number_array();
    int64_t read_integer();  // 0 when there is no token
    double read_real();
    // The n bytes after the lookahead byte, raw. Empty for n <= 0; when fewer
    // remain, empty, the position moves to the end and `truncated` is set.
    // The lookahead is left alone: call reload() after it.
    std::string read_binary(int64_t n);
    void reload();
    // Puts the last "/" token back (when the position allows).
    void push_back_slash();
    bool truncated() const { return truncated_; }

private:
    void advance();
    const uint8_t* data_;
    size_t size_;
    size_t pos_;
    int lookahead_;
    bool truncated_ = false;
};

// Reads /FontName, /FontMatrix, /FontBBox and an own /Encoding array.
void read_cleartext(Tokenizer& t, Type1Dict& dict);
// Hexadecimal eexec text decoded (non-hex bytes ignored, a lone last digit
// dropped) and decrypted with `key`, the first `skip` plain bytes dropped.
std::string decrypt_hex_eexec(const char* text, size_t length, uint16_t key, size_t skip);
// Decrypts bytes with the Type 1 cipher, dropping the first `skip` plain bytes.
std::string decrypt(const uint8_t* data, size_t size, uint16_t key, size_t skip = 0);
// Reads the private dictionary, Subrs and CharStrings from the decrypted
// part; true when a CharStrings dictionary was met. Copies the tokenizer's
// truncated flag into dict.truncated.
bool read_private(Tokenizer& t, Type1Dict& dict);

// The whole first stage: input forms, the eexec section and both readers.
// Empty on success, else the refusal text.
std::string read_type1_dict(const uint8_t* data, size_t size, Type1Dict& dict);

}  // namespace pdft1
