/*
 * Compiles PostScript calculator text into a table of procedures and interprets them on a stack of
 * numbers and booleans. ps_compile_program reads tokens and fills the table through
 * ps_compile_procedure, which calls itself for each nested brace. ps_execute then walks one
 * procedure and hands every operation to run_op, which calls back into ps_execute for if and
 * ifelse. Bad program text throws FnParseError, while a failure at run time travels up through all
 * levels as false. The nested levels share one PsStack, and with it the operand entries and the
 * operation count.
 */
#include "pdf/colour/calculator.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <system_error>

namespace colr {

namespace {

constexpr double kPi = 3.141592653589793;

// The values from Abs to Roll must keep the order of ps_operator_table, because the compiler
// stores a name's table index plus one: "bitshift" is at index 22 and gets opcode 23. If and
// IfElse are not in the table; the compiler recognises these two words itself.
enum Opcode : int32_t {
    Push = 0,
    Abs = 1, Add, Atan, Ceiling, Cos, Cvi, Cvr, Div, Exp, Floor, Idiv, Ln, Log, Mod, Mul, Neg,
    Round, Sin, Sqrt, Sub, Truncate, And, Bitshift, Eq, False, Ge, Gt, Le, Lt, Ne, Not, Or,
    True, Xor, Copy, Dup, Exch, Index, Pop, Roll,
    If = 41,
    IfElse = 42,
};

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Stack helpers: each answers false instead of overrunning.
struct Machine {
    // A reference, so a nested procedure works directly on the operands its caller left.
    PsStack& s;

    bool push(double v, bool boolean = false)
    {
        if (static_cast<int>(s.entries.size()) >= kPsMaxStack)
            return false;
        s.entries.push_back({v, boolean});
        return true;
    }
    bool pop_entry(PsEntry& e)
    {
        if (s.entries.empty())
            return false;
        e = s.entries.back();
        s.entries.pop_back();
        return true;
    }
    bool pop_number(double& v)
    {
        // The type is checked before anything is removed, so a boolean that is refused stays on
        // the stack.
        if (s.entries.empty() || s.entries.back().boolean)
            return false;
        v = s.entries.back().value;
        s.entries.pop_back();
        return true;
    }
    bool pop_int(int64_t& v)
    {
        double d = 0;
        if (!pop_number(d))
            return false;
        // Truncation comes before the range test, so -3.9 becomes -3 and 2147483647.5 is still
        // accepted. The negated comparison also refuses NaN, for which both tests are false.
        d = std::trunc(d);
        if (!(d >= INT32_MIN && d <= INT32_MAX))
            return false;
        v = static_cast<int64_t>(d);
        return true;
    }
    bool pop_bool(bool& b)
    {
        if (s.entries.empty() || !s.entries.back().boolean)
            return false;
        b = s.entries.back().value != 0;
        s.entries.pop_back();
        return true;
    }
    // The second operand lies on top and is popped first, so "7 2 sub" arrives as a = 7, b = 2.
    bool pop2_numbers(double& a, double& b) { return pop_number(b) && pop_number(a); }
    bool pop2_ints(int64_t& a, int64_t& b) { return pop_int(b) && pop_int(a); }
};

// Keeps the low 32 bits and reads them as signed: 0x80000000 becomes -2147483648.
int32_t to_int32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// How many entries each operation takes from the stack (If and IfElse their
// condition). An operation that finds fewer is passed over and the program
// goes on, as other readers run such sloppy programs.
int operands_taken(int32_t opcode)
{
    // Copy and Index count only their own number here; how many entries that number reaches for is
    // checked in run_op. A new operator that takes neither zero nor two operands needs its own
    // case, since the default is two.
    switch (opcode) {
    case Push: case True: case False:
        return 0;
    case Abs: case Ceiling: case Cos: case Cvi: case Cvr: case Floor: case Ln: case Log: case Neg:
    case Round: case Sin: case Sqrt: case Truncate: case Not: case Copy: case Dup: case Index:
    case Pop: case If: case IfElse:
        return 1;
    default:
        return 2;
    }
}

bool run_op(Machine& m, const PsOp& op, int depth)
{
    // An operation skipped here leaves the stack untouched and reports success: "add" with one
    // entry keeps that entry. Operands of the wrong type are a different matter and fail inside
    // the switch.
    if (m.s.entries.size() < static_cast<size_t>(operands_taken(op.opcode)))
        return true;
    double a = 0, b = 0;
    int64_t i = 0, j = 0;
    PsEntry e1, e2;
    switch (op.opcode) {
    case Push:
        return m.push(op.value);
    case Abs:
        return m.pop_number(a) && m.push(std::fabs(a));
    case Neg:
        return m.pop_number(a) && m.push(-a);
    case Ceiling:
        return m.pop_number(a) && m.push(std::ceil(a));
    case Floor:
        return m.pop_number(a) && m.push(std::floor(a));
    case Truncate:
        return m.pop_number(a) && m.push(std::trunc(a));
    case Round:
        // Halves go up, toward positive infinity: 2.5 gives 3 and -2.5 gives -2.
        return m.pop_number(a) && m.push(std::floor(a + 0.5));
    case Cvr:
        return m.pop_number(a) && m.push(a);
    case Cvi:
        return m.pop_int(i) && m.push(static_cast<double>(i));
    case Sqrt:
        // The operand is popped before its domain is tested, so after a failure it is gone from
        // the stack. Ln, Log, Div, Idiv and Mod behave the same way.
        return m.pop_number(a) && a >= 0 && m.push(std::sqrt(a));
    case Ln:
        return m.pop_number(a) && a > 0 && m.push(std::log(a));
    case Log:
        return m.pop_number(a) && a > 0 && m.push(std::log10(a));
    case Sin:
        return m.pop_number(a) && m.push(std::sin(a * kPi / 180));
    case Cos:
        return m.pop_number(a) && m.push(std::cos(a * kPi / 180));
    case Add:
        return m.pop2_numbers(a, b) && m.push(a + b);
    case Sub:
        return m.pop2_numbers(a, b) && m.push(a - b);
    case Mul:
        return m.pop2_numbers(a, b) && m.push(a * b);
    case Div:
        return m.pop2_numbers(a, b) && b != 0 && m.push(a / b);
    case Idiv:
        // The division is done in 64 bits, so -2147483648 divided by -1 does not overflow. The
        // quotient is cut toward zero, and Mod takes the sign of the dividend: -5 mod 3 is -2.
        return m.pop2_ints(i, j) && j != 0 && m.push(static_cast<double>(i / j));
    case Mod:
        return m.pop2_ints(i, j) && j != 0 && m.push(static_cast<double>(i % j));
    case Atan: {
        if (!m.pop2_numbers(a, b) || (a == 0 && b == 0))
            return false;
        // atan2 answers in -180 to 180 degrees and negative angles are moved up by a full turn:
        // "-1 0 atan" gives -90 and then 270.
        double deg = std::atan2(a, b) * 180 / kPi;
        if (deg < 0)
            deg += 360;
        return m.push(deg);
    }
    case Exp: {
        if (!m.pop2_numbers(a, b))
            return false;
        double r = std::pow(a, b);
        // Refuses results without a finite real value, such as a negative base with a fractional
        // exponent or zero to a negative power.
        return std::isfinite(r) && m.push(r);
    }
    case Bitshift: {
        if (!m.pop2_ints(i, j))
            return false;
        int32_t v = static_cast<int32_t>(i);
        int32_t r = 0;
        // The left shift is done on an unsigned value so that bits can reach the sign position: "1
        // 31 bitshift" gives -2147483648. Distances beyond 31 either way match no branch and leave
        // r at 0, as C++ does not define a shift by the full width.
        if (j > 0 && j <= 31)
            r = to_int32(static_cast<int64_t>(static_cast<uint32_t>(v) << j));
        else if (j < 0 && j >= -31)
            r = v >> -j;
        else if (j == 0)
            r = v;
        return m.push(r);
    }
    case Eq:
    case Ne: {
        if (!m.pop_entry(e2) || !m.pop_entry(e1))
            return false;
        // The type takes part in the comparison, so the number 1 and true are not equal although
        // both hold 1.0. Operands of mixed type are compared here, not refused.
        bool eq = e1.boolean == e2.boolean && e1.value == e2.value;
        // For Ne the inner comparison is false, which inverts eq.
        return m.push(eq == (op.opcode == Eq) ? 1.0 : 0.0, true);
    }
    case Ge:
        return m.pop2_numbers(a, b) && m.push(a >= b, true);
    case Gt:
        return m.pop2_numbers(a, b) && m.push(a > b, true);
    case Le:
        return m.pop2_numbers(a, b) && m.push(a <= b, true);
    case Lt:
        return m.pop2_numbers(a, b) && m.push(a < b, true);
    case And:
    case Or:
    case Xor: {
        if (m.s.entries.size() < 2)
            return false;
        // Both types are looked at before popping, because the operators are logical on two
        // booleans and bitwise on two integers; a mixed pair fails with the stack unchanged.
        const bool booleans = m.s.entries.back().boolean;
        if (m.s.entries[m.s.entries.size() - 2].boolean != booleans)
            return false;
        if (booleans) {
            bool x = false, y = false;
            m.pop_bool(y);
            m.pop_bool(x);
            bool r = op.opcode == And ? (x && y) : op.opcode == Or ? (x || y) : (x != y);
            return m.push(r, true);
        }
        if (!m.pop2_ints(i, j))
            return false;
        int32_t x = static_cast<int32_t>(i), y = static_cast<int32_t>(j);
        int32_t r = op.opcode == And ? (x & y) : op.opcode == Or ? (x | y) : (x ^ y);
        return m.push(r);
    }
    case Not: {
        if (m.s.entries.empty())
            return false;
        if (m.s.entries.back().boolean) {
            bool x = false;
            m.pop_bool(x);
            return m.push(!x, true);
        }
        // On a number this is the bitwise complement: 52 gives -53.
        return m.pop_int(i) && m.push(~static_cast<int32_t>(i));
    }
    case True:
        return m.push(1.0, true);
    case False:
        return m.push(0.0, true);
    case Pop:
        return m.pop_entry(e1);
    case Dup:
        return !m.s.entries.empty() && m.push(m.s.entries.back().value, m.s.entries.back().boolean);
    case Exch:
        if (m.s.entries.size() < 2)
            return false;
        // Whole entries are swapped, so each value keeps its boolean mark.
        std::swap(m.s.entries[m.s.entries.size() - 1], m.s.entries[m.s.entries.size() - 2]);
        return true;
    case Copy: {
        if (!m.pop_int(i) || i < 0)
            return false;
        if (static_cast<size_t>(i) > m.s.entries.size())
            return true;  // more than the stack holds: the count goes, nothing else
        // The entries are appended directly and not through push, so the stack limit has to be
        // checked here for the whole group.
        if (m.s.entries.size() + static_cast<size_t>(i) > static_cast<size_t>(kPsMaxStack))
            return false;
        // Fixed before the loop, since the stack grows while copying: with x y on the stack, "2
        // copy" leaves x y x y.
        const size_t first = m.s.entries.size() - static_cast<size_t>(i);
        for (size_t k = 0; k < static_cast<size_t>(i); ++k)
            m.s.entries.push_back(m.s.entries[first + k]);
        return true;
    }
    case Index: {
        if (!m.pop_int(i) || i < 0)
            return false;
        if (static_cast<size_t>(i) >= m.s.entries.size())
            return true;
        // Index 0 is the top entry once the index itself is popped: with x y z, "2 index" pushes
        // x.
        PsEntry e = m.s.entries[m.s.entries.size() - 1 - static_cast<size_t>(i)];
        return m.push(e.value, e.boolean);
    }
    case Roll: {
        if (!m.pop2_ints(i, j))  // i = n, j = shift
            return false;
        if (i < 0)
            return false;
        if (i == 0 || static_cast<size_t>(i) > m.s.entries.size())
            return true;
        // Reduces the shift to 0..i-1 so that last - k stays inside the group. With x y z, "3 1
        // roll" gives z x y; "3 -1 roll" turns -1 into 2 and gives y z x.
        int64_t k = j % i;
        if (k < 0)
            k += i;
        if (k == 0)
            return true;
        auto last = m.s.entries.end();
        auto first = last - i;
        // Positive shifts move entries toward the top.
        std::rotate(first, last - k, last);
        return true;
    }
    case If: {
        bool c = false;
        if (!m.pop_bool(c))
            return false;
        // The condition is already off the stack when the procedure starts. A false condition
        // counts as success, and a failure inside the procedure becomes the failure of this
        // operation.
        return !c || ps_execute(m.s, op.proc1, depth + 1);
    }
    case IfElse: {
        bool c = false;
        if (!m.pop_bool(c))
            return false;
        return ps_execute(m.s, c ? op.proc1 : op.proc2, depth + 1);
    }
    default:
        return false;
    }
}

}  // namespace

const std::vector<std::string>& ps_operator_table()
{
    static const std::vector<std::string> table = {
        "abs",  "add",   "atan",  "ceiling", "cos",      "cvi",  "cvr",  "div",
        "exp",  "floor", "idiv",  "ln",      "log",      "mod",  "mul",  "neg",
        "round", "sin",  "sqrt",  "sub",     "truncate", "and",  "bitshift", "eq",
        "false", "ge",   "gt",    "le",      "lt",       "ne",   "not",  "or",
        "true", "xor",   "copy",  "dup",     "exch",     "index", "pop", "roll"};
    return table;
}

PsToken ps_next_token(const std::string& text, size_t& pos)
{
    const size_t n = text.size();
    // White space and comments can alternate any number of times, so both are skipped until
    // neither is found.
    for (;;) {
        while (pos < n && is_space(text[pos]))
            ++pos;
        if (pos < n && text[pos] == '%') {
            while (pos < n && text[pos] != '\n')
                ++pos;
            continue;
        }
        break;
    }
    PsToken t;
    // A fresh token has kind End, so running out of text needs no separate marking.
    if (pos >= n)
        return t;
    const char c = text[pos];
    if (c == '{' || c == '}') {
        t.kind = c == '{' ? PsToken::Open : PsToken::Close;
        ++pos;
        return t;
    }
    if (is_letter(c)) {
        size_t start = pos;
        while (pos < n && is_letter(text[pos]))
            ++pos;
        t.kind = PsToken::Word;
        t.text = text.substr(start, pos - start);
        return t;
    }
    if (is_digit(c) || c == '.' || c == '+' || c == '-') {
        const size_t start = pos;
        if (c == '+' || c == '-')
            ++pos;
        const size_t body = pos;
        while (pos < n) {
            char d = text[pos];
            // A sign continues the number only straight after an e: "1e-5" is one token, but "1-2"
            // is 1 followed by -2. The pos > body test keeps the look back within this token.
            if (is_digit(d) || d == '.' || d == 'e' || d == 'E')
                ++pos;
            else if ((d == '+' || d == '-') && pos > body && (text[pos - 1] == 'e' || text[pos - 1] == 'E'))
                ++pos;
            else
                break;
        }
        if (pos == body)
            throw FnParseError("type 4: stray sign at offset " + std::to_string(start));
        std::string tok = text.substr(start, pos - start);
        // from_chars: locale-independent; it takes no leading '+'.
        const char* first = tok.data() + (tok[0] == '+' ? 1 : 0);
        const char* last = tok.data() + tok.size();
        double v = 0;
        auto r = std::from_chars(first, last, v);
        // The loop above collects characters loosely and the real check is here: "1.2.3" is
        // gathered whole, but from_chars stops at the second point, short of last, and the token
        // is refused.
        if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v))
            throw FnParseError("type 4: bad number '" + tok + "'");
        t.kind = PsToken::Number;
        t.value = v;
        return t;
    }
    throw FnParseError(std::string("type 4: unexpected character '") + c + "'");
}

void ps_compile_procedure(PsCompiler& c, int32_t index, int depth)
{
    // Checked on entry, which also bounds the recursion of the compiler itself.
    if (depth > kPsMaxDepth)
        throw FnParseError("type 4: brace nesting deeper than 64");
    // Procedures already closed but not yet claimed by if or ifelse, in text order. Anything else
    // that follows them is an error, as a procedure cannot be an operand on its own.
    std::vector<int32_t> pending;
    // The procedure is looked up by index for each operation because compiling a child grows procs
    // and may move its elements; a reference kept across the recursion would dangle.
    auto emit = [&](PsOp op) { c.program.procs[static_cast<size_t>(index)].push_back(op); };
    for (;;) {
        PsToken t = ps_next_token(c.text, c.pos);
        switch (t.kind) {
        case PsToken::Open: {
            if (pending.size() >= 2)
                throw FnParseError("type 4: three procedures in a row");
            // The number is taken before the recursion, so deeper procedures get higher ones. In
            // "{ {1} {2} ifelse }" the children are 1 and 2, and procedure 0 holds a single IfElse
            // naming both.
            const auto child = static_cast<int32_t>(c.program.procs.size());
            c.program.procs.emplace_back();
            ps_compile_procedure(c, child, depth + 1);
            pending.push_back(child);
            break;
        }
        case PsToken::Number:
            if (!pending.empty())
                throw FnParseError("type 4: number between a procedure and if/ifelse");
            emit({Push, t.value, -1, -1});
            break;
        case PsToken::Word: {
            if (t.text == "if") {
                if (pending.size() != 1)
                    throw FnParseError("type 4: 'if' needs exactly one procedure");
                emit({If, 0, pending[0], -1});
                pending.clear();
                break;
            }
            if (t.text == "ifelse") {
                if (pending.size() != 2)
                    throw FnParseError("type 4: 'ifelse' needs exactly two procedures");
                emit({IfElse, 0, pending[0], pending[1]});
                pending.clear();
                break;
            }
            if (!pending.empty())
                throw FnParseError("type 4: operator '" + t.text + "' between a procedure and if/ifelse");
            const auto& table = ps_operator_table();
            int32_t code = 0;
            for (size_t k = 0; k < table.size(); ++k)
                if (table[k] == t.text) {
                    // Shifted by one because 0 is the Push opcode, which also lets 0 mean "not
                    // found" below.
                    code = static_cast<int32_t>(k) + 1;
                    break;
                }
            if (code == 0)
                throw FnParseError("type 4: unknown operator '" + t.text + "'");
            emit({code, 0, -1, -1});
            break;
        }
        case PsToken::End:
            throw FnParseError("type 4: unbalanced braces (missing '}')");
        case PsToken::Close:
            if (!pending.empty())
                throw FnParseError("type 4: procedure not consumed by if/ifelse");
            return;
        }
    }
}

PsProgram ps_compile_program(const std::string& text)
{
    PsProgram program;
    PsCompiler c{text, 0, program};
    PsToken first = ps_next_token(text, c.pos);
    if (first.kind != PsToken::Open)
        throw FnParseError("type 4: program must start with '{'");
    // Procedure 0 must exist before ps_compile_procedure emits into it, and that function expects
    // the opening brace to be consumed already.
    program.procs.emplace_back();
    ps_compile_procedure(c, 0, 1);
    if (ps_next_token(text, c.pos).kind != PsToken::End)
        throw FnParseError("type 4: trailing tokens after the closing '}'");
    return program;
}

// The stack refers to its program without owning it, so the program must outlive the stack and
// stay unchanged during the run.
bool ps_execute(PsStack& stack, int32_t proc, int depth)
{
    if (depth > kPsMaxDepth)
        return false;
    if (proc < 0 || static_cast<size_t>(proc) >= stack.program.procs.size())
        return false;
    Machine m{stack};
    for (const PsOp& op : stack.program.procs[static_cast<size_t>(proc)]) {
        // The count lives in the stack and is not reset here, so nested procedures draw on the
        // same budget. Skipped operations are counted too, and a stack reused for a second run
        // carries its old count along.
        if (stack.ops_run++ >= kPsMaxOps)
            return false;
        if (!run_op(m, op, depth))
            return false;
    }
    return true;
}

}  // namespace colr
