// What the program asks of the web engine, through the web module
// (libvxm_web.so, opened the first time a web feature is used, so that
// launching never loads the engine): the few objects the callers make, as
// plain functions. The module's side is app/startup/web_entries_engine.cpp; the callers
// are the AI console's transcript (services/ai/ui/transcript_web_view.h), the
// web sign-in (services/account/ui/web_sign_in_window.h), the PDF vector
// importer (pdfui/vector_import/) and the offscreen web rasteriser
// (pdfui/export/web_rasteriser.h). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QUrl;
class QWidget;
struct VXMLayerPicture;

namespace vxm::account {
class WebAuthSession;
struct WebAuthEnd;
}  // namespace vxm::account

struct VXMWebEntries {
  // The AI console's transcript page: a web view, the page it shows (HTML
  // with no base URL) and where its clicked links go.
  QWidget* (*makeTranscriptView)(QWidget* parent);
  void (*showTranscriptPage)(QWidget* view, const std::string& html);
  void (*setTranscriptOpener)(QWidget* view, std::function<void(const QUrl&)> opener);
  // A web sign-in session in a window of its own (the return scheme is made
  // known to the engine when the module opens).
  std::unique_ptr<vxm::account::WebAuthSession> (*makeSignInSession)(
      const std::string& startURL, const std::string& scheme, std::function<void(vxm::account::WebAuthEnd)> done);
  // One PDF page as SVG text through the converter page (none: not converted).
  void (*convertPdfPage)(const std::string& pdf, int64_t page, std::function<void(std::optional<std::string>)> done);
  // SVG text drawn by an offscreen web page (web_rasteriser.h).
  void (*rasteriseSvg)(const std::string& svg, double width, double height, double scale,
                       std::function<void(std::optional<VXMLayerPicture> picture, const std::string& error)> done);
};

// The module's entry point (app/startup/web_entries_engine.cpp), exported by the module
// and by every program that links the implementation library.
extern "C" const VXMWebEntries* vxm_web_entries();

// The module's entries (looked up once); null with `error` set when the web
// module cannot be opened.
const VXMWebEntries* vxmWebEntries(std::string* error = nullptr);

// The message a web feature shows when the engine is not there.
std::string vxmWebUnavailableMessage(const std::string& error);
