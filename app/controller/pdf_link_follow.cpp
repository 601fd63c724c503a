/*
 * Turns a link description from the canvas into either an address handed to a replaceable opener
 * or a jump inside the document. Fields are read from the variant map with their type checked
 * first, so a missing or wrongly typed value becomes an empty optional or an empty string. A link
 * that gives no usable target ends in a logged warning that carries its summary.
 */
#include "app/controller/pdf_link_follow.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVariantMap>

#include "app/controller/doc_manager.h"
#include "app/controller/pdf_destination.h"
#include "app/controller/variant_numbers.h"
#include "canvas/core/pdf_annot_rules.h"
#include "platform/tolvendi/logger.h"

// The opener is a function-local static returned by reference, so assigning through the result
// replaces it for later calls in the process.
std::function<bool(const QUrl&)>& vxmPdfLinkOpener() {
  static std::function<bool(const QUrl&)> opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return opener;
}

namespace {

std::optional<double> linkFollowNumber(const QVariantMap& link, const char* key) {
  const QVariant v = link.value(key);
  if (!vxmVariantIsNumber(v)) return std::nullopt;
  return v.toDouble();
}

// The destination page of a go-to link: a whole number of 0 or more.
std::optional<int64_t> linkFollowPage(const QVariantMap& link) {
  const QVariant v = link.value("destPage");
  if (!vxmVariantIsWholeNumber(v)) return std::nullopt;
  const int64_t page = v.toLongLong();
  if (page < 0) return std::nullopt;
  return page;
}

std::string linkFollowString(const QVariantMap& link, const char* key) {
  const QVariant v = link.value(key);
  return v.typeId() == QMetaType::QString ? v.toString().toStdString() : std::string();
}

}  // namespace

void vxmFollowPdfLink(VXMDocManager& doc, const QVariantMap& link) {
  const std::string action = linkFollowString(link, "action");
  const std::string summary = linkFollowString(link, "summary");
  if (action == "web") {
    const std::string uri = linkFollowString(link, "uri");
    // A document's address opens only when it is a web or mail address: a
    // file, script or custom-scheme address could run or reveal something.
    const QUrl url(QString::fromStdString(uri), QUrl::StrictMode);
    // The opener is tested too, because calling an emptied std::function throws.
    if (vxmPdfLinkSchemeSafe(uri) && url.isValid() && vxmPdfLinkOpener()) {
      vxmPdfLinkOpener()(url);
      return;
    }
    tolvendi::ALog.log_warn("Link: a web link carried no usable URL \u2014 " + summary);
    return;
  }
  if (action == "goto") {
    // Page 0 is accepted because the optional is tested, not its value; a destPage of -1 gives no
    // page and falls through to the warning at the end.
    if (const std::optional<int64_t> page = linkFollowPage(link)) {
      VXMBookmarkDest dest;
      dest.page = *page;
      dest.mode = linkFollowString(link, "mode");
      // An absent coordinate or zoom stays an empty optional, which keeps "not given" apart from a
      // real 0.
      dest.x = linkFollowNumber(link, "x");
      dest.y = linkFollowNumber(link, "y");
      dest.zoom = linkFollowNumber(link, "zoom");
      vxmGoToDestination(doc, dest, "Link: ");
      return;
    }
  }
  tolvendi::ALog.log_warn("Link: nothing to follow \u2014 " + summary);
}
