/*
 * Adds to the environment variables that the web engine reads when it starts, and puts in the
 * document controller's converter slot a lambda that hands each page to the web module or, without
 * it, answers nullopt.
 */
#include "pdfui/vector_import/vector_import_setup.h"

#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/controller/doc_manager.h"
#include "app/webeditor/web_entries.h"
#include "platform/tolvendi/logger.h"

namespace VXMPDFVectorImporter {

void prepareWebEngine() {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("--disable-gpu")) flags += " --disable-gpu --disable-gpu-compositing";
  // An unset variable reads as empty; trimming drops the space the added flags then begin with.
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
  // Chromium refuses to start as root with its sandbox on.
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void registerVectorImporter() {
  VXMDocManager::pdfPageVectorConverter() = [](const std::string& pdf, int64_t page,
                                                std::function<void(std::optional<std::string>)> done) {
    std::string error;
    if (const VXMWebEntries* web = vxmWebEntries(&error)) return web->convertPdfPage(pdf, page, std::move(done));
    tolvendi::ALog.log_warn("PDF vector import: " + vxmWebUnavailableMessage(error));
    done(std::nullopt);
  };
}

}  // namespace VXMPDFVectorImporter
