/*
 * Joins the pages of several in-memory PDFs into one, and measures a PDF's pages, text and images.
 * Joining grows the first input that opens with the pages of the later ones, then writes the
 * result to memory. Measuring counts text and images in separate steps, so a failure in one leaves
 * the other's figure standing.
 */
#include "pdfui/imports/pdf_join.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <memory>

#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"
#include "pdf/text/extract.h"

std::optional<std::string> vxmJoinPDFs(const std::vector<std::string>& files) {
  try {
    std::vector<std::unique_ptr<QPDF>> sources;
    std::unique_ptr<QPDF> out;
    size_t pages = 0;
    for (const std::string& bytes : files) {
      auto source = std::make_unique<QPDF>();
      source->setSuppressWarnings(true);
      try {
        // qpdf reads from this memory without copying it, so the strings in files must outlive the
        // QPDF objects, which all end within this call.
        source->processMemoryFile("piece.pdf", bytes.data(), bytes.size());
      } catch (const std::exception&) {
        continue;
      }
      if (!out) {
        // The first file that opens is the base; later pages are copied into it.
        pages += QPDFPageDocumentHelper(*source).getAllPages().size();
        out = std::move(source);
        continue;
      }
      QPDFPageDocumentHelper target(*out);
      for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*source).getAllPages()) {
        target.addPage(page, false);
        ++pages;
      }
      // Copied pages can still draw stream data from their source when the writer runs, so the
      // source is kept alive until then.
      sources.push_back(std::move(source));
    }
    if (!out || pages == 0) return std::nullopt;
    QPDFWriter writer(*out);
    writer.setOutputMemory();
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    if (!buffer || buffer->getSize() == 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<VXMPdfFacts> vxmPdfFacts(const std::string& pdf) {
  pdfm::Doc doc;
  if (!pdfm::Doc::open(doc, pdf, "").ok) return std::nullopt;
  VXMPdfFacts facts;
  facts.pageCount = int64_t(doc.page_order.size());
  try {
    const std::string text = vxm_pdftext::text_of_pages(doc, doc.page_order, {}, nullptr);
    // Continuation bytes are skipped: "é" is C3 A9 and counts once. With three pages, two line
    // feeds then come off the total.
    for (unsigned char c : text)
      if ((c & 0xC0) != 0x80) ++facts.textCharacters;
    // Pages are joined by line feeds that are not the document's text.
    if (facts.pageCount > 1) facts.textCharacters = std::max<int64_t>(0, facts.textCharacters - (facts.pageCount - 1));
  } catch (const std::exception&) {
    facts.textCharacters = 0;
  }
  try {
    // An image named by two pages counts twice; a failure part way resets the sum to 0.
    if (doc.qpdf)
      for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*doc.qpdf).getAllPages())
        facts.images += int64_t(page.getImages().size());
  } catch (const std::exception&) {
    facts.images = 0;
  }
  return facts;
}
