// The errors of opening and saving PDF documents ("VXMPdfModelErrorDomain"),
// shared by the PDF document models.
#pragma once

#include <string>

// An error of the PDF model: its domain, code, description, recovery
// suggestion and debug description ("" when none).
struct VXMPdfModelError {
  std::string domain = "VXMPdfModelErrorDomain";
  long code = 0;
  std::string description;
  std::string recoverySuggestion;
  std::string debugDescription;
};

// The codes of the PDF model's errors.
enum : long {
  kVXMPdfErrorNoData = 1,
  kVXMPdfErrorNeedsPassword = 2,
  kVXMPdfErrorUnreadable = 3,
  kVXMPdfErrorMalformedSaveOption = 6,
};
