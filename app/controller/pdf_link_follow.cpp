#include "app/controller/pdf_link_follow.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVariantMap>

#include "app/controller/doc_manager.h"
#include "canvas/core/pdf_annot_rules.h"
#include "platform/tolvendi/logger.h"

std::function<bool(const QUrl&)>& vxmPdfLinkOpener() {
  static std::function<bool(const QUrl&)> opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return opener;
}

void vxmFollowPdfLink(VXMDocManager& doc, const QVariantMap& link) {
  const std::string action = link.value("action").toString().toStdString();
  const std::string summary = link.value("summary").toString().toStdString();
  if (action == "goto" && link.contains("destPage")) {
    doc.goToPdfPage(link.value("destPage").toLongLong(), {});
    return;
  }
  if (action == "web") {
    const std::string uri = link.value("uri").toString().toStdString();
    // A document's address opens only when it is a web or mail address: a
    // file, script or custom-scheme address could run or reveal something.
    const QUrl url(QString::fromStdString(uri), QUrl::StrictMode);
    if (vxmPdfLinkSchemeSafe(uri) && url.isValid() && vxmPdfLinkOpener()) {
      vxmPdfLinkOpener()(url);
      return;
    }
    tolvendi::ALog.log_info("Link: a web link carried no usable URL \u2014 " + summary);
    return;
  }
  tolvendi::ALog.log_info("Link: nothing to follow \u2014 " + summary);
}
