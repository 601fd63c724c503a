// The AI console's transcript shown as one HTML page in a web view: the page
// text of transcriptPageHTML, loaded with no base URL, reloaded only when it
// differs from the page last loaded. The page may load nothing else (local
// and remote loads are off, no scripts beyond its own scroll), and a clicked
// link opens outside through the opener (the desktop's default handler),
// never in the view. The web view is the web module's
// (app/webeditor/web_entries.h), made with this widget and filling it; when
// the engine cannot be loaded the widget says so in its place. The process
// prepares the web engine before its application object
// (vxm::pdfui::preparePdfUi: the browser sandbox is off only when running as
// root).
#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "services/ai/ai_backend.h"

class VXMAITranscriptWebView : public QWidget {
  Q_OBJECT
 public:
  using Opener = std::function<void(const QUrl&)>;

  explicit VXMAITranscriptWebView(QWidget* parent = nullptr);

  // Shows the lines (loads the page when it changed).
  void setLines(const std::vector<VXMAIConsoleLine>& lines);
  const std::string& lastHTML() const { return lastHTML_; }
  // How many pages were handed to the view.
  int loads() const { return loads_; }
  // Replaces the opener of clicked links (tests record them).
  void setOpener(Opener opener);
  // The web view inside (a QWebEngineView), null without the engine.
  QWidget* webView() const { return web_; }

 private:
  QWidget* web_ = nullptr;
  std::string lastHTML_;
  int loads_ = 0;
};
