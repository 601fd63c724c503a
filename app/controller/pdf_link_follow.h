// Following a link of a PDF page that the canvas reports (its link
// description: "action" "goto" with "destPage", "mode" and the optional
// "x", "y" and "zoom", or "web" with "uri", and "summary"): a go-to link goes
// to its destination (pdf_destination.h: the page, then the zoom and the
// position its mode names); a web link opens its address with the desktop's
// opener when it is http, https or mailto. Other addresses, and links with
// nothing to follow, are only logged as warnings.
#pragma once

#include <QtCore/qcontainerfwd.h>
#include <functional>

class QUrl;
class VXMDocManager;

void vxmFollowPdfLink(VXMDocManager& doc, const QVariantMap& link);
// The opener web links go to (the desktop's by default); tests put their own.
std::function<bool(const QUrl&)>& vxmPdfLinkOpener();
