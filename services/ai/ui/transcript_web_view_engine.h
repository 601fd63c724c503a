// The transcript's web view (transcript_web_view.h) as the web module makes
// it: a QWebEngineView over a page that sends clicked links to its opener.
#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>
#include <string>

namespace vxm::ai {

QWidget* makeTranscriptWebView(QWidget* parent);
void showTranscriptWebPage(QWidget* view, const std::string& html);
void setTranscriptWebOpener(QWidget* view, std::function<void(const QUrl&)> opener);

}  // namespace vxm::ai
