// File ▸ Export with Compression…: the command that opens a PDF document's
// Export with Compression window (one per document, kept by its key) with
// the document as assembled now, and writes the file the window hands back:
// the destination asked for, a document-level signature warned about, the
// bytes written whole or not at all, the export logged. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pdf/save/saved_bytes.h"
#include "pdfui/compression/export_settings.h"

class VXMDocManager;
class VXMPdfControllerCalls;

namespace vxm::pdfui {

// The menu action: refuses a document whose PDF could not be read and one
// that is not a PDF, else brings the document's window forward or opens it
// and starts its first measurement.
void x_export_compressed(VXMDocManager& doc);

// The window's key for the document: "co969:" and the document's key.
std::string compressedExportKey(const VXMDocManager& doc);
// True when the model is gone or its content revision is no longer the one
// read when the window opened.
bool isCompressedExportStale(const std::weak_ptr<VXMPdfControllerCalls>& model, int64_t revision);
// The window's export: asks for the destination, warns about document-level
// signatures, writes the bytes and logs; `done` gets whether the file was written.
void saveCompressedExport(const std::weak_ptr<VXMDocManager>& doc, const pdfm::SavedBytes& bytes,
                          const VXMPdfExportSettings& settings, const std::string& saveReport,
                          const std::function<void(bool written)>& done);

void registerCompressedExportCommand();

}  // namespace vxm::pdfui
