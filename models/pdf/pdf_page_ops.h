// The values the PDF document model's page operations answer: a page's crop
// as the crop dialog reads it, what an import source holds and what
// importing pages did. Plain values, shared by the model and its callers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A page's crop as the crop dialog reads it (margins as displayed, in points).
struct VXMPdfCropInfo {
  double top = 0, left = 0, bottom = 0, right = 0;
  double pageWidth = 0, pageHeight = 0;  // displayed media box
  double cropWidth = 0, cropHeight = 0;  // size left by the margins
  bool hasCrop = false;
  int32_t rotate = 0;
};

// What importing pages did.
struct VXMPdfInsertReport {
  int64_t pages = 0;
  int64_t objectsNew = 0;
  int64_t objectsDeduped = 0;  // shared with objects added earlier in the session
  int64_t widgets = 0;
  std::vector<std::string> notes;
};

// What a PDF file to import holds.
struct VXMPdfImportInspection {
  int64_t pages = 0;
  bool encrypted = false;
  bool recovered = false;  // readable only after repair
};
