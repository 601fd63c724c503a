#include "app/shell/open_urls.h"

#include <QString>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/shell/new_document_controller.h"
#include "platform/tolvendi/logger.h"

namespace {

std::string openURLsExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

bool openURLsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::function<bool(const std::string&)>& vxmOpenSchemeHandler() {
  static std::function<bool(const std::string&)> handler;
  return handler;
}

bool vxmLooksLikeURI(const std::string& item) {
  if (item.size() < 3 || !std::isalpha(static_cast<unsigned char>(item[0]))) return false;
  for (size_t i = 1; i < item.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(item[i]);
    if (c == ':') return i >= 2;  // one letter before ":" is no scheme
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

bool vxmFileNameLess(const std::string& aText, const std::string& bText) {
  const QString a = QString::fromStdString(aText), b = QString::fromStdString(bText);
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (openURLsDigit(a[i]) && openURLsDigit(b[j])) {
      qsizetype ie = i, je = j;
      while (ie < a.size() && openURLsDigit(a[ie])) ++ie;
      while (je < b.size() && openURLsDigit(b[je])) ++je;
      qsizetype is = i, js = j;
      while (is + 1 < ie && a[is] == u'0') ++is;
      while (js + 1 < je && b[js] == u'0') ++js;
      const qsizetype la = ie - is, lb = je - js;
      if (la != lb) return la < lb;
      const int c = QStringView(a).mid(is, la).compare(QStringView(b).mid(js, lb));
      if (c != 0) return c < 0;
      i = ie;
      j = je;
      continue;
    }
    const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  return (a.size() - i) < (b.size() - j);
}

bool vxmIsRasterImageURL(const std::string& path, const std::function<bool(const std::string&)>& rasterByContent) {
  static const std::vector<std::string> never = {"svg", "pdf", "ai", "eps", "ps"};
  const std::string ext = openURLsExtension(path);
  if (std::find(never.begin(), never.end(), ext) != never.end()) return false;
  return vxmIsRasterImportKind(ext) || (rasterByContent && rasterByContent(path));
}

void vxmOpenURLs(const std::vector<std::string>& uris, const VXMOpenURLRoads& roads) {
  std::vector<std::string> files;
  for (const std::string& uri : uris) {
    if (roads.scheme && roads.scheme(uri)) continue;
    if (roads.cloudLink && roads.cloudLink(uri)) continue;
    const QUrl url(QString::fromStdString(uri));
    if (uri.rfind("file:", 0) == 0 && url.isLocalFile()) {
      files.push_back(url.toLocalFile().toStdString());
      continue;
    }
    tolvendi::ALog.generic_log("open: ignoring the non-file url " + uri + " handed to the app", tolvendi::tlog_level::warning);
  }
  if (files.empty()) return;
  std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    return vxmFileNameLess(std::filesystem::path(a).filename().string(), std::filesystem::path(b).filename().string());
  });
  std::vector<std::string> images;
  for (const std::string& f : files)
    if (vxmIsRasterImageURL(f, roads.rasterByContent)) images.push_back(f);
  const bool combined = images.size() >= 2 && roads.combineImages && roads.combineImages(images);
  for (const std::string& f : files) {
    if (combined && std::find(images.begin(), images.end(), f) != images.end()) continue;
    if (roads.open) roads.open(f);
  }
}
