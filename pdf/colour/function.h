// PDF functions of types 0 (sampled), 2 (exponential), 3 (stitching) and 4
// (PostScript calculator): read from a document into a plain description,
// validated once into an evaluator, evaluated from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/colour/calculator.h"

class QPDFObjectHandle;

namespace colr {

// Nesting of type 3 subfunctions below the top function that reading follows.
inline constexpr int kMaxFunctionDepth = 9;
// Inputs a type 0 or type 4 evaluation takes at most.
inline constexpr int kMaxFunctionInputs = 16;
// Largest decoded sample or program stream read (hostile compression).
inline constexpr uint64_t kMaxFunctionStreamBytes = 64ull << 20;

// A function as read from the file; every list empty by default.
struct FnSpec {
    int type = -1;
    std::vector<double> domain;  // 2m numbers
    std::vector<double> range;   // 2n numbers; may be empty for types 2 and 3
    // Type 0.
    std::vector<int> size;
    int bits_per_sample = 0;
    std::vector<double> encode;  // also type 3
    std::vector<double> decode;
    std::string samples;
    // Type 2.
    std::vector<double> c0, c1;
    double n = 1.0;
    // Type 3.
    std::vector<FnSpec> functions;
    std::vector<double> bounds;
    // Type 4.
    std::string program;
};

// Reads a function object (stream or dictionary) into `spec`, resetting it
// first. False with the reason ("function nesting too deep", "function
// object is not a dictionary or stream", "missing /FunctionType", "type 0
// function is not a stream", "type 3 without /Functions", "type 4 function
// is not a stream", "unsupported /FunctionType N", "function read failed:
// ..."). Never throws.
bool read_function_spec(QPDFObjectHandle object, FnSpec& spec, std::string* reason = nullptr);
// The recursive step at a nesting depth (the top call is depth 0).
bool read_function_object(QPDFObjectHandle object, FnSpec& spec, int depth, std::string* reason);

// A validated function. Immutable once made; eval may run on several
// threads at once.
class PreparedFn {
public:
    // Validates and prepares; throws FnParseError with the refusal text.
    explicit PreparedFn(const FnSpec& spec);
    ~PreparedFn();
    PreparedFn(PreparedFn&&) noexcept;
    PreparedFn& operator=(PreparedFn&&) noexcept;
    PreparedFn(const PreparedFn&) = delete;
    PreparedFn& operator=(const PreparedFn&) = delete;

    int inputs() const;
    int outputs() const;
    // Evaluates `in` (inputs() values) into `out` (outputs() values). Inputs
    // are clamped to the Domain, outputs to the Range. False when evaluation
    // failed: a type 0 or type 4 function with more than 16 inputs (outputs
    // untouched), a failing calculator program (outputs 0, Range-clamped), or
    // a failing type 3 subfunction.
    bool eval(const double* in, double* out) const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Evaluations that failed (a calculator program that failed or ran into a
// limit, a type 0 or type 4 function given too many inputs) since the
// process began. Thread-safe.
uint64_t failed_function_evaluations();

// Prepares and evaluates once; a refusal propagates as FnParseError.
bool eval_function(const FnSpec& spec, const double* in, double* out);

}  // namespace colr
