// Type 1 charstrings interpreted into Type 2 outline operations: hints and
// hint replacement dropped, flex made one flex operator, hsbw and sbw made a
// width and an initial move, seac recorded for the caller to compose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace pdft1 {

// Operand stack depth of a charstring.
inline constexpr size_t kMaxCharstringStack = 96;
// Subroutines nest at most this deep below the charstring.
inline constexpr int kMaxSubrDepth = 10;
// Numbers and operators one glyph may interpret, subroutines included: a
// bound for programs whose subroutines call each other many times over.
inline constexpr uint32_t kMaxCharstringSteps = 100000;

// Operands of one operation, held inline (flex takes the most, 13): a
// program has tens of thousands of operations, and a heap block each would
// dominate the conversion.
class CsArgs {
public:
    static constexpr size_t kCapacity = 13;
    CsArgs() = default;
    CsArgs(std::initializer_list<double> values) { assign(values.begin(), values.end()); }
    template <class It>
    void assign(It first, It last)
    {
        size_ = 0;
        for (; first != last && size_ < kCapacity; ++first)
            values_[size_++] = *first;
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    double operator[](size_t i) const { return values_[i]; }
    const double* begin() const { return values_; }
    const double* end() const { return values_ + size_; }

private:
    double values_[kCapacity] = {};
    size_t size_ = 0;
};

// One Type 2 operation: op 0 is an escaped operator (only 35, flex).
struct CsOp {
    uint8_t op = 0;
    uint8_t esc = 0;
    CsArgs args;
};

namespace t2 {
inline constexpr uint8_t vmoveto = 4, rlineto = 5, hlineto = 6, vlineto = 7, rrcurveto = 8, endchar = 14,
                         rmoveto = 21, hmoveto = 22, vhcurveto = 30, hvcurveto = 31, flex = 35;
}

struct CharstringState {
    std::vector<CsOp> ops;
    std::vector<double> stack;
    double width = 0;
    double sbx = 0;
    bool in_flex = false;
    bool is_seac = false;
    double seac_adx = 0, seac_ady = 0;
    double seac_bchar = 0, seac_achar = 0;
    uint32_t steps = 0;  // numbers and operators interpreted so far
};

// Interprets one charstring (depth 0) or subroutine (depth > 0) into the
// state. False when the glyph cannot be converted: an unknown operator, too
// few operands, a stack overflow, a bad subroutine number, division by zero,
// nesting deeper than kMaxSubrDepth or more than kMaxCharstringSteps steps.
bool interpret_charstring(CharstringState& state, const std::string& bytes, const std::vector<std::string>& subrs,
                          int depth);

// Appends an operation taking the top n (at most 13) stack values in stack order, then
// clears the stack (or, with keep_rest, removes only those n). False, and
// nothing appended, when fewer than n values are on the stack.
bool emit_op(CharstringState& state, size_t n, uint8_t op, uint8_t esc, bool keep_rest);

}  // namespace pdft1
