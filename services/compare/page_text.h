// The text side of the document comparison: a page's words with their hashes
// and glyph spans, the alignment of two documents' pages by content (with a
// fallback to matching by position and the detection of moved pages), and
// the word difference of two pages. Pure functions over plain values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class VXMPdfModel;

namespace pdfcmp {

// One word: its bytes as the page text has them, the hash of its normalised
// form, and the glyphs holding its first and last byte.
struct Word {
  std::string raw;
  uint64_t hash = 0;
  int32_t firstGlyph = 0, lastGlyph = 0;
};

struct PageText {
  std::vector<Word> words;
  uint64_t textHash = 0;  // of the normalised words joined by spaces; 0 for a page without glyphs
  uint64_t simhash = 0;   // fingerprint of the word hashes; 0 without words
  std::vector<uint64_t> sortedHashes;
};

struct AlignParams {
  double minSimilarity = 0.45;
  double moveSimilarity = 0.7;
  int32_t minWords = 4;
  double sparseSimilarity = 0.5;
  int64_t maxCells = 4000000;
  int32_t candidates = 12;
};

// kind: 0 aligned, 1 added, 2 removed, 3 moved; indexes -1 when absent.
struct PageMatch {
  int32_t oldIndex = -1, newIndex = -1;
  int32_t kind = 0;
  double similarity = 0;
  bool operator==(const PageMatch&) const = default;
};

struct Alignment {
  std::vector<PageMatch> rows;
  bool byPosition = false;
  std::string note;
};

// kind: 0 equal, 1 removed, 2 added; half-open word ranges on both sides.
struct DiffOp {
  int32_t kind = 0;
  int32_t oldStart = 0, oldEnd = 0, newStart = 0, newEnd = 0;
  bool operator==(const DiffOp&) const = default;
};

struct WordDiff {
  std::vector<DiffOp> ops;
  int32_t wordsEqual = 0, wordsRemoved = 0, wordsAdded = 0;
  bool approximate = false;
};

// 64-bit FNV-1a with this system's offset value 0x14650FB0739D0383.
uint64_t text_hash(std::string_view bytes);
// Edge punctuation cut (unless the word is all of it), ASCII letters lowered.
std::string normalize_word(std::string_view word);
PageText build_page_text(int32_t glyphCount, const std::function<std::string(int32_t)>& glyphText);
double page_similarity(const PageText& a, const PageText& b, const AlignParams& params);
Alignment align_pages(const std::vector<PageText>& oldPages, const std::vector<PageText>& newPages,
                      const AlignParams& params);
WordDiff diff_words(const PageText& oldPage, const PageText& newPage, uint64_t cellLimit);

}  // namespace pdfcmp

// The page's text from the model's per-glyph text.
pdfcmp::PageText vxm_dc_page_text(VXMPdfModel& model, int64_t pageIndex);
