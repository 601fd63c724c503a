// Multi-page PDF output: each page is a canvas in points (1 unit = 1/72 inch, y down).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/canvas.h"

namespace gfx {

struct PdfMetadata {
  std::string title;
  std::string author;
  std::string subject;
  std::string keywords;
  std::string creator;
  // ISO 8601 ("2024-05-01T12:30:00", optionally with a zone); empty: not written,
  // which keeps the output the same from run to run.
  std::string creationDate;
  std::string modificationDate;
};

class PdfDocument {
 public:
  // Receives the file's bytes in order; returns false to report a write failure.
  using Sink = std::function<bool(const uint8_t* data, size_t size)>;

  // Writes to sink as pages are finished. A null sink collects the bytes in
  // memory (see bytes()).
  static std::unique_ptr<PdfDocument> Make(Sink sink = nullptr, const PdfMetadata& metadata = {});
  ~PdfDocument();

  // Starts a page of width x height points (ending the previous one if open) and
  // returns its canvas, valid until endPage(). Null for a size that is not
  // positive and finite, or after close().
  Canvas* beginPage(double width, double height);
  void endPage();
  // Ends the open page and finishes the file. False when there were no pages
  // (nothing is written) or writing failed.
  bool close();
  int pageCount() const { return pages_; }
  // The file's bytes when made without a sink (complete after close()).
  const std::vector<uint8_t>& bytes() const { return buffer_; }

 private:
  PdfDocument() = default;
  static int writeThunk(void* closure, const unsigned char* data, unsigned int length);

  Sink sink_;
  PdfMetadata meta_;
  std::vector<uint8_t> buffer_;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int pages_ = 0;
  bool closed_ = false;
  bool writeFailed_ = false;
};

}  // namespace gfx
