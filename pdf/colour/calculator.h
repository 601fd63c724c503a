// PostScript calculator programs (PDF function type 4): compiled once into
// procedures, then run on a small typed operand stack for each evaluation.
//
// Limits, for hostile programs: at most kPsMaxStack operand entries, at most
// kPsMaxOps operations per evaluation over all procedure levels, and braces
// nested at most kPsMaxDepth deep (compiling and running alike).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace colr {

// A function that cannot be prepared; what() is the refusal text.
class FnParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kPsMaxStack = 100;
inline constexpr uint32_t kPsMaxOps = 100000;
inline constexpr int kPsMaxDepth = 64;

struct PsToken {
    enum Kind { Open, Close, Number, Word, End };
    Kind kind = End;
    double value = 0;
    std::string text;
};

// One compiled operation. Opcode 0 pushes `value`; 1..40 are the named
// operators (abs 1 ... roll 40, in the order of ps_operator_table); 41 is
// "if" (runs proc1) and 42 "ifelse" (proc1 when true, proc2 when false).
struct PsOp {
    int32_t opcode = 0;
    double value = 0;
    int32_t proc1 = -1;
    int32_t proc2 = -1;
};

// Procedure 0 is the outermost; nested procedures are numbered in the order
// of their opening braces.
struct PsProgram {
    std::vector<std::vector<PsOp>> procs;
};

struct PsEntry {
    double value = 0;
    bool boolean = false;  // true is 1.0, false 0.0
};

// The state of one evaluation.
struct PsStack {
    explicit PsStack(const PsProgram& p) : program(p) { entries.reserve(kPsMaxStack); }
    std::vector<PsEntry> entries;
    const PsProgram& program;
    uint32_t ops_run = 0;
};

// The named operators in opcode order (entry i is opcode i + 1), 40 names.
const std::vector<std::string>& ps_operator_table();

// One token from `pos` on; advances `pos` past it. Throws FnParseError
// ("type 4: stray sign at offset N", "type 4: bad number '...'",
// "type 4: unexpected character 'c'").
PsToken ps_next_token(const std::string& text, size_t& pos);

// Compiler state over one program text.
struct PsCompiler {
    const std::string& text;
    size_t pos = 0;
    PsProgram& program;
};

// Compiles tokens into procedure `index` up to its closing brace; `depth` is
// the procedure's nesting (procedure 0 has depth 1). Throws FnParseError.
void ps_compile_procedure(PsCompiler& c, int32_t index, int depth);

// Compiles a whole program "{ ... }" (white space and comments around it
// allowed). Throws FnParseError; the caller refuses an empty text first.
PsProgram ps_compile_program(const std::string& text);

// Runs procedure `proc` at `depth` (the caller runs procedure 0 at depth 0).
// False when an operation fails (too few or wrongly typed operands, a domain
// error, an overflowing stack) or a limit is reached; what already ran stays
// on the stack. Never throws.
bool ps_execute(PsStack& stack, int32_t proc, int depth);

}  // namespace colr
