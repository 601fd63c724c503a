/*
 * Builds the "context" JSON object in layers: facts that are always present, then keyboard and
 * screen from the running GUI application, then the document and log tail from callbacks the
 * application has installed. The callbacks live in one process-wide struct behind a mutex.
 * diagnosticContext copies that struct under the lock and calls the copies afterwards. Until
 * vxmSetDiagnosticSources has run, the callbacks are empty and their keys are absent.
 */
#include "app/feedback/diagnostic_context.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QLocale>
#include <QScreen>
#include <cmath>
#include <mutex>
#include <system_error>

#include "app/feedback/feedback_backend.h"
#include "engines/core/reporting.h"
#include "platform/core/files.h"
#include "platform/tolvendi/utf8.h"

namespace {

std::mutex& diagnosticSourcesMutex() {
  static std::mutex m;
  return m;
}

VXMDiagnosticSources& diagnosticSourcesInstalled() {
  static VXMDiagnosticSources sources;
  return sources;
}

constexpr std::size_t kDiagnosticLogTail = 2000;

}  // namespace

void vxmSetDiagnosticSources(VXMDiagnosticSources sources) {
  std::lock_guard lock(diagnosticSourcesMutex());
  diagnosticSourcesInstalled() = std::move(sources);
}

// The whole text is checked as UTF-8 before it is cut, so one bad byte far ahead of the tail still
// means no result.
std::optional<std::string> diagnosticLogTail(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  const std::optional<std::string> text = platform::read_regular_file(path, 256u << 20, ec);
  if (!text || !tolvendi::utf8::valid(*text)) return std::nullopt;
  return vxmLastCharacters(*text, kDiagnosticLogTail);
}

nlohmann::json diagnosticDocument(const VXMDiagnosticSources::Document& document) {
  return {{"tool", document.tool},
          {"zoom", static_cast<long long>(std::lround(document.zoom))},
          {"color_mode", document.rgb ? "RGB" : "CMYK"}};
}

nlohmann::json diagnosticContext() {
  VXMDiagnosticSources sources;
  {
    // The lock covers only the copy. std::mutex is not recursive, so a callback that installed new
    // sources would deadlock if it were called under the lock.
    std::lock_guard lock(diagnosticSourcesMutex());
    sources = diagnosticSourcesInstalled();
  }
  nlohmann::json context = {
      {"version", appVersionString()},
      {"appName", kFeedbackAppName},
      {"repo", sourceRepositoryAddress()},
      {"engine", "skia"},
      {"locale", QLocale::system().name().toStdString()},
  };
  // The cast yields null without an application object or with a plain QCoreApplication, and then
  // both keys stay out.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (QInputMethod* input = QGuiApplication::inputMethod()) {
      const std::string keyboard = input->locale().name().toStdString();
      if (!keyboard.empty() && keyboard != "C") context["keyboard"] = keyboard;
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      // Qt gives the geometry in device-independent pixels: a 3840 by 2160 panel at ratio 2 reads
      // "1920x1080@2x".
      const QSize size = screen->geometry().size();
      context["screen"] = std::to_string(size.width()) + "x" + std::to_string(size.height()) + "@" +
                          std::to_string(static_cast<int>(screen->devicePixelRatio())) + "x";
    }
  }
  if (sources.activeDocument)
    if (const std::optional<VXMDiagnosticSources::Document> doc = sources.activeDocument())
      context["doc"] = diagnosticDocument(*doc);
  if (sources.logPath)
    if (std::optional<std::string> tail = diagnosticLogTail(sources.logPath())) context["log_tail"] = std::move(*tail);
  return context;
}
