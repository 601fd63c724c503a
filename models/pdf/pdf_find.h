// Text search over a PDF model's glyph tables: the hits of a query on one
// page or on every page, for the find palette and the MCP text tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VXMPdfModel;

struct VXMPdfFindHit {
  int64_t page = 0;      // 0-based page index
  int64_t location = 0;  // first glyph of the match on that page
  int64_t length = 0;    // glyphs it covers (at least 1)
  std::string text;      // the matched characters as they stand on the page
  bool operator==(const VXMPdfFindHit&) const = default;
};

// Pages in order, matches in reading order within a page, each starting
// after the previous one. The characters are user-perceived ones (each
// glyph's text split on its own, so a character never spans two glyphs); two
// match when they are canonically equivalent or their lower-case forms are,
// and any white space matches any other. Where the page puts words apart by
// position only (no space glyph: a word gap, or a line end), a white space of
// the query matches that gap, and any other character of the query passes
// over it, so "Hello world" and "Helloworld" both find the two words. An
// empty query or a page outside the document gives no hits.
std::vector<VXMPdfFindHit> pdfFindHits(const std::string& query, int64_t pageIndex, bool allPages,
                                       VXMPdfModel& model);

// The same search over one page's glyph texts (one string per glyph, "" for
// a glyph with no text), as pdfFindHits runs it; separators (when given, one
// per glyph) hold what the page's text puts before each glyph where no
// glyph of white space stands: ' ' at a word gap, '\n' at a line end, 0
// for nothing.
std::vector<VXMPdfFindHit> findHitsInGlyphTexts(const std::string& query, int64_t page,
                                                const std::vector<std::string>& glyphTexts,
                                                const std::vector<char>& separators = {});
