// The errors of opening and saving PDF documents ("VXMPdfModelErrorDomain"),
// shared by the PDF document models.
#pragma once

#include <string>
#include <utility>

// An error of the PDF model: its domain, code, description, recovery
// suggestion and debug description ("" when none).
struct VXMPdfModelError {
  std::string domain = "VXMPdfModelErrorDomain";
  long code = 0;
  std::string description;
  std::string recoverySuggestion;
  std::string debugDescription;
};

// An error of the given code and texts.
inline VXMPdfModelError vxm_pdf_model_error(long code, std::string description, std::string suggestion = {},
                                            std::string debug = {}) {
  VXMPdfModelError e;
  e.code = code;
  e.description = std::move(description);
  e.recoverySuggestion = std::move(suggestion);
  e.debugDescription = std::move(debug);
  return e;
}

// The codes of the PDF model's errors.
enum : long {
  kVXMPdfErrorNoData = 1,
  kVXMPdfErrorNeedsPassword = 2,
  kVXMPdfErrorUnreadable = 3,
  kVXMPdfErrorNoDocument = 4,
  kVXMPdfErrorAssembly = 5,
  kVXMPdfErrorMalformedSaveOption = 6,
  kVXMPdfErrorPages = 10,
  kVXMPdfErrorRedaction = 12,
};

// The recovery suggestion of a save that failed before anything was written.
inline constexpr const char* kVXMPdfNothingWritten = "Nothing was written \u2014 the file on disk is unchanged.";

// The errors of opening: no bytes; a password needed (`given`: a wrong one
// was given); bytes that do not open (the reason as debug description).
inline VXMPdfModelError vxm_pdf_no_data_error() {
  return vxm_pdf_model_error(kVXMPdfErrorNoData, "The document carries no PDF data.",
                             "The file is empty \u2014 it carries no PDF data.");
}
inline VXMPdfModelError vxm_pdf_needs_password_error(bool given) {
  return vxm_pdf_model_error(kVXMPdfErrorNeedsPassword, "This document is password protected.",
                             given ? "Incorrect password. Try again." : "Enter the password to open it.");
}
inline VXMPdfModelError vxm_pdf_unreadable_error(std::string debug) {
  return vxm_pdf_model_error(kVXMPdfErrorUnreadable, "The document carries no readable PDF data.",
                             "The file may not be a PDF, or it may be too damaged to open.", std::move(debug));
}
