// The text side of the comparison: word hashes and normalising, a page's
// words placed on glyphs, page similarity, the alignment of two documents
// (moves, the position fallbacks and their notes) and the word difference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/compare/page_text.h"

namespace {

// A page whose glyphs are the characters of the text, one each.
pdfcmp::PageText pageTextOfChars(const std::string& text) {
  return pdfcmp::build_page_text(int32_t(text.size()),
                                 [&](int32_t i) { return i >= 0 && size_t(i) < text.size() ? text.substr(size_t(i), 1) : std::string(); });
}

// A text-rich page of twenty words that no other tag shares.
pdfcmp::PageText pageTextRich(const std::string& tag) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += tag + std::to_string(i) + " ";
  return pageTextOfChars(text);
}

std::vector<pdfcmp::PageMatch> pageTextRows(const std::vector<pdfcmp::PageText>& o,
                                            const std::vector<pdfcmp::PageText>& n) {
  std::vector<pdfcmp::PageMatch> rows = pdfcmp::align_pages(o, n, {}).rows;
  for (pdfcmp::PageMatch& m : rows) m.similarity = 0;  // compared apart
  return rows;
}

}  // namespace

TEST(ComparePageText, HashAndNormalising) {
  EXPECT_EQ(pdfcmp::text_hash(""), 0x14650FB0739D0383ull);
  EXPECT_EQ(pdfcmp::text_hash("abc"), 0xE16801510DB89EFDull);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Hello,", "hello"}, {"(see)", "see"},    {"...", "..."},          {"\xC3\x89" "CLAIR", "\xC3\x89" "clair"},
      {"don't", "don't"},  {"'quoted'", "quoted"}, {"{[x]}", "x"},       {"", ""},
  };
  for (const auto& [word, normal] : cases) EXPECT_EQ(pdfcmp::normalize_word(word), normal) << word;
  EXPECT_EQ(pdfcmp::text_hash(pdfcmp::normalize_word("Hello,")), pdfcmp::text_hash("hello"));
}

TEST(ComparePageText, WordsSitOnTheGlyphsThatHoldTheirBytes) {
  // f i n e ␠ d a y: a space glyph ends a word; an empty glyph owns nothing.
  const std::vector<std::string> glyphs = {"f", "i", "n", "e", " ", "d", "a", "y"};
  pdfcmp::PageText t = pdfcmp::build_page_text(8, [&](int32_t i) { return glyphs[size_t(i)]; });
  ASSERT_EQ(t.words.size(), 2u);
  EXPECT_EQ(t.words[0].raw, "fine");
  EXPECT_EQ(t.words[0].firstGlyph, 0);
  EXPECT_EQ(t.words[0].lastGlyph, 3);
  EXPECT_EQ(t.words[1].raw, "day");
  EXPECT_EQ(t.words[1].firstGlyph, 5);
  EXPECT_EQ(t.words[1].lastGlyph, 7);
  EXPECT_EQ(t.textHash, pdfcmp::text_hash("fine day"));
  ASSERT_EQ(t.sortedHashes.size(), 2u);
  EXPECT_LE(t.sortedHashes[0], t.sortedHashes[1]);

  // Glyphs without text between and a space inside one glyph's text.
  const std::vector<std::string> mixed = {"ab", "", "", "c d", "", "e"};
  t = pdfcmp::build_page_text(6, [&](int32_t i) { return mixed[size_t(i)]; });
  ASSERT_EQ(t.words.size(), 2u);
  EXPECT_EQ(t.words[0].raw, "abc");
  EXPECT_EQ(t.words[0].firstGlyph, 0);
  EXPECT_EQ(t.words[0].lastGlyph, 3);
  EXPECT_EQ(t.words[1].raw, "de");
  EXPECT_EQ(t.words[1].firstGlyph, 3);
  EXPECT_EQ(t.words[1].lastGlyph, 5);

  const pdfcmp::PageText none = pdfcmp::build_page_text(0, [](int32_t) { return std::string("x"); });
  EXPECT_TRUE(none.words.empty());
  EXPECT_EQ(none.textHash, 0u);
  EXPECT_EQ(none.simhash, 0u);
  // Glyphs, but only blanks: no word, the hash of the empty text.
  EXPECT_EQ(pageTextOfChars("   ").textHash, 0x14650FB0739D0383ull);
}

TEST(ComparePageText, Similarity) {
  const pdfcmp::AlignParams p;
  struct Case {
    const char* a;
    const char* b;
    double similarity;
  };
  const std::vector<Case> cases = {
      {"a b c", "x y z", 0.5},                 // both sparse
      {"a b c", "", 0.5},                      // both below four words
      {"a b c d", "a b c e", 3.0 / 5.0},       // Jaccard of the multisets
      {"Hello, World! is here", "hello world is here", 1.0},  // same normalised text
      {"a a b c", "a b c d", 3.0 / 5.0},       // duplicates count
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(pdfcmp::page_similarity(pageTextOfChars(c.a), pageTextOfChars(c.b), p), c.similarity)
        << c.a << " / " << c.b;
  std::string many;
  for (int i = 0; i < 300; ++i) many += "w" + std::to_string(i) + " ";
  EXPECT_EQ(pdfcmp::page_similarity(pageTextOfChars("a b c"), pageTextOfChars(many), p), 0.0);
}

TEST(ComparePageText, AlignmentByContentFindsRemovedAndMovedPages) {
  const pdfcmp::PageText A = pageTextRich("alpha"), B = pageTextRich("bravo"), C = pageTextRich("charlie");
  using M = pdfcmp::PageMatch;
  EXPECT_EQ(pageTextRows({A, B, C}, {A, C}), (std::vector<M>{{0, 0, 0, 0}, {1, -1, 2, 0}, {2, 1, 0, 0}}));
  EXPECT_EQ(pageTextRows({A, B, C}, {C, A, B}), (std::vector<M>{{2, 0, 3, 0}, {0, 1, 0, 0}, {1, 2, 0, 0}}));
  EXPECT_EQ(pageTextRows({A, B}, {B, A}), (std::vector<M>{{1, 0, 3, 0}, {0, 1, 0, 0}}));
  const pdfcmp::Alignment same = pdfcmp::align_pages({A, B}, {A, B}, {});
  EXPECT_FALSE(same.byPosition);
  EXPECT_TRUE(same.note.empty());
  ASSERT_EQ(same.rows.size(), 2u);
  EXPECT_DOUBLE_EQ(same.rows[0].similarity, 1.0);
  // A moved page carries the pair's similarity.
  EXPECT_DOUBLE_EQ(pdfcmp::align_pages({A, B}, {B, A}, {}).rows[0].similarity, 1.0);
}

TEST(ComparePageText, AlignmentFallsBackToPositions) {
  const pdfcmp::PageText blank = pageTextOfChars("");
  pdfcmp::Alignment a = pdfcmp::align_pages({blank, blank}, {blank}, {});
  EXPECT_TRUE(a.byPosition);
  EXPECT_EQ(a.note, "Neither document has extractable text, so pages are matched by position.");
  using M = pdfcmp::PageMatch;
  EXPECT_EQ(a.rows, (std::vector<M>{{0, 0, 0, 0.5}, {1, -1, 2, 0}}));

  // 2001 x 2000 pages exceed the table; 2000 x 2000 still fit it.
  const pdfcmp::PageText word = pageTextOfChars("w");
  const std::vector<pdfcmp::PageText> old2001(2001, word), new2000(2000, word);
  a = pdfcmp::align_pages(old2001, new2000, {});
  EXPECT_TRUE(a.byPosition);
  EXPECT_EQ(a.note, "These documents are too long to align by content, so pages are matched by position.");
  ASSERT_EQ(a.rows.size(), 2001u);
  EXPECT_EQ(a.rows.back(), (M{2000, -1, 2, 0}));
  a = pdfcmp::align_pages(std::vector<pdfcmp::PageText>(2000, word), new2000, {});
  EXPECT_FALSE(a.byPosition);
  EXPECT_TRUE(a.note.empty());
  EXPECT_EQ(a.rows.size(), 2000u);

  // One side without pages: every old page removed, in order, no note.
  a = pdfcmp::align_pages({pageTextRich("a"), pageTextRich("b")}, {}, {});
  EXPECT_FALSE(a.byPosition);
  EXPECT_TRUE(a.note.empty());
  EXPECT_EQ(a.rows, (std::vector<M>{{0, -1, 2, 0}, {1, -1, 2, 0}}));
}

TEST(ComparePageText, WordDifference) {
  using Op = pdfcmp::DiffOp;
  pdfcmp::WordDiff d = pdfcmp::diff_words(pageTextOfChars("a b c d"), pageTextOfChars("a x c d"), 4000000);
  EXPECT_FALSE(d.approximate);
  EXPECT_EQ(d.ops, (std::vector<Op>{{0, 0, 1, 0, 1}, {1, 1, 2, 1, 1}, {2, 2, 2, 1, 2}, {0, 2, 4, 2, 4}}));
  EXPECT_EQ(d.wordsEqual, 3);
  EXPECT_EQ(d.wordsRemoved, 1);
  EXPECT_EQ(d.wordsAdded, 1);

  d = pdfcmp::diff_words(pageTextOfChars("one two three"), pageTextOfChars("one two three"), 4000000);
  EXPECT_EQ(d.ops, (std::vector<Op>{{0, 0, 3, 0, 3}}));

  // Runs of one kind merge; what is left after the walk comes last.
  d = pdfcmp::diff_words(pageTextOfChars("p q r s"), pageTextOfChars("x y"), 4000000);
  EXPECT_EQ(d.ops, (std::vector<Op>{{1, 0, 4, 0, 0}, {2, 4, 4, 0, 2}}));

  // 3000 x 2000 differing words exceed the cells: counted, not listed.
  std::string oldText = "head ", newText = "head ";
  for (int i = 0; i < 3000; ++i) oldText += "o" + std::to_string(i % 1500) + " ";
  for (int i = 0; i < 2000; ++i) newText += "o" + std::to_string(1000 + i) + " ";
  oldText += "tail";
  newText += "tail";
  d = pdfcmp::diff_words(pageTextOfChars(oldText), pageTextOfChars(newText), 4000000);
  EXPECT_TRUE(d.approximate);
  EXPECT_TRUE(d.ops.empty());
  // Old middle: o0…o1499 twice; new middle o1000…o2999; shared o1000…o1499 once each.
  EXPECT_EQ(d.wordsEqual, 2 + 500);
  EXPECT_EQ(d.wordsRemoved, 3000 - 500);
  EXPECT_EQ(d.wordsAdded, 2000 - 500);
}
