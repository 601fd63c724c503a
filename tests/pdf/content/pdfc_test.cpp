/*
 * Feeds content-stream bytes to the pdfc tokeniser and checks the operators, operands, trailing
 * bytes and error state that come out. Several tests lean on one invariant: the spans of the
 * operators plus the trailing bytes give back the input exactly, also when tokenising stops with
 * an error. The tests of format_number and format_name go the other way, from values to PDF text,
 * and check that it reads back. Random input comes from generators with fixed seeds, so a failure
 * repeats on the next run.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdf/content/pdfc.h"
#include "pdf/core/qpdf.h"

namespace {

using pdfc::Operand;
using pdfc::ContentList;

std::string keywords(const ContentList& l) {
  std::string out;
  for (const auto& op : l.ops) {
    if (!out.empty()) out += ' ';
    out += op.keyword;
    out += '(';
    // The operand kind indexes this string, so the order of the Operand kinds is part of the
    // expected results: a name followed by a dictionary prints as BDC(/d).
    for (const auto& o : op.operands) out += "ns/adbz"[o.kind];
    out += ')';
  }
  return out;
}

TEST(OperatorCodes, FixedNumberingAndRoundTrip) {
  // The round trip below would still pass if codes were renumbered consistently; only these
  // literal numbers catch that.
  const std::vector<std::pair<const char*, int>> fixed = {
      {"m", 0},  {"l", 1},   {"c", 2},   {"v", 3},  {"y", 4},  {"re", 5}, {"h", 6},  {"S", 7},
      {"s", 8},  {"f", 9},   {"F", 10},  {"f*", 11}, {"B", 12}, {"B*", 13}, {"b", 14}, {"b*", 15},
      {"n", 16}, {"CS", 30}, {"cs", 31}, {"G", 36}, {"g", 37}, {"RG", 38}, {"rg", 39}, {"K", 40},
      {"k", 41}};
  for (auto [name, code] : fixed) EXPECT_EQ(pdfc::op_code(name), code) << name;
  // Every code below `unknown` names a distinct operator that maps back to it.
  for (int32_t c = 0; c < pdfc::op::unknown; ++c) {
    std::string n = pdfc::op_name(c);
    ASSERT_FALSE(n.empty()) << c;
    EXPECT_EQ(pdfc::op_code(n), c) << n;
  }
  EXPECT_EQ(pdfc::op::unknown, 73);
  EXPECT_EQ(pdfc::kOperatorCodeCount, 74);
  // Lookup takes the whole word, so a known operator with an extra character, such as BDCX or ri2,
  // is unknown.
  for (const char* bad : {"", "foo", "BDCX", "Tj*", "x", "ri2"}) EXPECT_EQ(pdfc::op_code(bad), pdfc::op::unknown) << bad;
  EXPECT_STREQ(pdfc::op_name(-1), "");
  EXPECT_STREQ(pdfc::op_name(74), "");
}

// bad counts tokens that are skipped while reading goes on; error means that reading stopped
// inside an unfinished token, whose bytes then end up in trailing.
struct Case {
  const char* name;
  std::string input;
  const char* ops;       // keyword(operand kinds) list
  const char* trailing;  // expected trailing bytes
  int bad;
  bool error;
};

TEST(Tokeniser, TableOfCases) {
  // A word that is not a valid number becomes an operator, as 1.2.3 does. In << 1 2 /A 3 >> both 1
  // and 2 stand where a key is due and count as bad, giving 2.
  const std::vector<Case> cases = {
      {"empty", "", "", "", 0, false},
      {"only whitespace", " \n\t\r\f", "", " \n\t\r\f", 0, false},
      {"path", "10 20 m 30.5 -4 l .5 +6 -.25 7. 8 9 c h S", "m(nn) l(nn) c(nnnnnn) h() S()", "", 0, false},
      {"names and colour", "/CS0 cs 0.2 0.4 scn /P#20x scn", "cs(/) scn(nn) scn(/)", "", 0, false},
      {"strings", "BT (a\\(b\\)c) Tj <48 65 6C6c6f> Tj ET", "BT() Tj(s) Tj(s) ET()", "", 0, false},
      {"array and TJ", "[(A) -120 (B) [1 2]] TJ", "TJ(a)", "", 0, false},
      {"marked content dict", "/Span <</MCID 3 /Alt (x) /K [1 /N true null]>> BDC EMC", "BDC(/d) EMC()", "", 0,
       false},
      {"booleans and null", "true false null foo", "foo(bbz)", "", 0, false},
      {"comments", "% head\nq % save\n1 0 0 1 0 0 cm %x\nQ", "q() cm(nnnnnn) Q()", "", 0, false},
      {"dangling operands", "q 1 0 0 ", "q()", "1 0 0 ", 0, false},
      {"dangling after last op", "0 g\n  /Name 5", "g(n)", "/Name 5", 0, false},
      {"unknown operator", "1 2 xyz 3 w", "xyz(nn) w(n)", "", 0, false},
      {"number-like words", "1.2.3 --5 d0", "1.2.3() --5() d0()", "", 0, false},
      {"stray closers", ") ] >> > } { 1 w", "w(n)", "", 6, false},
      {"bad hex", "<4G> Tj", "Tj()", "", 1, false},
      {"non-name dict key", "<< 1 2 /A 3 >> BDC", "BDC(d)", "", 2, false},
      {"keyword inside array", "[1 m 2] TJ", "TJ(a)", "", 1, false},
      {"unterminated string", "q (abc", "q()", "(abc", 0, true},
      {"unterminated hex", "q <414", "q()", "<414", 0, true},
      {"unterminated array", "q [1 2", "q()", "[1 2", 0, true},
      {"unterminated dict", "q <</A 1", "q()", "<</A 1", 0, true},
      {"quote operators", "(a) ' 1 2 (b) \"", "'(s) \"(nns)", "", 0, false},
      {"star operators", "f* B* b* W* n T*", "f*() B*() b*() W*() n() T*()", "", 0, false},
      {"stray ID and EI", "ID EI", "ID() EI()", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentList l = pdfc::parse_bytes(c.input.data(), c.input.size());
    EXPECT_EQ(keywords(l), c.ops);
    EXPECT_EQ(l.trailing, c.trailing);
    EXPECT_EQ(l.bad_tokens, c.bad);
    EXPECT_EQ(l.error, c.error);
    EXPECT_EQ(l.error_message.empty(), !c.error);
    EXPECT_EQ(pdfc::join_spans(l), c.input);
  }
}

TEST(Tokeniser, OperandValuesAndSources) {
  std::string s =
      "q\n(a\\n\\t\\053\\0533(x(y)z)\\\nend\\q) Tj\n<414 2 43 5> Tj\n/A#42#zz#4 Do\n"
      "[ (x) 1.5 [ /N ] ] TJ\n-0.0 .5 1e3 Tz";
  ContentList l = pdfc::parse_bytes(s.data(), s.size());
  ASSERT_EQ(l.ops.size(), 7u) << keywords(l);
  EXPECT_EQ(l.ops[0].span(), "q\n");
  // Octal escapes (1 to 3 digits), nested parentheses kept, line continuation
  // dropped, unknown escape gives the character.
  EXPECT_EQ(l.ops[1].operands[0].text, "a\n\t++3(x(y)z)endq");
  EXPECT_EQ(l.ops[1].operands[0].source(), "(a\\n\\t\\053\\0533(x(y)z)\\\nend\\q)");
  EXPECT_EQ(l.ops[1].code, pdfc::op::Tj);
  // Hex digits with whitespace; an odd final digit is padded with 0.
  EXPECT_EQ(l.ops[2].operands[0].text, std::string("AB") + "CP");
  // #42 decodes to B, while #zz and #4 do not have two hex digits after the # and stay as written.
  EXPECT_EQ(l.ops[3].operands[0].text, "/AB#zz#4");
  EXPECT_EQ(l.ops[3].operands[0].source(), "/A#42#zz#4");
  const Operand& arr = l.ops[4].operands[0];
  ASSERT_EQ(arr.kind, Operand::Array);
  ASSERT_EQ(arr.elements.size(), 3u);
  EXPECT_EQ(arr.elements[0].text, "x");
  EXPECT_EQ(arr.elements[1].number, 1.5);
  EXPECT_EQ(arr.elements[1].source(), "1.5");
  EXPECT_EQ(arr.elements[2].elements[0].text, "/N");
  EXPECT_EQ(arr.source(), "[ (x) 1.5 [ /N ] ]");
  // "1e3" is not a PDF number: it is an unknown operator word.
  EXPECT_EQ(l.ops[5].keyword, "1e3");
  EXPECT_EQ(l.ops[5].code, pdfc::op::unknown);
  // As an operator word it takes the pending -0.0 and .5, which leaves nothing for Tz.
  EXPECT_EQ(l.ops[5].operands.size(), 2u);
  EXPECT_EQ(l.ops[5].operands[1].number, 0.5);
  // -0.0 == 0 is true, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(l.ops[5].operands[0].number));
  EXPECT_EQ(l.ops[6].code, pdfc::op::Tz);
  EXPECT_TRUE(l.trailing.empty());
}

TEST(Tokeniser, NumbersReadAsStrtodReadsThem) {
  std::mt19937_64 rng(7);
  std::string text;
  std::vector<std::string> words;
  // Each word is a random run of 1 to 17 digits with a point put anywhere, the ends included, so
  // forms such as 5. and .5 can occur.
  for (int k = 0; k < 3000; ++k) {
    std::string digits = std::to_string(rng() % 100000000000000000ull);
    digits = digits.substr(0, 1 + rng() % digits.size());
    size_t point = rng() % (digits.size() + 1);
    std::string w = (rng() % 2 ? "-" : "") + digits.substr(0, point) + "." + digits.substr(point);
    if (w == "." || w == "-.") w = "0";
    words.push_back(w);
    text += w + " ";
  }
  text += "n";
  ContentList l = pdfc::parse_bytes(text.data(), text.size());
  ASSERT_EQ(l.ops.size(), 1u);
  ASSERT_EQ(l.ops[0].operands.size(), words.size());
  // The comparison is exact, so a parser that is off in the last bit fails.
  for (size_t k = 0; k < words.size(); ++k)
    EXPECT_EQ(l.ops[0].operands[k].number, std::strtod(words[k].c_str(), nullptr)) << words[k];
}

TEST(Tokeniser, SpansCarryFollowingWhitespaceAndComments) {
  std::string s = "  % lead\n1 w % one\n\n2 w\r\n3 4";
  ContentList l = pdfc::parse_bytes(s.data(), s.size());
  ASSERT_EQ(l.ops.size(), 2u);
  // Bytes before the first operator belong to its span, and blanks and comments after an operator
  // belong to that operator, not to the next one.
  EXPECT_EQ(l.ops[0].span(), "  % lead\n1 w % one\n\n");
  EXPECT_EQ(l.ops[1].span(), "2 w\r\n");
  EXPECT_EQ(l.trailing, "3 4");
  // Operand sources lie inside the operator's span.
  const auto sp = l.ops[0].span();
  const auto src = l.ops[0].operands[0].source();
  EXPECT_GE(src.data(), sp.data());
  EXPECT_LE(src.data() + src.size(), sp.data() + sp.size());
  // An authored line parses with nothing left over.
  ContentList one = pdfc::parse_bytes("q\n", 2);
  ASSERT_EQ(one.ops.size(), 1u);
  EXPECT_TRUE(one.trailing.empty());
}

TEST(Tokeniser, InlineImages) {
  // Unfiltered 4x2 gray image whose samples contain " EI " and ")": the
  // computed size wins over the text search.
  std::string data("a EI)\x01\xff\x00", 8);
  // The explicit length is needed because the samples end in a zero byte. 4 x 2 samples of 8 bits
  // in one gray channel make exactly these 8 bytes.
  ASSERT_EQ(data.size(), 8u);
  std::string s = "q BI /W 4 /H 2 /BPC 8 /CS /G ID " + data + "\nEI Q";
  ContentList l = pdfc::parse_bytes(s.data(), s.size());
  ASSERT_EQ(keywords(l), "q() BI(ds) Q()");
  EXPECT_EQ(l.ops[1].code, pdfc::op::BI);
  EXPECT_EQ(l.ops[1].operands[1].text, data);
  EXPECT_EQ(l.ops[1].operands[0].elements.size(), 8u);
  // The newline before EI belongs to the span but not to the data.
  EXPECT_EQ(l.ops[1].span(), "BI /W 4 /H 2 /BPC 8 /CS /G ID " + data + "\nEI ");
  EXPECT_EQ(pdfc::join_spans(l), s);

  // Filtered data: found by the search for an EI followed by content text;
  // the binary false "EI" inside the data is passed over.
  std::string fdata = std::string("xx EI \x01\x02\x03\x80\x81 zz", 15);
  // With a filter, /W and /H no longer tell how many bytes are stored, so the size cannot be
  // computed as above.
  std::string f = "BI /W 10 /H 10 /F /AHx ID " + fdata + "\nEI\n0 g";
  l = pdfc::parse_bytes(f.data(), f.size());
  ASSERT_EQ(keywords(l), "BI(ds) g(n)");
  EXPECT_EQ(l.ops[0].operands[1].text, fdata);
  EXPECT_EQ(pdfc::join_spans(l), f);

  // An image without EI or without ID cannot be tokenised.
  for (std::string bad : {std::string("q BI /W 1 ID abc"), std::string("q BI /W 1 /H 1 Q")}) {
    l = pdfc::parse_bytes(bad.data(), bad.size());
    EXPECT_TRUE(l.error) << bad;
    // Reading stops at BI: the Q in the second input is not reported as an operator but left in
    // the trailing bytes.
    EXPECT_EQ(keywords(l), "q()");
    EXPECT_EQ(pdfc::join_spans(l), bad);
  }
}

TEST(Tokeniser, NeverThrowsAndAlwaysJoinsBack) {
  std::mt19937 rng(1234);
  // Rich in delimiters and in the letters of BI, ID and EI, so that random text can open strings,
  // arrays and images; about one character in four is a random byte instead.
  const std::string alphabet = "()<>[]{}/%\\ \n\r\t0123456789.-+abqQmBIDEIfTj#";
  for (int round = 0; round < 2000; ++round) {
    std::string s;
    size_t n = rng() % 200;
    for (size_t k = 0; k < n; ++k)
      s += (rng() % 4 == 0) ? static_cast<char>(rng() & 0xff) : alphabet[rng() % alphabet.size()];
    ContentList l = pdfc::parse_bytes(s.data(), s.size());
    ASSERT_EQ(pdfc::join_spans(l), s) << "round " << round;
  }
  // Deep nesting is bounded and reported.
  std::string deep(100000, '[');
  // A recursive reader without a depth limit could run out of stack here; it must stop with an
  // error and still account for the input bytes.
  ContentList l = pdfc::parse_bytes(deep.data(), deep.size());
  EXPECT_TRUE(l.error);
  EXPECT_EQ(pdfc::join_spans(l), deep);
  EXPECT_NO_THROW(pdfc::parse_bytes(nullptr, 0));
}

TEST(Tokeniser, ParseThrowsOnlyWhenTokenisingFails) {
  EXPECT_THROW(pdfc::parse("q (never closed"), std::runtime_error);
  try {
    pdfc::parse("q (never closed");
  } catch (const std::runtime_error& e) {
    // Offset 2 is where the string opens, counted from 0, not where the input ends.
    EXPECT_STREQ(e.what(), "content: unterminated string at offset 2");
  }
  ContentList l;
  EXPECT_NO_THROW(l = pdfc::parse(") 1 w"));
  EXPECT_EQ(l.bad_tokens, 1);
}

TEST(FormatNumber, Table) {
  // Exponents are written out, since the tokeniser reads 1e3 as an operator. Digits are as few as
  // still read back: 0.1 stays short, but 0.1 + 0.2 is a different double from 0.3 and needs 17
  // digits. NaN and the infinities have no PDF form and become 0.
  const std::vector<std::pair<double, const char*>> cases = {
      {0, "0"},
      {1, "1"},
      {-1, "-1"},
      {0.1, "0.1"},
      {0.5, "0.5"},
      {-2.25, "-2.25"},
      {612, "612"},
      {1e-7, "0.0000001"},
      {1e20, "100000000000000000000"},
      {1.0 / 3, "0.3333333333333333"},
      {123456.789, "123456.789"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
      {-std::numeric_limits<double>::infinity(), "0"},
  };
  for (auto [v, want] : cases) EXPECT_EQ(pdfc::format_number(v), want) << v;
}

TEST(FormatNumber, ReadsBackExactlyWithoutExponent) {
  std::mt19937_64 rng(99);
  std::vector<double> values = {5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 1e-300, 9.5e-7};
  for (int k = 0; k < 500; ++k) {
    double scale = std::pow(10.0, static_cast<int>(rng() % 40) - 20);
    values.push_back((static_cast<double>(rng() % 2000001) - 1000000) / 1000 * scale);
  }
  for (double v : values) {
    std::string t = pdfc::format_number(v);
    EXPECT_EQ(std::strtod(t.c_str(), nullptr), v) << t;
    EXPECT_EQ(t.find_first_of("eE"), std::string::npos) << t;
    // A whole number such as 100 may end in 0, so trailing zeros matter only after a point.
    if (t.find('.') != std::string::npos) {
      EXPECT_NE(t.back(), '0') << t;
      EXPECT_NE(t.back(), '.') << t;
    }
  }
}

// The host application may switch the process to a decimal-comma locale;
// content and dictionaries must still read and write a decimal point.
TEST(FormatNumber, IndependentOfProcessLocale) {
  // Copied because the buffer setlocale returns may be overwritten by the next call.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // Platforms spell the locale differently. The first call that succeeds has already switched the
  // process.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
    GTEST_SKIP() << "no decimal-comma locale installed";
  const std::string one_half = pdfc::format_number(1.5);
  const std::string third = pdfc::format_number(1.0 / 3);
  ContentList l = pdfc::parse_bytes("0.25 w 12.5 -3.75 m", 19);
  // Restored before the checks: a failing ASSERT returns from the test and would leave the comma
  // locale in force for later ones.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(one_half, "1.5");
  EXPECT_EQ(third, "0.3333333333333333");
  ASSERT_EQ(l.ops.size(), 2u);
  EXPECT_EQ(l.ops[0].operands[0].number, 0.25);
  EXPECT_EQ(l.ops[1].operands[1].number, -3.75);
}

TEST(FormatName, ReadsBackAsTheSameName) {
  // Names as qpdf holds them (a damaged name keeps its stray "#").
  const std::pair<std::string, std::string> cases[] = {
      {"/Helv", "/Helv"},
      {"Helv", "/Helv"},
      {"/#rbAeZ", "/#23rbAeZ"},
      {"/A B", "/A#20B"},
      {"/a(b)/c", "/a#28b#29#2Fc"},
      {std::string("/\xe9t\x01", 4), "/#E9t#01"},
      // A damaged name's stray "#" (read as "/Im#1") stays as it was.
      {std::string("/Im\0" "1", 5), "/Im#1"},
  };
  QPDF q;
  q.emptyPDF();
  q.setSuppressWarnings(true);
  for (const auto& [name, want] : cases) {
    SCOPED_TRACE(want);
    EXPECT_EQ(pdfc::format_name(name), want);
    // getWarnings also empties the list, so this discards what earlier names left and the later
    // check sees only this parse.
    q.getWarnings();
    QPDFObjectHandle back = QPDFObjectHandle::parse(&q, pdfc::format_name(name));
    EXPECT_EQ(back.getName(), name[0] == '/' ? name : "/" + name);
    // Only the damaged name reads with a warning.
    EXPECT_EQ(q.getWarnings().empty(), name.find('\0') == std::string::npos);
  }
}

TEST(EstimateSize, CountsSharedBuffersOnce) {
  std::string big(50000, ' ');
  big += "1 0 0 1 0 0 cm q Q";
  ContentList a = pdfc::parse_bytes(big.data(), big.size());
  ASSERT_EQ(a.ops.size(), 3u);
  size_t one = pdfc::estimate_size(a);
  EXPECT_GE(one, big.size());
  EXPECT_EQ(pdfc::content_list_bytes(a), one);
  // Splicing operators of another parse adds that buffer once, however many
  // operators point into it.
  std::string other(20000, ' ');
  other += "q Q q Q";
  ContentList b = pdfc::parse_bytes(other.data(), other.size());
  ContentList spliced = a;
  for (const auto& op : b.ops) spliced.ops.push_back(op);
  size_t both = pdfc::estimate_size(spliced);
  EXPECT_GE(both, one + other.size());
  // other is 20007 bytes, so the growth must stay below 40014; counting the buffer once for each
  // of the four operators would add 80028.
  EXPECT_LT(both, one + 2 * other.size());
  // Copies keep their spans alive after the source list is gone.
  std::vector<pdfc::Op> kept(b.ops.begin(), b.ops.end());
  b = ContentList();
  EXPECT_EQ(kept[3].span(), "Q");
  // This span also holds the 20000 leading blanks, so only its end is compared.
  EXPECT_EQ(kept[0].span().substr(kept[0].span().size() - 2), "q ");
}

}  // namespace
