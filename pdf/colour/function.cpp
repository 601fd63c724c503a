/*
 * Reads PDF function objects of types 0, 2, 3 and 4 and evaluates them. Work runs in two stages:
 * read_function_spec copies a dictionary or stream into a plain FnSpec with few checks, then the
 * PreparedFn constructor validates that spec, fills in defaults and throws FnParseError when it
 * does not hold together. eval relies on those checks, clamps its inputs to Domain and its outputs
 * to Range where there is one, and reports failure by returning false. Stitching functions (type
 * 3) nest, so reading, preparing and evaluating all recurse. The only state shared between
 * functions is an atomic count of failed evaluations.
 */
#include "pdf/colour/function.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"

namespace colr {

namespace {

// A missing key, a value that is not an array and an empty array all give an empty list, which the
// constructor treats as "not given". Entries that are not numbers are dropped and later ones move
// up, so a damaged array usually shows up as a wrong length in the constructor's checks.
std::vector<double> number_list(QPDFObjectHandle dict, const char* key)
{
    std::vector<double> out;
    QPDFObjectHandle a = dict.getKey(key);
    if (!a.isArray())
        return out;
    const int n = a.getArrayNItems();
    out.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        QPDFObjectHandle item = a.getArrayItem(i);
        if (item.isNumber())
            out.push_back(item.getNumericValue());
    }
    return out;
}

// Clamps before the cast because converting an out-of-range double to int is undefined. Fractions
// go toward zero (2.9 gives 2), and NaN gives 0, which as a Size entry the constructor then
// rejects.
int to_int_clamped(double v)
{
    if (!(v == v))
        return 0;
    v = std::trunc(v);
    if (v > 2147483647.0)
        return 2147483647;
    if (v < -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

// Returns false so that callers can record the reason and leave in one statement; a null reason is
// allowed.
bool fail(std::string* reason, std::string text)
{
    if (reason)
        *reason = std::move(text);
    return false;
}

// NaN lies in no interval and takes the low end, so that what comes out of a
// clamp is always inside it.
double clampd(double v, double lo, double hi) { return !(v >= lo) ? lo : (v > hi ? hi : v); }

void check_range(const std::vector<double>& range, const char* label)
{
    if (range.empty() || range.size() % 2 != 0)
        throw FnParseError(std::string(label) + ": Range must hold 2n numbers");
    // The negated comparison also rejects NaN ends. Equal ends pass and pin that output to one
    // value.
    for (size_t i = 0; i < range.size(); i += 2)
        if (!(range[i] <= range[i + 1]))
            throw FnParseError(std::string(label) + ": Range interval reversed");
}

}  // namespace

// Adds to the spec without resetting it, so the spec must arrive fresh. After a false return it
// may be partly filled. Lengths, orders and ranges of values are left to the PreparedFn
// constructor.
bool read_function_object(QPDFObjectHandle object, FnSpec& spec, int depth, std::string* reason)
{
    // The depth limit also ends the recursion when a type 3 function lists itself, directly or
    // through others, in /Functions.
    if (depth >= kMaxFunctionDepth)
        return fail(reason, "function nesting too deep");
    try {
        const bool is_stream = object.isStream();
        QPDFObjectHandle dict = is_stream ? object.getDict() : object;
        if (!dict.isDictionary())
            return fail(reason, "function object is not a dictionary or stream");
        QPDFObjectHandle type = dict.getKey("/FunctionType");
        if (!type.isInteger())
            return fail(reason, "missing /FunctionType");
        const long long t = type.getIntValue();
        // The stored type is clamped to fit an int, while the switch below tests the full value:
        // 4294967298 would narrow to 2, but here it ends up in the default case.
        spec.type = static_cast<int>(std::clamp<long long>(t, -1000000, 1000000));
        spec.domain = number_list(dict, "/Domain");
        spec.range = number_list(dict, "/Range");
        switch (t) {
        case 0: {
            if (!is_stream)
                return fail(reason, "type 0 function is not a stream");
            for (double v : number_list(dict, "/Size"))
                spec.size.push_back(to_int_clamped(v));
            QPDFObjectHandle bps = dict.getKey("/BitsPerSample");
            // Clamping keeps absurd values invalid instead of letting them wrap: 4294967304 would
            // narrow to 8, but becomes 1024, which the constructor refuses. A missing or
            // non-integer entry leaves the FnSpec default.
            if (bps.isInteger())
                spec.bits_per_sample =
                    static_cast<int>(std::clamp<long long>(bps.getIntValue(), -1, 1024));
            spec.encode = number_list(dict, "/Encode");
            spec.decode = number_list(dict, "/Decode");
            spec.samples = pdfm::decode_stream_bounded(object, qpdf_dl_all, kMaxFunctionStreamBytes);
            return true;
        }
        case 2: {
            spec.c0 = number_list(dict, "/C0");
            spec.c1 = number_list(dict, "/C1");
            QPDFObjectHandle n = dict.getKey("/N");
            // Without a numeric /N the exponent is 1, a straight line from C0 to C1.
            spec.n = n.isNumber() ? n.getNumericValue() : 1.0;
            return true;
        }
        case 3: {
            QPDFObjectHandle fns = dict.getKey("/Functions");
            if (!fns.isArray())
                return fail(reason, "type 3 without /Functions");
            const int k = fns.getArrayNItems();
            for (int i = 0; i < k; ++i) {
                FnSpec sub;
                // One unreadable subfunction fails the whole function; the reason it recorded is
                // kept as it is.
                if (!read_function_object(fns.getArrayItem(i), sub, depth + 1, reason))
                    return false;
                spec.functions.push_back(std::move(sub));
            }
            spec.bounds = number_list(dict, "/Bounds");
            spec.encode = number_list(dict, "/Encode");
            return true;
        }
        case 4:
            if (!is_stream)
                return fail(reason, "type 4 function is not a stream");
            spec.program = pdfm::decode_stream_bounded(object, qpdf_dl_all, kMaxFunctionStreamBytes);
            return true;
        default:
            return fail(reason, "unsupported /FunctionType " + std::to_string(t));
        }
    } catch (const std::exception& e) {
        return fail(reason, std::string("function read failed: ") + e.what());
    }
}

bool read_function_spec(QPDFObjectHandle object, FnSpec& spec, std::string* reason)
{
    spec = FnSpec();
    return read_function_object(object, spec, 0, reason);
}

// What evaluation needs, worked out once by the constructor. It holds its own copy of the spec,
// samples included, so the caller's FnSpec may go away afterwards. The eval methods are const and
// keep their working values on the stack or in the caller's buffer.
struct PreparedFn::State {
    FnSpec spec;
    int n_in = 0;
    int n_out = 0;
    // Type 0.
    std::vector<double> encode, decode;
    std::vector<uint64_t> strides;
    double sample_max = 1;
    // Type 3.
    std::vector<PreparedFn> subs;
    // Type 4.
    PsProgram program;

    bool eval0(const double* in, double* out) const;
    bool eval2(const double* in, double* out) const;
    bool eval3(const double* in, double* out) const;
    bool eval4(const double* in, double* out) const;
    // Does nothing when Range is shorter than two numbers per output, as for type 2 and 3
    // functions without one.
    void clamp_to_range(double* out) const
    {
        if (spec.range.size() < 2 * static_cast<size_t>(n_out))
            return;
        for (int j = 0; j < n_out; ++j)
            out[j] = clampd(out[j], spec.range[2 * j], spec.range[2 * j + 1]);
    }
    double sample(uint64_t offset, int j) const;
};

PreparedFn::PreparedFn(const FnSpec& spec) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.spec = spec;
    const auto& d = spec.domain;
    if (d.empty() || d.size() % 2 != 0)
        throw FnParseError("function: Domain must hold 2m numbers");
    // Equal ends are accepted, so the evaluators must avoid dividing by the width of an interval.
    // NaN ends fail the comparison and are refused.
    for (size_t i = 0; i < d.size(); i += 2)
        if (!(d[i] <= d[i + 1]))
            throw FnParseError("function: Domain interval reversed");
    s.n_in = static_cast<int>(d.size() / 2);
    const size_t m = static_cast<size_t>(s.n_in);

    switch (spec.type) {
    case 0: {
        // Range is mandatory here because the number of outputs is taken from it; type 4 does the
        // same.
        check_range(spec.range, "type 0");
        s.n_out = static_cast<int>(spec.range.size() / 2);
        const size_t n = static_cast<size_t>(s.n_out);
        if (spec.size.size() != m)
            throw FnParseError("type 0: Size needs one entry per input");
        for (int v : spec.size)
            if (v < 1)
                throw FnParseError("type 0: Size entries must be >= 1");
        const int b = spec.bits_per_sample;
        if (b != 1 && b != 2 && b != 4 && b != 8 && b != 12 && b != 16 && b != 24 && b != 32)
            throw FnParseError("type 0: BitsPerSample must be 1/2/4/8/12/16/24/32");
        if (!spec.encode.empty() && spec.encode.size() != 2 * m)
            throw FnParseError("type 0: Encode must hold 2m numbers");
        if (!spec.decode.empty() && spec.decode.size() != 2 * n)
            throw FnParseError("type 0: Decode must hold 2n numbers");
        // The default Encode spans the whole grid of each input: a Size of 5 gives 0 to 4.
        if (spec.encode.empty()) {
            for (int v : spec.size) {
                s.encode.push_back(0);
                s.encode.push_back(v - 1);
            }
        } else {
            s.encode = spec.encode;
        }
        s.decode = spec.decode.empty() ? spec.range : spec.decode;
        constexpr uint64_t kMaxProduct = 1ull << 40;
        uint64_t product = 1;
        for (int v : spec.size) {
            product *= static_cast<uint64_t>(v);
            if (product > kMaxProduct)
                throw FnParseError("type 0: Size product overflows");
        }
        const unsigned __int128 bits =
            static_cast<unsigned __int128>(product) * n * static_cast<unsigned>(b);
        if (bits > static_cast<unsigned __int128>(spec.samples.size()) * 8)
            throw FnParseError("type 0: sample stream shorter than Size\u00d7n\u00d7BitsPerSample");
        uint64_t stride = 1;
        // The first input varies fastest in the sample data: Size [4 3 2] gives strides 1, 4 and
        // 12, counted in grid points, not in samples or bits.
        for (size_t i = 0; i < m; ++i) {
            s.strides.push_back(stride);
            stride *= static_cast<uint64_t>(spec.size[i]);
        }
        // The largest sample value, 255 for 8 bits; sample() divides by it to get 0..1.
        s.sample_max = std::ldexp(1.0, b) - 1;
        break;
    }
    case 2: {
        if (d.size() != 2)
            throw FnParseError("type 2: exactly one input (Domain of 2 numbers)");
        // Defaults go into the private copy, which eval2 reads. They are one number long, so
        // giving only C1 with three entries fails the length check below.
        if (s.spec.c0.empty())
            s.spec.c0 = {0.0};
        if (s.spec.c1.empty())
            s.spec.c1 = {1.0};
        if (s.spec.c0.size() != s.spec.c1.size())
            throw FnParseError("type 2: C0 and C1 must have the same length");
        s.n_out = static_cast<int>(s.spec.c0.size());
        if (!spec.range.empty()) {
            check_range(spec.range, "type 2");
            if (spec.range.size() != 2 * s.spec.c0.size())
                throw FnParseError("type 2: Range length disagrees with C0/C1");
        }
        break;
    }
    case 3: {
        if (d.size() != 2)
            throw FnParseError("type 3: exactly one input (Domain of 2 numbers)");
        const size_t k = spec.functions.size();
        if (k == 0)
            throw FnParseError("type 3: Functions must not be empty");
        if (spec.bounds.size() != k - 1)
            throw FnParseError("type 3: Bounds must hold k-1 numbers");
        for (size_t i = 0; i < spec.bounds.size(); ++i) {
            if (i > 0 && spec.bounds[i] < spec.bounds[i - 1])
                throw FnParseError("type 3: Bounds must be non-decreasing");
        }
        if (spec.encode.size() != 2 * k)
            throw FnParseError("type 3: Encode must hold 2k numbers (there is no default)");
        if (!spec.range.empty())
            check_range(spec.range, "type 3");
        for (const FnSpec& sub : spec.functions) {
            // Recursion validates the whole tree here; an error in a nested function propagates
            // and no outer object is made.
            PreparedFn p(sub);
            if (p.inputs() != 1)
                throw FnParseError("type 3: subfunction is not 1-in");
            // The first subfunction sets the number of outputs and the others must match, since
            // eval3 lets whichever is chosen write straight into the caller's buffer.
            if (s.subs.empty())
                s.n_out = p.outputs();
            else if (p.outputs() != s.n_out)
                throw FnParseError("type 3: subfunctions disagree on output arity");
            s.subs.push_back(std::move(p));
        }
        // Checked after the loop because the output count is known only once a subfunction has
        // been prepared.
        if (!spec.range.empty() && spec.range.size() != 2 * static_cast<size_t>(s.n_out))
            throw FnParseError("type 3: Range length disagrees with subfunctions");
        break;
    }
    case 4: {
        check_range(spec.range, "type 4");
        s.n_out = static_cast<int>(spec.range.size() / 2);
        if (spec.program.empty())
            throw FnParseError("type 4: empty program");
        s.program = ps_compile_program(spec.program);
        break;
    }
    default:
        throw FnParseError("FunctionType must be 0, 2, 3 or 4 (got " + std::to_string(spec.type) +
                           ")");
    }
}

PreparedFn::~PreparedFn() = default;
PreparedFn::PreparedFn(PreparedFn&&) noexcept = default;
PreparedFn& PreparedFn::operator=(PreparedFn&&) noexcept = default;

// A moved-from object has no state: it reports 0 inputs and outputs, and eval returns false.
int PreparedFn::inputs() const { return state_ ? state_->n_in : 0; }
int PreparedFn::outputs() const { return state_ ? state_->n_out : 0; }

namespace {

// Counts across the whole process. Relaxed ordering is enough because the number guards no other
// data.
std::atomic<uint64_t> g_failed_evaluations{0};

}  // namespace

uint64_t failed_function_evaluations() { return g_failed_evaluations.load(std::memory_order_relaxed); }

// The caller provides inputs() values in `in` and room for outputs() values in `out`. Calls with a
// null pointer or a moved-from object return false without being counted.
bool PreparedFn::eval(const double* in, double* out) const
{
    if (!state_ || !in || !out)
        return false;
    bool ok = false;
    switch (state_->spec.type) {
    case 0:
        ok = state_->eval0(in, out);
        break;
    case 2:
        ok = state_->eval2(in, out);
        break;
    case 3:
        // A failing subfunction counted itself.
        return state_->eval3(in, out);
    case 4:
        ok = state_->eval4(in, out);
        break;
    default:
        break;
    }
    if (!ok)
        g_failed_evaluations.fetch_add(1, std::memory_order_relaxed);
    return ok;
}

// Reads output j of one grid point as 0..1. Samples are packed most significant bit first with no
// padding between them. With 12 bits and one output, offset 1 starts at bit 12: first is 1, shift
// is 4, and two bytes are read whose low 12 bits are the value.
double PreparedFn::State::sample(uint64_t offset, int j) const
{
    const unsigned b = static_cast<unsigned>(spec.bits_per_sample);
    const auto* bytes = reinterpret_cast<const unsigned char*>(spec.samples.data());
    const uint64_t bit = b * (offset * static_cast<uint64_t>(n_out) + static_cast<uint64_t>(j));
    const uint64_t first = bit >> 3;
    const unsigned shift = static_cast<unsigned>(bit & 7);
    const unsigned nbytes = (shift + b + 7) / 8;
    uint64_t acc = 0;
    for (unsigned k = 0; k < nbytes; ++k)
        acc = acc << 8 | bytes[first + k];
    const uint64_t value = (acc >> (nbytes * 8 - shift - b)) & ((uint64_t(1) << b) - 1);
    return static_cast<double>(value) / sample_max;
}

// Multilinear interpolation: each input is mapped to a grid position, then the 2^n corners of the
// surrounding cell are summed by weight. With too many inputs for the fixed arrays it fails before
// writing to `out`.
bool PreparedFn::State::eval0(const double* in, double* out) const
{
    if (n_in > kMaxFunctionInputs)
        return false;
    uint64_t cell[kMaxFunctionInputs];
    double frac[kMaxFunctionInputs];
    const auto& d = spec.domain;
    for (int i = 0; i < n_in; ++i) {
        const double x = clampd(in[i], d[2 * i], d[2 * i + 1]);
        const double e0 = encode[2 * i], e1 = encode[2 * i + 1];
        double e = d[2 * i] == d[2 * i + 1] ? e0 : e0 + (x - d[2 * i]) * (e1 - e0) / (d[2 * i + 1] - d[2 * i]);
        const int size = spec.size[i];
        if (size == 1) {
            cell[i] = 0;
            frac[i] = 0;
            continue;
        }
        e = clampd(e, 0, size - 1);
        if (!(e == e))
            e = 0;
        const double fl = std::floor(e);
        // The cell stops at size - 2 so that its upper neighbour exists. With Size 5 and e = 4,
        // the cell is 3 and the fraction 1, which puts all the weight on grid point 4.
        const double c = std::min(fl, static_cast<double>(size - 2));
        cell[i] = static_cast<uint64_t>(c);
        frac[i] = e - c;
    }
    for (int j = 0; j < n_out; ++j)
        out[j] = 0;
    const uint32_t corners = 1u << n_in;
    // Bit i of corner picks the upper neighbour along input i. With fractions 0.25 and 0.5, corner
    // 1 weighs 0.25 * 0.5 = 0.125, and the four weights sum to 1.
    for (uint32_t corner = 0; corner < corners; ++corner) {
        double w = 1;
        uint64_t offset = 0;
        bool skip = false;
        for (int i = 0; i < n_in && !skip; ++i) {
            const bool bit = (corner >> i) & 1;
            // An axis with a single grid point has no upper neighbour, so only its lower corners
            // count.
            if (bit && spec.size[i] == 1)
                skip = true;
            w *= bit ? frac[i] : 1 - frac[i];
            offset += (cell[i] + (bit ? 1 : 0)) * strides[i];
        }
        if (skip || w == 0)
            continue;
        for (int j = 0; j < n_out; ++j)
            out[j] += w * sample(offset, j);
    }
    // Decode is linear, so applying it once to the sum equals decoding each sample: 0.25 with
    // Decode [-1 1] gives -0.5.
    for (int j = 0; j < n_out; ++j)
        out[j] = decode[2 * j] + out[j] * (decode[2 * j + 1] - decode[2 * j]);
    clamp_to_range(out);
    return true;
}

bool PreparedFn::State::eval2(const double* in, double* out) const
{
    const double x = clampd(in[0], spec.domain[0], spec.domain[1]);
    const double p = std::pow(x, spec.n);
    // Exponential interpolation, C0 + x^N * (C1 - C0): x = 0.5, N = 2, C0 = 0 and C1 = 0.8 give
    // 0.2.
    for (int j = 0; j < n_out; ++j)
        out[j] = std::fma(p, spec.c1[j] - spec.c0[j], spec.c0[j]);
    if (!spec.range.empty())
        clamp_to_range(out);
    return true;
}

bool PreparedFn::State::eval3(const double* in, double* out) const
{
    const auto& d = spec.domain;
    const double x = clampd(in[0], d[0], d[1]);
    const size_t k = subs.size();
    size_t i = 0;
    // Stops at the first bound above x, so an input equal to a bound belongs to the interval that
    // starts there. The index ends at k - 1 at most, the last subfunction.
    while (i < spec.bounds.size() && !(spec.bounds[i] > x))
        ++i;
    const double lo = i == 0 ? d[0] : spec.bounds[i - 1];
    const double hi = i == k - 1 ? d[1] : spec.bounds[i];
    const double e0 = spec.encode[2 * i], e1 = spec.encode[2 * i + 1];
    // Maps the interval onto the subfunction's Encode pair, which may run backwards. With Domain
    // [0 1], Bounds [0.5] and Encode [0 1 1 0], x = 0.75 picks the second function with t = 1 -
    // 0.25 / 0.5 = 0.5. An interval of zero width takes its first Encode value.
    const double t = hi == lo ? e0 : e0 + (x - lo) * (e1 - e0) / (hi - lo);
    const bool ok = subs[i].eval(&t, out);
    if (!spec.range.empty())
        clamp_to_range(out);
    return ok;
}

bool PreparedFn::State::eval4(const double* in, double* out) const
{
    if (n_in > kMaxFunctionInputs)
        return false;
    // A new stack for each call keeps evaluations independent. Inputs are pushed in order, leaving
    // the last one on top.
    PsStack stack(program);
    const auto& d = spec.domain;
    for (int i = 0; i < n_in; ++i)
        stack.entries.push_back({clampd(in[i], d[2 * i], d[2 * i + 1]), false});
    bool ok = ps_execute(stack, 0, 0);
    if (ok) {
        // The top entries are the last outputs; outputs the stack falls short
        // of are 0 (the evaluation still counts as failed).
        const size_t have = std::min(stack.entries.size(), static_cast<size_t>(n_out));
        // With 3 outputs and 5 entries left, first is 2 and the lower two entries are ignored.
        // With only 2 entries, out[0] becomes 0 and the entries fill out[1] and out[2].
        const size_t first = stack.entries.size() - have;
        const int missing = n_out - static_cast<int>(have);
        for (int j = 0; j < missing; ++j)
            out[j] = 0;
        for (int j = missing; j < n_out && ok; ++j) {
            const PsEntry& e = stack.entries[first + static_cast<size_t>(j - missing)];
            // A boolean left where a number is expected fails the evaluation, and every output is
            // then zeroed below.
            if (e.boolean)
                ok = false;
            else
                out[j] = e.value;
        }
        // A short stack keeps the values it did produce, unlike the other failures, which zero
        // everything.
        if (ok && missing > 0) {
            clamp_to_range(out);
            return false;
        }
    }
    if (!ok)
        for (int j = 0; j < n_out; ++j)
            out[j] = 0;
    // Runs after failures too, so the zeros are moved into Range: with [0.2 1] a failed output
    // reads 0.2.
    clamp_to_range(out);
    return ok;
}

// Validates and copies the spec on every call, and throws FnParseError for a bad one. Code that
// evaluates the same function repeatedly should keep a PreparedFn.
bool eval_function(const FnSpec& spec, const double* in, double* out)
{
    PreparedFn fn(spec);
    return fn.eval(in, out);
}

}  // namespace colr
