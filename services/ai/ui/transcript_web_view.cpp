/*
 * Turns transcript lines into one page string and hands it to the web module through its entries.
 * When the entries cannot be had, a wrapped label takes the view's place and web_ stays null,
 * which the later calls check first.
 */
#include "services/ai/ui/transcript_web_view.h"

#include <QLabel>
#include <QVBoxLayout>
#include <utility>

#include "app/webeditor/web_entries.h"
#include "services/ai/transcript_page.h"

VXMAITranscriptWebView::VXMAITranscriptWebView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  std::string error;
  if (const VXMWebEntries* web = vxmWebEntries(&error)) {
    web_ = web->makeTranscriptView(this);
    layout->addWidget(web_);
    return;
  }
  auto* missing = new QLabel(QString::fromStdString(vxmWebUnavailableMessage(error)), this);
  missing->setObjectName("vxm.ai.transcript.unavailable");
  missing->setWordWrap(true);
  missing->setAlignment(Qt::AlignCenter);
  layout->addWidget(missing);
}

void VXMAITranscriptWebView::setOpener(Opener opener) {
  if (web_) vxmWebEntries()->setTranscriptOpener(web_, std::move(opener));
}

void VXMAITranscriptWebView::setLines(const std::vector<VXMAIConsoleLine>& lines) {
  std::string html = transcriptPageHTML(lines);
  if (html == lastHTML_) return;
  lastHTML_ = std::move(html);
  // Text and count move on without a web view too, so lastHTML() and loads() do not depend on the
  // engine.
  ++loads_;
  if (web_) vxmWebEntries()->showTranscriptPage(web_, lastHTML_);
}
