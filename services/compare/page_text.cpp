/*
 * Turns a page's glyph texts into hashed words, pairs the pages of two documents and lists the
 * word edits between two pages. Glyph texts are joined into one byte string, and the glyph offsets
 * in it lead a word back to its glyphs. Alignment picks candidate pages by a 64-bit fingerprint,
 * scores them by their shared word hashes, finds the best order-preserving matching and then looks
 * for moved pages among the unmatched ones. Words are compared by hash, not by their bytes, and
 * nothing is kept between calls.
 */
#include "services/compare/page_text.h"

#include <algorithm>
#include <bit>
#include <numeric>

#include "models/pdf/pdf_model.h"

namespace pdfcmp {

namespace {

constexpr uint64_t kOffset = 0x14650FB0739D0383ull;
constexpr uint64_t kPrime = 0x100000001B3ull;

bool isEdge(unsigned char c) {
  switch (c) {
    case 0x21: case 0x22: case 0x27: case 0x28: case 0x29: case 0x2C: case 0x2E: case 0x3A:
    case 0x3B: case 0x3F: case 0x5B: case 0x5D: case 0x60: case 0x7B: case 0x7D:
      return true;
    default:
      return false;
  }
}

// Tab to carriage return (9 to 13) and the space end a word. In UTF-8 text the bytes of a
// non-ASCII character are all 0x80 or above, so a no-break space stays inside its word.
bool isSeparator(unsigned char c) { return (c >= 9 && c <= 13) || c == 32; }

int hamming(uint64_t a, uint64_t b) { return std::popcount(a ^ b); }

// The size of the intersection of two sorted multisets.
int64_t sortedIntersection(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  // Both inputs must be sorted ascending. A value counts as often as both sides hold it: {5, 5, 7}
  // and {5, 7, 7} give 2.
  size_t i = 0, j = 0;
  int64_t k = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) {
      ++k, ++i, ++j;
    } else if (a[i] < b[j]) {
      ++i;
    } else {
      ++j;
    }
  }
  return k;
}

// Pairs page i with page i and turns the longer document's tail into removed or added rows: 3 old
// and 2 new pages give two aligned rows and one removed. The similarity is only reported here; a
// low one does not break a pair.
Alignment byPosition(const std::vector<PageText>& o, const std::vector<PageText>& n, const AlignParams& p,
                     const char* note) {
  Alignment a;
  a.byPosition = true;
  a.note = note;
  const size_t count = std::max(o.size(), n.size());
  for (size_t i = 0; i < count; ++i) {
    PageMatch m;
    m.oldIndex = i < o.size() ? int32_t(i) : -1;
    m.newIndex = i < n.size() ? int32_t(i) : -1;
    m.kind = m.oldIndex >= 0 && m.newIndex >= 0 ? 0 : m.oldIndex >= 0 ? 2 : 1;
    m.similarity = m.kind == 0 ? page_similarity(o[i], n[i], p) : 0;
    a.rows.push_back(m);
  }
  return a;
}

}  // namespace

uint64_t text_hash(std::string_view bytes) {
  uint64_t h = kOffset;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= kPrime;
  }
  return h;
}

// "(Hello)," becomes "hello", while "..." is all edge punctuation and stays as it is, so such a
// word still has something to hash. Punctuation inside a word is kept, and bytes outside A to Z
// are not lowered.
std::string normalize_word(std::string_view w) {
  size_t a = 0, b = w.size();
  bool allEdge = true;
  for (unsigned char c : w) allEdge = allEdge && isEdge(c);
  if (!allEdge) {
    while (a < b && isEdge(static_cast<unsigned char>(w[a]))) ++a;
    while (b > a && isEdge(static_cast<unsigned char>(w[b - 1]))) --b;
  }
  std::string out(w.substr(a, b - a));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

namespace {

// The words of a page's text `joined`, where glyph g owns the bytes from
// offsets[g] to offsets[g + 1] (n glyphs, n + 1 offsets).
PageText page_text_of_joined(const std::string& joined, const std::vector<size_t>& offsets) {
  PageText page;
  const int32_t n = int32_t(offsets.size()) - 1;
  if (n < 1) return page;
  // The glyph owning byte k: the last glyph whose text starts at or before k.
  auto owner = [&](size_t k) -> int32_t {
    // A glyph without text has the same offset as the glyph after it, and upper_bound steps past
    // both to the one that holds the byte. With offsets {0, 1, 1, 3}, byte 1 belongs to glyph 2,
    // not to the empty glyph 1.
    const auto it = std::upper_bound(offsets.begin(), offsets.end(), k);
    if (it == offsets.begin()) return -1;
    const int32_t g = int32_t(it - offsets.begin()) - 1;
    return g < n ? g : -1;
  };
  std::string normalised;
  for (size_t i = 0; i < joined.size();) {
    if (isSeparator(static_cast<unsigned char>(joined[i]))) {
      ++i;
      continue;
    }
    size_t e = i;
    while (e < joined.size() && !isSeparator(static_cast<unsigned char>(joined[e]))) ++e;
    // The span is inclusive at both ends, hence e - 1: byte e is already the separator or the end
    // of the text. A glyph that holds several words appears in the span of each.
    const int32_t first = owner(i), last = owner(e - 1);
    if (first >= 0 && last >= 0 && last >= first) {
      Word w;
      w.raw = joined.substr(i, e - i);
      const std::string norm = normalize_word(w.raw);
      w.hash = text_hash(norm);
      w.firstGlyph = first, w.lastGlyph = last;
      page.words.push_back(std::move(w));
      if (!normalised.empty()) normalised += ' ';
      normalised += norm;
    }
    i = e;
  }
  // Words are joined by single spaces, so pages that differ only in spacing, letter case or edge
  // punctuation get the same hash. A page with glyphs but no words gets the hash of the empty
  // string, which is kOffset and not 0.
  page.textHash = text_hash(normalised);
  page.sortedHashes.reserve(page.words.size());
  for (const Word& w : page.words) page.sortedHashes.push_back(w.hash);
  std::sort(page.sortedHashes.begin(), page.sortedHashes.end());
  if (!page.words.empty()) {
    // Each word votes +1 or -1 on each of the 64 bits, and a bit is set when the sum is above 0; a
    // tie leaves it clear. Pages sharing most of their words thus tend to differ in few bits,
    // which hamming() measures.
    int64_t counters[64] = {};
    for (const Word& w : page.words)
      for (int b = 0; b < 64; ++b) counters[b] += (w.hash >> b & 1) ? 1 : -1;
    for (int b = 0; b < 64; ++b)
      if (counters[b] > 0) page.simhash |= uint64_t(1) << b;
  }
  return page;
}

}  // namespace

// Glyph g's text starts at offsets[g]; the extra last offset closes the final glyph. Without a
// callback the glyphs count as empty, and the page has no words.
PageText build_page_text(int32_t n, const std::function<std::string(int32_t)>& glyphText) {
  if (n < 1) return {};
  std::string joined;
  std::vector<size_t> offsets;
  offsets.reserve(size_t(n) + 1);
  for (int32_t g = 0; g < n; ++g) {
    offsets.push_back(joined.size());
    if (glyphText) joined += glyphText(g);
  }
  offsets.push_back(joined.size());
  return page_text_of_joined(joined, offsets);
}

double page_similarity(const PageText& a, const PageText& b, const AlignParams& p) {
  const int64_t na = int64_t(a.words.size()), nb = int64_t(b.words.size());
  // This test comes before the hash test, so two identical but nearly empty pages score
  // sparseSimilarity and not 1. With the default parameters that 0.5 is enough to align them
  // (0.45) but not to call them moved (0.7). A sparse page against a full one scores 0.
  if (na < p.minWords || nb < p.minWords) return na < p.minWords && nb < p.minWords ? p.sparseSimilarity : 0;
  if (a.textHash == b.textHash) return 1;
  // Shared words divided by the words in either page, repeats counted. Two pages of four words
  // with three in common give k = 3, u = 4 + 4 - 3 = 5 and a similarity of 0.6.
  const int64_t k = sortedIntersection(a.sortedHashes, b.sortedHashes);
  const int64_t u = int64_t(a.sortedHashes.size()) + int64_t(b.sortedHashes.size()) - k;
  return u == 0 ? 0 : double(k) / double(u);
}

Alignment align_pages(const std::vector<PageText>& o, const std::vector<PageText>& n, const AlignParams& p) {
  const int64_t nOld = int64_t(o.size()), nNew = int64_t(n.size());
  int64_t wordsOld = 0, wordsNew = 0;
  for (const PageText& t : o) wordsOld += int64_t(t.words.size());
  for (const PageText& t : n) wordsNew += int64_t(t.words.size());
  if (wordsOld == 0 && wordsNew == 0)
    return byPosition(o, n, p, "Neither document has extractable text, so pages are matched by position.");
  // The score and direction tables below hold nOld * nNew cells each, so this bounds their memory.
  // With the default limit, 2000 by 2000 pages are still aligned by content.
  if (nOld * nNew > p.maxCells)
    return byPosition(o, n, p, "These documents are too long to align by content, so pages are matched by position.");
  Alignment a;
  if (nOld == 0 || nNew == 0) {
    for (int32_t i = 0; i < nOld; ++i) a.rows.push_back({i, -1, 2, 0});
    for (int32_t j = 0; j < nNew; ++j) a.rows.push_back({-1, j, 1, 0});
    return a;
  }
  // Scores of the candidate pairs.
  std::vector<double> S(size_t(nOld * nNew), 0.0);
  auto score = [&](int64_t i, int64_t j) -> double& { return S[size_t(i * nNew + j)]; };
  // At least one candidate and at most nNew, as partial_sort may not be asked for more elements
  // than there are.
  const int64_t K = std::min<int64_t>(std::max<int32_t>(p.candidates, 1), nNew);
  std::vector<int32_t> byDistance(static_cast<size_t>(nNew));
  std::vector<int> dist(static_cast<size_t>(nNew));
  for (int64_t i = 0; i < nOld; ++i) {
    for (int64_t j = 0; j < nNew; ++j) dist[size_t(j)] = hamming(o[size_t(i)].simhash, n[size_t(j)].simhash);
    std::iota(byDistance.begin(), byDistance.end(), 0);
    // Equal distances fall back to the page index, so the choice of candidates is the same on each
    // run.
    std::partial_sort(byDistance.begin(), byDistance.begin() + K, byDistance.end(), [&](int32_t x, int32_t y) {
      return dist[size_t(x)] != dist[size_t(y)] ? dist[size_t(x)] < dist[size_t(y)] : x < y;
    });
    const double pi = nOld == 1 ? 0 : double(i) / double(nOld - 1);
    for (int64_t c = 0; c < K; ++c) {
      const int64_t j = byDistance[size_t(c)];
      const double s = page_similarity(o[size_t(i)], n[size_t(j)], p);
      const double pj = nNew == 1 ? 0 : double(j) / double(nNew - 1);
      // The tiny bonus favours pages at a similar relative place when their texts score alike, as
      // with repeated forms. Among three pages on both sides, old page 0 gets the full 0.000001
      // with new page 0 and nothing extra with new page 2. A score of 0 marks a pair that may not
      // be matched.
      score(i, j) = s < p.minSimilarity ? 0 : s + 0.000001 * (1 - std::abs(pi - pj));
    }
    // The page with the same index gets a score even when its fingerprint kept it out of the
    // candidates. A 0 here means it was not tried or was too different; trying it again in the
    // second case changes nothing.
    if (i < nNew && score(i, i) == 0) {
      const double s = page_similarity(o[size_t(i)], n[size_t(i)], p);
      if (s >= p.minSimilarity) score(i, i) = s + 0.000001;
    }
  }
  // The best monotone matching.
  enum : uint8_t { kOldUnmatched = 0, kNewUnmatched = 1, kMatched = 2 };
  std::vector<uint8_t> dir(size_t(nOld * nNew));
  // P is the finished row above and C the row being filled; dir keeps one byte per cell, so the
  // full table of sums is not needed for the walk back.
  std::vector<double> P(size_t(nNew) + 1, 0.0), C(size_t(nNew) + 1, 0.0);
  for (int64_t i = 1; i <= nOld; ++i) {
    C[0] = 0;
    for (int64_t j = 1; j <= nNew; ++j) {
      const double s = score(i - 1, j - 1);
      // The sums are never negative, so -1 keeps a pair without a score from being chosen. On
      // equal sums the old page is left unmatched first, as the later choices must be strictly
      // better.
      const double match = s > 0 ? s + P[size_t(j - 1)] : -1;
      const double up = P[size_t(j)], left = C[size_t(j - 1)];
      double best = up;
      uint8_t d = kOldUnmatched;
      if (left > up) best = left, d = kNewUnmatched;
      if (match > best) best = match, d = kMatched;
      C[size_t(j)] = best;
      dir[size_t((i - 1) * nNew + (j - 1))] = d;
    }
    std::swap(P, C);
  }
  // The walk starts at the last pages and collects rows backwards, hence the reverse below. Two
  // unlike single pages come out as the added row followed by the removed one.
  int64_t i = nOld, j = nNew;
  while (i >= 1 && j >= 1) {
    switch (dir[size_t((i - 1) * nNew + (j - 1))]) {
      case kMatched:
        // The similarity is computed again because the stored score includes the position bonus.
        a.rows.push_back({int32_t(i - 1), int32_t(j - 1), 0, page_similarity(o[size_t(i - 1)], n[size_t(j - 1)], p)});
        --i, --j;
        break;
      case kNewUnmatched:
        a.rows.push_back({-1, int32_t(j - 1), 1, 0});
        --j;
        break;
      default:
        a.rows.push_back({int32_t(i - 1), -1, 2, 0});
        --i;
        break;
    }
  }
  for (; i >= 1; --i) a.rows.push_back({int32_t(i - 1), -1, 2, 0});
  for (; j >= 1; --j) a.rows.push_back({-1, int32_t(j - 1), 1, 0});
  std::reverse(a.rows.begin(), a.rows.end());
  // Pages that moved: a removed and an added page close enough to be one.
  std::vector<int32_t> removed, added;
  for (const PageMatch& m : a.rows) {
    if (m.kind == 2) removed.push_back(m.oldIndex);
    if (m.kind == 1) added.push_back(m.newIndex);
  }
  struct Candidate {
    double s;
    int32_t r, a;
  };
  std::vector<Candidate> candidates;
  for (int32_t r : removed)
    for (int32_t ad : added) {
      // Comparing fingerprints first spares the word comparison for pairs with more than 26
      // differing bits.
      if (hamming(o[size_t(r)].simhash, n[size_t(ad)].simhash) > 26) continue;
      const double s = page_similarity(o[size_t(r)], n[size_t(ad)], p);
      if (s >= p.moveSimilarity) candidates.push_back({s, r, ad});
    }
  // The best pairs are served first and each page is used once. The index tie-breaks give a total
  // order over the pairs, so the result does not depend on how the sort treats equal scores.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
    if (x.s != y.s) return x.s > y.s;
    if (x.r != y.r) return x.r < y.r;
    return x.a < y.a;
  });
  std::vector<int32_t> partnerOfNew(size_t(nNew), -1);
  std::vector<double> pairSimilarity(size_t(nNew), 0);
  std::vector<bool> oldTaken(size_t(nOld), false), newTaken(size_t(nNew), false);
  bool any = false;
  for (const Candidate& c : candidates) {
    if (oldTaken[size_t(c.r)] || newTaken[size_t(c.a)]) continue;
    oldTaken[size_t(c.r)] = newTaken[size_t(c.a)] = true;
    partnerOfNew[size_t(c.a)] = c.r;
    pairSimilarity[size_t(c.a)] = c.s;
    any = true;
  }
  if (!any) return a;
  std::vector<PageMatch> rows;
  for (const PageMatch& m : a.rows) {
    // A moved page is listed where it stands in the new document, and its removed row is dropped
    // so that the old page is not reported twice.
    if (m.kind == 1 && partnerOfNew[size_t(m.newIndex)] >= 0) {
      rows.push_back({partnerOfNew[size_t(m.newIndex)], m.newIndex, 3, pairSimilarity[size_t(m.newIndex)]});
    } else if (m.kind == 2 && oldTaken[size_t(m.oldIndex)]) {
      continue;
    } else {
      rows.push_back(m);
    }
  }
  a.rows = std::move(rows);
  return a;
}

WordDiff diff_words(const PageText& A, const PageText& B, uint64_t limit) {
  WordDiff d;
  const int32_t nA = int32_t(A.words.size()), nB = int32_t(B.words.size());
  int32_t pre = 0;
  while (pre < nA && pre < nB && A.words[size_t(pre)].hash == B.words[size_t(pre)].hash) ++pre;
  // The suffix may not reach into the prefix. For "a a" against "a" the prefix takes one word, so
  // q stays 0 and the extra "a" is reported as removed.
  int32_t q = 0;
  while (q < nA - pre && q < nB - pre && A.words[size_t(nA - 1 - q)].hash == B.words[size_t(nB - 1 - q)].hash) ++q;
  const int64_t mA = nA - pre - q, mB = nB - pre - q;
  // Too large a table gives counts only and leaves ops empty. Word order is ignored in the middle
  // part: "x y" against "y x" counts two equal words and no change.
  if (uint64_t(mA) * uint64_t(mB) > limit) {
    std::vector<uint64_t> a, b;
    for (int64_t m = 0; m < mA; ++m) a.push_back(A.words[size_t(pre + m)].hash);
    for (int64_t l = 0; l < mB; ++l) b.push_back(B.words[size_t(pre + l)].hash);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    const int64_t k = sortedIntersection(a, b);
    d.approximate = true;
    d.wordsEqual = int32_t(pre + q + k);
    d.wordsRemoved = int32_t(mA - k);
    d.wordsAdded = int32_t(mB - k);
    return d;
  }
  const size_t cols = size_t(mB) + 1;
  std::vector<int32_t> T((size_t(mA) + 1) * cols, 0);
  // t(m, l) is the length of the longest common subsequence of the words from m and l to the end.
  // The extra row and column stay 0 as the base case. Filling it from the end lets the walk below
  // go forwards and emit edits in reading order.
  auto t = [&](int64_t m, int64_t l) -> int32_t& { return T[size_t(m) * cols + size_t(l)]; };
  for (int64_t m = mA - 1; m >= 0; --m)
    for (int64_t l = mB - 1; l >= 0; --l)
      t(m, l) = A.words[size_t(pre + m)].hash == B.words[size_t(pre + l)].hash ? t(m + 1, l + 1) + 1
                                                                             : std::max(t(m + 1, l), t(m, l + 1));
  // Joins an edit to the previous one when it has the same kind and continues it on both sides, so
  // a run of removed words becomes one op.
  auto emit = [&](DiffOp op) {
    if (!d.ops.empty()) {
      DiffOp& last = d.ops.back();
      if (last.kind == op.kind && last.oldEnd == op.oldStart && last.newEnd == op.newStart) {
        last.oldEnd = op.oldEnd;
        last.newEnd = op.newEnd;
        return;
      }
    }
    d.ops.push_back(op);
  };
  if (pre > 0) emit({0, 0, pre, 0, pre});
  int64_t m = 0, l = 0;
  while (m < mA && l < mB) {
    const int32_t i = int32_t(pre + m), j = int32_t(pre + l);
    if (A.words[size_t(i)].hash == B.words[size_t(j)].hash) {
      emit({0, i, i + 1, j, j + 1});
      ++m, ++l;
    } else if (t(m + 1, l) >= t(m, l + 1)) {
      emit({1, i, i + 1, j, j});
      ++m;
    } else {
      emit({2, i, i, j, j + 1});
      ++l;
    }
  }
  // At most one of these two loops runs, since one side is used up by now. The side without words
  // gets an empty range that marks where the edit belongs.
  for (; m < mA; ++m) emit({1, int32_t(pre + m), int32_t(pre + m + 1), int32_t(pre + l), int32_t(pre + l)});
  for (; l < mB; ++l) emit({2, int32_t(pre + m), int32_t(pre + m), int32_t(pre + l), int32_t(pre + l + 1)});
  if (q > 0) emit({0, nA - q, nA, nB - q, nB});
  for (const DiffOp& op : d.ops) {
    if (op.kind == 0) d.wordsEqual += op.oldEnd - op.oldStart;
    if (op.kind == 1) d.wordsRemoved += op.oldEnd - op.oldStart;
    if (op.kind == 2) d.wordsAdded += op.newEnd - op.newStart;
  }
  return d;
}

}  // namespace pdfcmp

// A glyph's index in the model's list is the number stored in Word, so the spans can be used to
// look up that same list.
pdfcmp::PageText vxm_dc_page_text(VXMPdfModel& model, int64_t pageIndex) {
  const std::vector<std::string> glyphs = model.perGlyphTextForPageIndex(pageIndex);
  if (glyphs.empty()) return {};
  std::string joined;
  std::vector<size_t> offsets;
  offsets.reserve(glyphs.size() + 1);
  size_t bytes = 0;
  for (const std::string& g : glyphs) bytes += g.size();
  joined.reserve(bytes);
  for (const std::string& g : glyphs) {
    offsets.push_back(joined.size());
    joined += g;
  }
  offsets.push_back(joined.size());
  return pdfcmp::page_text_of_joined(joined, offsets);
}
