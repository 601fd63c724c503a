// PDF files joined page after page through qpdf (each page copied with what
// it uses), and what a PDF holds for the import's report: its page count and
// the characters of its extracted text. Plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The pages of every file in order as one PDF; files that do not open add
// nothing. None when no page came together or the writing failed.
std::optional<std::string> vxmJoinPDFs(const std::vector<std::string>& files);

struct VXMPdfFacts {
  int64_t pageCount = 0;
  int64_t textCharacters = 0;  // code points of the extracted text of every page
  int64_t images = 0;          // image objects the pages' resources name
};
// None when the bytes do not open as a PDF.
std::optional<VXMPdfFacts> vxmPdfFacts(const std::string& pdf);
