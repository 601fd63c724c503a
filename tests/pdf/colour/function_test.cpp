#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "pdf/colour/calculator.h"
#include "pdf/colour/function.h"
#include "pdf/core/qpdf.h"
#include "pdf/pdf_test_util.h"

namespace {

using colr::FnParseError;
using colr::FnSpec;
using colr::PreparedFn;

std::string compile_error(const std::string& program)
{
    try {
        colr::ps_compile_program(program);
    } catch (const FnParseError& e) {
        return e.what();
    }
    return "";
}

// Runs a calculator program on the given inputs; answers the stack or, when
// the evaluation fails, "fail".
std::string run(const std::string& program, std::vector<double> inputs = {})
{
    colr::PsProgram p = colr::ps_compile_program(program);
    colr::PsStack s(p);
    for (double v : inputs)
        s.entries.push_back({v, false});
    if (!colr::ps_execute(s, 0, 0))
        return "fail";
    std::string out;
    for (const auto& e : s.entries) {
        if (!out.empty())
            out += ' ';
        if (e.boolean)
            out += e.value != 0 ? "true" : "false";
        else {
            char b[32];
            std::snprintf(b, sizeof b, "%g", e.value);
            out += b;
        }
    }
    return out;
}

TEST(Calculator, Operators)
{
    struct Case {
        const char* program;
        const char* stack;
    };
    const Case cases[] = {
        {"{ 1 2 add }", "3"},
        {"{ -.5 }", "-0.5"},
        {"{ +2 3e1 1E-1 }", "2 30 0.1"},
        {"{ 1 % a comment\n 2 }", "1 2"},
        {"{ 1 % runs on past a carriage return\r 2\n 3 }", "1 3"},
        {"{ 3 2 div 7 2 idiv -7 2 idiv 7 -2 mod -7 2 mod }", "1.5 3 -3 1 -1"},
        {"{ 3 -1 bitshift 1 40 bitshift -8 -1 bitshift 1 31 bitshift }", "1 0 -4 -2.14748e+09"},
        {"{ 2.5 round -2.5 round 2.7 truncate -2.7 floor 2.1 ceiling -3 abs 3 neg }", "3 -2 2 -3 3 3 -3"},
        {"{ 90 sin 0 cos 1 1 atan 0 -1 atan -1 0 atan }", "1 1 45 180 270"},
        {"{ 2 10 exp 100 log 1 ln 16 sqrt 3.9 cvi 3 cvr }", "1024 2 0 4 3 3"},
        {"{ 1 1 eq 1 true eq true true eq 1 2 ne 2 1 gt 1 1 ge 1 2 lt 2 2 le }",
         "true false true true true true true true"},
        {"{ true false and true false or true true xor 12 10 and 12 10 or 12 10 xor }",
         "false true false 8 14 6"},
        {"{ true not 0 not }", "false -1"},
        {"{ 1 2 3 3 1 roll }", "3 1 2"},
        {"{ 1 2 3 3 -1 roll }", "2 3 1"},
        {"{ 1 2 3 2 copy 0 copy }", "1 2 3 2 3"},
        {"{ 1 2 3 2 index 1 2 exch pop dup }", "1 2 3 1 2 2"},
        {"{ 5 0 gt { 1 } if }", "1"},
        {"{ 5 dup 0 gt { 1 } { 0 } ifelse }", "5 1"},
        {"{ -1 0 gt { 1 } { 0 } ifelse }", "0"},
        // Failures.
        {"{ 1 0 div }", "fail"},
        {"{ -1 sqrt }", "fail"},
        {"{ 0 log }", "fail"},
        {"{ 0 0 atan }", "fail"},
        {"{ 1 true add }", "fail"},
        {"{ 1 2 idiv 0 mod }", "fail"},
        {"{ 1 0 idiv }", "fail"},
        {"{ -1 0.5 exp }", "fail"},
        {"{ 1e300 1e300 mul 2 exp }", "fail"},
        {"{ 3e9 cvi }", "fail"},
        {"{ 1 true and }", "fail"},
        {"{ 1 { 2 } if }", "fail"},  // the condition must be a boolean
        {"{ 1 -1 copy }", "fail"},
        {"{ 1 2 -1 1 roll }", "fail"},
        // An operation short of entries is passed over and the program goes
        // on; a count beyond the stack is taken and nothing else happens.
        {"{ pop }", ""},
        {"{ 1 exch 2 }", "1 2"},
        {"{ add 1 add 2 }", "1 2"},
        {"{ 1 pop dup neg 3 }", "3"},
        {"{ { 1 } { 0 } ifelse 2 }", "2"},
        {"{ 1 2 3 index }", "1 2"},
        {"{ 1 2 3 roll }", "1"},
        {"{ 1 2 3 4 1 roll 5 }", "1 2 3 5"},
        {"{ 1 5 copy 2 }", "1 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(run(c.program), c.stack);
    }
}

TEST(Calculator, LimitsOfStackDepthAndOperations)
{
    // 100 entries: dup fails, add succeeds (its operands go first).
    std::string fill = "{";
    for (int i = 0; i < 100; ++i)
        fill += " 1";
    EXPECT_EQ(run(fill + " dup }"), "fail");
    EXPECT_NE(run(fill + " add }"), "fail");
    EXPECT_EQ(run(fill + " 1 }"), "fail");

    // Operation budget: 50000 "1 pop" pairs are exactly 100000 operations.
    std::string ops = "{";
    for (int i = 0; i < 50000; ++i)
        ops += " 1 pop";
    EXPECT_EQ(run(ops + " }"), "");
    EXPECT_EQ(run(ops + " 1 }"), "fail");

    // Nesting: 64 levels of braces compile (procedure 0 counts as one), 65 do not.
    auto nested = [](int levels) {
        std::string s = "{";
        for (int i = 1; i < levels; ++i)
            s += " true {";
        s += " 1";
        for (int i = 1; i < levels; ++i)
            s += " } if";
        return s + " }";
    };
    EXPECT_EQ(compile_error(nested(64)), "");
    EXPECT_EQ(run(nested(64)), "1");
    EXPECT_EQ(compile_error(nested(65)), "type 4: brace nesting deeper than 64");
}

TEST(Calculator, CompileRefusals)
{
    struct Case {
        const char* program;
        const char* error;
    };
    const Case cases[] = {
        {"{ - }", "type 4: stray sign at offset 2"},
        {"{ 1.2.3 }", "type 4: bad number '1.2.3'"},
        {"{ 1e }", "type 4: bad number '1e'"},
        {"{ . }", "type 4: bad number '.'"},
        {"{ 1e999 }", "type 4: bad number '1e999'"},
        {"{ 1 # }", "type 4: unexpected character '#'"},
        {"1 { }", "type 4: program must start with '{'"},
        {"{ 1 2 3 } 4", "type 4: trailing tokens after the closing '}'"},
        {"{ {1} {2} {3} }", "type 4: three procedures in a row"},
        {"{ {1} 2 if }", "type 4: number between a procedure and if/ifelse"},
        {"{ {1} }", "type 4: procedure not consumed by if/ifelse"},
        {"{ {1} dup }", "type 4: operator 'dup' between a procedure and if/ifelse"},
        {"{ foo }", "type 4: unknown operator 'foo'"},
        {"{ Add }", "type 4: unknown operator 'Add'"},
        {"{ 1 2 add", "type 4: unbalanced braces (missing '}')"},
        {"{ {1} {2} if }", "type 4: 'if' needs exactly one procedure"},
        {"{ {1} ifelse }", "type 4: 'ifelse' needs exactly two procedures"},
        {"  \n{ 1 }", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(compile_error(c.program), c.error);
    }
    // abs2 is the word abs and the number 2.
    EXPECT_EQ(run("{ -1 abs2 }"), "1 2");
    // Procedures are numbered by their opening braces.
    colr::PsProgram p = colr::ps_compile_program("{ dup 0 gt { 1 } { 0 } ifelse }");
    ASSERT_EQ(p.procs.size(), 3u);
    ASSERT_EQ(p.procs[0].size(), 4u);
    EXPECT_EQ(p.procs[0][3].opcode, 42);
    EXPECT_EQ(p.procs[0][3].proc1, 1);
    EXPECT_EQ(p.procs[0][3].proc2, 2);
}

TEST(Calculator, NumbersIgnoreTheLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no decimal-comma locale";
    double value = 0;
    try {
        colr::PsProgram p = colr::ps_compile_program("{ 0.25 }");
        value = p.procs[0][0].value;
    } catch (...) {
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(value, 0.25);
}

// ---------------------------------------------------------------------------
// Functions

FnSpec type2(std::vector<double> domain, double n, std::vector<double> c0 = {},
             std::vector<double> c1 = {})
{
    FnSpec f;
    f.type = 2;
    f.domain = std::move(domain);
    f.n = n;
    f.c0 = std::move(c0);
    f.c1 = std::move(c1);
    return f;
}

FnSpec type0(std::vector<int> size, int bps, std::vector<double> range, std::string samples)
{
    FnSpec f;
    f.type = 0;
    for (size_t i = 0; i < size.size(); ++i) {
        f.domain.push_back(0);
        f.domain.push_back(1);
    }
    f.size = std::move(size);
    f.bits_per_sample = bps;
    f.range = std::move(range);
    f.samples = std::move(samples);
    return f;
}

std::string prepare_error(const FnSpec& f)
{
    try {
        PreparedFn p(f);
    } catch (const FnParseError& e) {
        return e.what();
    }
    return "";
}

TEST(Functions, Type2)
{
    PreparedFn sq(type2({0, 1}, 2));
    ASSERT_EQ(sq.outputs(), 1);
    double x = 0.5, y = 0;
    EXPECT_TRUE(sq.eval(&x, &y));
    EXPECT_DOUBLE_EQ(y, 0.25);
    x = 3;  // clamped to the domain
    sq.eval(&x, &y);
    EXPECT_DOUBLE_EQ(y, 1);

    FnSpec rgb = type2({0, 1}, 1, {1, 0, 0}, {0, 0, 1});
    rgb.range = {0, 1, 0, 1, 0, 0.25};
    PreparedFn p(rgb);
    double out[3];
    x = 0.75;
    p.eval(&x, out);
    EXPECT_DOUBLE_EQ(out[0], 0.25);
    EXPECT_DOUBLE_EQ(out[1], 0);
    EXPECT_DOUBLE_EQ(out[2], 0.25);  // 0.75 clamped to its Range
}

TEST(Functions, Type0Samples)
{
    // 12-bit samples straddle bytes: AB CD EF holds ABC and DEF.
    PreparedFn twelve(type0({2}, 12, {0, 1}, "\xAB\xCD\xEF"));
    double x = 0, y = 0;
    twelve.eval(&x, &y);
    EXPECT_DOUBLE_EQ(y, 0xABC / 4095.0);
    x = 1;
    twelve.eval(&x, &y);
    EXPECT_DOUBLE_EQ(y, 0xDEF / 4095.0);
    x = 0.5;  // halfway, linear
    twelve.eval(&x, &y);
    EXPECT_NEAR(y, (0xABC + 0xDEF) / 2.0 / 4095.0, 1e-12);

    // 1-bit samples: A0 is 1 0 1 0 0 0 0 0.
    PreparedFn ones(type0({8}, 1, {0, 1}, "\xA0"));
    const double expect[8] = {1, 0, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        x = i / 7.0;
        ones.eval(&x, &y);
        EXPECT_NEAR(y, expect[i], 1e-12) << i;
    }

    // 2 x 2 inputs, 8 bits: bilinear interpolation, the top edge uses the
    // last cell with fraction 1; a Decode maps 0..1 onto 10..20.
    FnSpec grid = type0({2, 2}, 8, {0, 100}, std::string("\x00\xff\x00\xff", 4));
    grid.decode = {10, 20};
    PreparedFn g(grid);
    double in[2] = {0.25, 0.9};
    g.eval(in, &y);
    EXPECT_NEAR(y, 10 + 10 * 0.25, 1e-12);
    in[0] = 1;
    g.eval(in, &y);
    EXPECT_NEAR(y, 20, 1e-12);

    // Size [1 5] ignores its first input.
    FnSpec flat = type0({1, 5}, 8, {0, 1}, std::string("\x00\x40\x80\xc0\xff", 5));
    PreparedFn f(flat);
    double a[2] = {0, 0.5}, b[2] = {1, 0.5}, ya = 0, yb = 0;
    f.eval(a, &ya);
    f.eval(b, &yb);
    EXPECT_DOUBLE_EQ(ya, yb);
    EXPECT_DOUBLE_EQ(ya, 0x80 / 255.0);

    // Seventeen inputs fail without touching the outputs.
    FnSpec wide = type0(std::vector<int>(17, 1), 8, {0, 1}, std::string(1, '\x7f'));
    PreparedFn w(wide);
    std::vector<double> many(17, 0.5);
    y = -7;
    EXPECT_FALSE(w.eval(many.data(), &y));
    EXPECT_EQ(y, -7);
}

TEST(Functions, Type3Stitching)
{
    FnSpec f;
    f.type = 3;
    f.domain = {0, 1};
    f.bounds = {0.5, 0.5};
    f.encode = {0, 1, 0, 1, 0, 1};
    f.functions = {type2({0, 1}, 1, {1}, {1}), type2({0, 1}, 1, {2}, {2}), type2({0, 1}, 1, {3}, {3})};
    PreparedFn p(f);
    double x = 0.5, y = 0;
    p.eval(&x, &y);
    EXPECT_EQ(y, 3);  // a bound belongs to the subdomain above it
    x = 0.49;
    p.eval(&x, &y);
    EXPECT_EQ(y, 1);  // the empty middle subdomain is never chosen

    // Encode maps each subdomain: [0, 0.5] onto [1, 0] of x itself.
    FnSpec g;
    g.type = 3;
    g.domain = {0, 1};
    g.bounds = {0.5};
    g.encode = {1, 0, 0, 1};
    g.functions = {type2({0, 1}, 1), type2({0, 1}, 1)};
    PreparedFn q(g);
    x = 0.125;
    q.eval(&x, &y);
    EXPECT_DOUBLE_EQ(y, 0.75);
    x = 0.75;
    q.eval(&x, &y);
    EXPECT_DOUBLE_EQ(y, 0.5);

    // Bounds beyond the domain still cut it: the subdomains run from the
    // bound, so the part of one that lies inside maps onto part of its
    // Encode interval.
    struct Case {
        std::vector<double> bounds;
        double x, y;
    };
    const Case cases[] = {
        {{1.5}, 0.75, 0.5},    // [0, 1.5] onto [0, 1]
        {{-0.5}, 0.25, 1.5},   // [-0.5, 1] onto [1, 2] of the second
        {{-1, 2}, 0.5, 1.5},   // the middle [-1, 2] onto [1, 2]
    };
    for (const Case& c : cases) {
        FnSpec h;
        h.type = 3;
        h.domain = {0, 1};
        h.bounds = c.bounds;
        h.encode = {0, 1, 1, 2, 2, 3};
        h.encode.resize(2 * (c.bounds.size() + 1));
        h.functions.assign(c.bounds.size() + 1, type2({0, 3}, 1, {0}, {1}));
        PreparedFn r(h);
        x = c.x;
        y = -1;
        r.eval(&x, &y);
        EXPECT_DOUBLE_EQ(y, c.y) << c.bounds.front();
    }
}

TEST(Functions, Type4FailureGivesRangeClampedZeros)
{
    FnSpec f;
    f.type = 4;
    f.domain = {0, 1};
    f.range = {0.2, 1, 0, 1};
    f.program = "{ dup 2 mul }";
    PreparedFn p(f);
    double x = 0.4, out[2] = {0, 0};
    EXPECT_TRUE(p.eval(&x, out));
    EXPECT_DOUBLE_EQ(out[0], 0.4);
    EXPECT_DOUBLE_EQ(out[1], 0.8);
    x = 2;  // clamped to 1; 2 is clamped to the Range
    p.eval(&x, out);
    EXPECT_DOUBLE_EQ(out[1], 1);

    f.program = "{ 0 div }";
    PreparedFn bad(f);
    const uint64_t failures = colr::failed_function_evaluations();
    EXPECT_FALSE(bad.eval(&x, out));
    EXPECT_EQ(colr::failed_function_evaluations(), failures + 1);
    EXPECT_DOUBLE_EQ(out[0], 0.2);
    EXPECT_DOUBLE_EQ(out[1], 0);

    // Fewer entries than outputs: the top ones are the last outputs, the
    // rest 0 (then clamped), and the evaluation counts as failed.
    f.program = "{ 0.5 mul }";
    PreparedFn short_stack(f);
    x = 0.6;
    EXPECT_FALSE(short_stack.eval(&x, out));
    EXPECT_DOUBLE_EQ(out[0], 0.2);
    EXPECT_DOUBLE_EQ(out[1], 0.3);
    f.program = "{ pop }";
    PreparedFn empty(f);
    EXPECT_FALSE(empty.eval(&x, out));
    EXPECT_DOUBLE_EQ(out[0], 0.2);
    EXPECT_DOUBLE_EQ(out[1], 0);

    f.program = "{ pop true 1 }";  // a boolean among the outputs
    PreparedFn boolean(f);
    EXPECT_FALSE(boolean.eval(&x, out));
    EXPECT_DOUBLE_EQ(out[0], 0.2);
}

// NaN is inside no interval: an input that is not a number takes the
// Domain's low end, an output the Range's, whatever made it.
TEST(Functions, NotANumberTakesTheLowEndOfDomainAndRange)
{
    const double inf = INFINITY;
    FnSpec overflow;
    overflow.type = 4;
    overflow.domain = {0, 1};
    overflow.range = {0.2, 1};
    overflow.program = "{ pop 1e300 dup mul dup sub }";  // inf - inf
    FnSpec identity = overflow;
    identity.domain = {0.25, 1};
    identity.range = {0, 1};
    identity.program = "{ }";
    FnSpec infinite_ends = type2({0, 1}, 1, {inf}, {inf});  // inf + 0 * (inf - inf)
    infinite_ends.range = {0.5, 1};
    const struct {
        const char* name;
        FnSpec spec;
        double in, out;
    } cases[] = {
        {"calculator result", overflow, 0.5, 0.2},
        {"input", identity, NAN, 0.25},
        {"exponential with infinite ends", infinite_ends, 0.5, 0.5},
    };
    for (const auto& c : cases) {
        double out = -1;
        PreparedFn(c.spec).eval(&c.in, &out);
        EXPECT_EQ(out, c.out) << c.name;
    }
}

TEST(Functions, PreparationRefusals)
{
    struct Case {
        const char* name;
        FnSpec spec;
        const char* error;
    };
    auto with = [](FnSpec f, auto change) {
        change(f);
        return f;
    };
    const FnSpec t0 = type0({2}, 8, {0, 1}, "ab");
    const FnSpec t2 = type2({0, 1}, 1);
    FnSpec t3;
    t3.type = 3;
    t3.domain = {0, 1};
    t3.bounds = {0.5};
    t3.encode = {0, 1, 0, 1};
    t3.functions = {t2, t2};
    FnSpec t4;
    t4.type = 4;
    t4.domain = {0, 1};
    t4.range = {0, 1};
    t4.program = "{ }";
    const Case cases[] = {
        {"valid 0", t0, ""},
        {"valid 3", t3, ""},
        {"valid 4", t4, ""},
        {"reversed domain", with(t2, [](FnSpec& f) { f.domain = {1, 0}; }),
         "function: Domain interval reversed"},
        {"odd domain", with(t2, [](FnSpec& f) { f.domain = {0, 1, 0}; }),
         "function: Domain must hold 2m numbers"},
        {"NaN domain", with(t2, [](FnSpec& f) { f.domain = {0, NAN}; }),
         "function: Domain interval reversed"},
        {"type 0 no range", with(t0, [](FnSpec& f) { f.range = {}; }), "type 0: Range must hold 2n numbers"},
        {"type 0 reversed range", with(t0, [](FnSpec& f) { f.range = {1, 0}; }),
         "type 0: Range interval reversed"},
        {"type 0 size count", with(t0, [](FnSpec& f) { f.size = {2, 2}; }),
         "type 0: Size needs one entry per input"},
        {"type 0 size zero", with(t0, [](FnSpec& f) { f.size = {0}; }), "type 0: Size entries must be >= 1"},
        {"type 0 bps absent", with(t0, [](FnSpec& f) { f.bits_per_sample = 0; }),
         "type 0: BitsPerSample must be 1/2/4/8/12/16/24/32"},
        {"type 0 encode", with(t0, [](FnSpec& f) { f.encode = {0}; }), "type 0: Encode must hold 2m numbers"},
        {"type 0 decode", with(t0, [](FnSpec& f) { f.decode = {0, 1, 0}; }),
         "type 0: Decode must hold 2n numbers"},
        {"type 0 size product",
         with(t0,
              [](FnSpec& f) {
                  f.size = {1 << 21, 1 << 21};
                  f.domain = {0, 1, 0, 1};
              }),
         "type 0: Size product overflows"},
        {"type 0 short samples", with(t0, [](FnSpec& f) { f.samples = "a"; }),
         "type 0: sample stream shorter than Size\u00d7n\u00d7BitsPerSample"},
        {"type 2 two inputs", with(t2, [](FnSpec& f) { f.domain = {0, 1, 0, 1}; }),
         "type 2: exactly one input (Domain of 2 numbers)"},
        {"type 2 c0 c1", with(t2, [](FnSpec& f) { f.c0 = {0, 0}; }), "type 2: C0 and C1 must have the same length"},
        {"type 2 range", with(t2, [](FnSpec& f) { f.range = {0, 1, 0, 1}; }),
         "type 2: Range length disagrees with C0/C1"},
        {"type 3 empty", with(t3, [](FnSpec& f) { f.functions.clear(); }), "type 3: Functions must not be empty"},
        {"type 3 bounds count", with(t3, [](FnSpec& f) { f.bounds = {}; }), "type 3: Bounds must hold k-1 numbers"},
        {"type 3 decreasing",
         with(t3,
              [&](FnSpec& f) {
                  f.functions.push_back(t2);
                  f.encode = {0, 1, 0, 1, 0, 1};
                  f.bounds = {0.6, 0.4};
              }),
         "type 3: Bounds must be non-decreasing"},
        {"type 3 encode", with(t3, [](FnSpec& f) { f.encode = {}; }),
         "type 3: Encode must hold 2k numbers (there is no default)"},
        {"type 3 arity",
         with(t3, [&](FnSpec& f) { f.functions = {type2({0, 1}, 1, {0, 0, 0}, {1, 1, 1}), type2({0, 1}, 1, {0, 0, 0, 0}, {1, 1, 1, 1})}; }),
         "type 3: subfunctions disagree on output arity"},
        {"type 3 not 1-in",
         with(t3, [&](FnSpec& f) { f.functions = {t2, type0({1, 1}, 8, {0, 1}, "a")}; }),
         "type 3: subfunction is not 1-in"},
        {"type 3 range", with(t3, [](FnSpec& f) { f.range = {0, 1, 0, 1}; }),
         "type 3: Range length disagrees with subfunctions"},
        {"type 3 inner refusal", with(t3, [](FnSpec& f) { f.functions[1].domain = {1, 0}; }),
         "function: Domain interval reversed"},
        {"type 4 empty", with(t4, [](FnSpec& f) { f.program.clear(); }), "type 4: empty program"},
        {"type 4 no range", with(t4, [](FnSpec& f) { f.range.clear(); }), "type 4: Range must hold 2n numbers"},
        {"type 4 unknown", with(t4, [](FnSpec& f) { f.program = "{ foo }"; }), "type 4: unknown operator 'foo'"},
        {"type 1", with(t2, [](FnSpec& f) { f.type = 1; }), "FunctionType must be 0, 2, 3 or 4 (got 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(prepare_error(c.spec), c.error);
    }
}

class ReadFunction : public ::testing::Test {
protected:
    // Objects 2.. are the given ones; object 1 is the catalog.
    void load(std::vector<std::string> objs)
    {
        objs.insert(objs.begin(), "<< /Type /Catalog >>");
        pdf = pdftest::raw_pdf(objs);
        q.setSuppressWarnings(true);
        q.processMemoryFile("fn", pdf.data(), pdf.size());
    }
    std::string read(int obj, FnSpec& f)
    {
        std::string why;
        return colr::read_function_spec(q.getObjectByID(obj, 0), f, &why) ? "" : why;
    }
    std::string pdf;
    QPDF q;
};

TEST_F(ReadFunction, ReadsEveryTypeAndRefusesMalformedOnes)
{
    load({
        pdftest::stream_obj("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2.9] /BitsPerSample 8",
                            std::string("\x00\xff", 2)),                                   // 2
        "<< /FunctionType 2 /Domain [0 1 /x] /C0 [0.5] /C1 [1] /N 2 >>",                   // 3
        "<< /FunctionType 3 /Domain [0 1] /Functions [3 0 R 3 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>",  // 4
        pdftest::stream_obj("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 1 exch sub }"),  // 5
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",    // 6
        "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>",                                // 7
        "<< /FunctionType 1 /Domain [0 1] >>",                                              // 8
        "<< /Domain [0 1] >>",                                                              // 9
        "<< /FunctionType 3 /Domain [0 1] /Functions 3 0 R >>",                            // 10
        "[1 2 3]",                                                                          // 11
        "<< /FunctionType 3 /Domain [0 1] /Functions [8 0 R] /Encode [0 1] >>",           // 12
        "<< /FunctionType 3 /Domain [0 1] /Functions [13 0 R] /Bounds [] /Encode [0 1] >>",  // 13: itself
    });
    FnSpec f;
    EXPECT_EQ(read(2, f), "");
    EXPECT_EQ(f.type, 0);
    EXPECT_EQ(f.size, std::vector<int>{2});  // truncated toward zero
    EXPECT_EQ(f.samples.size(), 2u);
    double x = 0.25, y = 0;
    EXPECT_TRUE(colr::eval_function(f, &x, &y));
    EXPECT_NEAR(y, 0.25, 1e-12);

    EXPECT_EQ(read(3, f), "");
    EXPECT_EQ(f.domain, (std::vector<double>{0, 1}));  // the name is skipped
    EXPECT_EQ(f.n, 2);
    x = 0.5;
    colr::eval_function(f, &x, &y);
    EXPECT_DOUBLE_EQ(y, 0.625);

    EXPECT_EQ(read(4, f), "");
    EXPECT_EQ(f.functions.size(), 2u);
    EXPECT_EQ(read(5, f), "");
    EXPECT_EQ(f.program, "{ 1 exch sub }");
    x = 0.25;
    colr::eval_function(f, &x, &y);
    EXPECT_DOUBLE_EQ(y, 0.75);

    EXPECT_EQ(read(6, f), "type 0 function is not a stream");
    EXPECT_EQ(read(7, f), "type 4 function is not a stream");
    EXPECT_EQ(read(8, f), "unsupported /FunctionType 1");
    EXPECT_EQ(read(9, f), "missing /FunctionType");
    EXPECT_EQ(read(10, f), "type 3 without /Functions");
    EXPECT_EQ(read(11, f), "function object is not a dictionary or stream");
    EXPECT_EQ(read(12, f), "unsupported /FunctionType 1");  // the subfunction's reason stands
    EXPECT_EQ(read(13, f), "function nesting too deep");
}

TEST_F(ReadFunction, UndecodableStreamsAreReadFailures)
{
    load({pdftest::stream_obj("/FunctionType 4 /Domain [0 1] /Range [0 1] /Filter /FlateDecode", "not flate")});
    FnSpec f;
    std::string why = read(2, f);
    EXPECT_EQ(why.rfind("function read failed: ", 0), 0u) << why;
}

}  // namespace
