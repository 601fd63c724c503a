#include "sync/synchroniser/path_rules.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

namespace vsync {

namespace {

bool pathRulesHasControl(std::string_view piece) {
  return std::any_of(piece.begin(), piece.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7f;
  });
}

// The longest prefix of text of at most limit bytes that ends on a character
// boundary.
std::string pathRulesCut(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

constexpr std::size_t kPathRulesNameMax = 255;

}  // namespace

std::string QuendrixPathRules::fitFileName(std::string name) {
  if (name.size() <= kPathRulesNameMax) return name;
  const auto dot = name.rfind('.');
  std::string ext = (dot != std::string::npos && dot > 0 && name.size() - dot <= 32) ? name.substr(dot) : "";
  std::string base = name.substr(0, name.size() - ext.size());
  return pathRulesCut(base, kPathRulesNameMax - ext.size()) + ext;
}

std::string QuendrixPathRules::sanitizedRelativePath(std::string_view path, std::string_view fallbackName) {
  std::vector<std::string> kept;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const auto piece = path.substr(start, slash - start);
    if (!piece.empty() && piece[0] != '.' && !pathRulesHasControl(piece)) kept.push_back(fitFileName(std::string(piece)));
    start = slash + 1;
  }
  if (!kept.empty()) {
    std::string out;
    for (const auto& p : kept) out += (out.empty() ? "" : "/") + p;
    return out;
  }
  std::string fallback;
  for (char ch : fallbackName) {
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '/') fallback += '-';
    else if (c >= 0x20 && c != 0x7f) fallback += ch;
  }
  fallback = fitFileName(fallback);
  if (fallback.empty() || fallback == "." || fallback == "..") return "Document";
  return fallback;
}

std::string QuendrixPathRules::defaultContentType(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> table = {
      {"svg", "public.svg-image"},  {"svgz", "public.svg-image"}, {"idml", "com.adobe.indesign-idml-package"},
      {"pdf", "com.adobe.pdf"},     {"tif", "public.tiff"},       {"tiff", "public.tiff"},
      {"png", "public.png"},        {"jpg", "public.jpeg"},       {"jpeg", "public.jpeg"},
      {"heic", "public.heic"},      {"psd", "com.adobe.photoshop-image"},
      {"ai", "com.adobe.illustrator.ai-image"}};
  std::string ext = file.filename().extension().string();
  if (ext.empty()) return "";
  ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto it = table.find(ext);
  return it == table.end() ? "" : it->second;
}

bool QuendrixPathRules::looksUnchanged(const QuendrixDocumentStore::DocumentRow& row, std::int64_t size,
                                       const cloud::Date& modifiedAt) {
  return size == row.byteSize && row.fileModifiedAt &&
         std::fabs(modifiedAt.since1970 - row.fileModifiedAt->since1970) < 0.0005;
}

bool QuendrixPathRules::hasSyncedContent(const QuendrixDocumentStore::DocumentRow& row) {
  return !row.syncedHash.empty() || !row.remoteHash.empty();
}

bool QuendrixPathRules::sendsLocalPath(const QuendrixDocumentStore::DocumentRow& row) {
  return (row.syncedHash.empty() && row.remoteHash.empty()) ||
         (row.pendingMask & QuendrixDocumentStore::Pending::rename) != 0;
}

void QuendrixPathRules::notePathChange(QuendrixDocumentStore::DocumentRow& row, const std::string& oldPath) {
  using P = QuendrixDocumentStore::Pending;
  if (row.relativePath == oldPath) return;
  if (!row.cloudPath) {
    if (!hasSyncedContent(row)) {
      if (row.enrolled) row.pendingMask |= P::metadata | P::rename;
      return;
    }
    row.cloudPath = oldPath;
  }
  if (!row.enrolled) return;
  if (row.relativePath == *row.cloudPath) row.pendingMask &= ~P::rename;
  else row.pendingMask |= P::metadata | P::rename;
}

std::string QuendrixPathRules::stem(const std::filesystem::path& file) { return file.filename().stem().string(); }

std::optional<std::string> QuendrixBookmark::make(const std::filesystem::path& file) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  nlohmann::json j = {{"v", 1},
                      {"path", file.string()},
                      {"dev", static_cast<unsigned long long>(st.st_dev)},
                      {"ino", static_cast<unsigned long long>(st.st_ino)},
                      {"size", static_cast<long long>(st.st_size)},
                      {"mtime", static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9}};
  return j.dump();
}

std::optional<QuendrixBookmark::Resolved> QuendrixBookmark::resolve(const std::string& bookmark) {
  int error = 0;
  return resolve(bookmark, &error);
}

std::optional<QuendrixBookmark::Resolved> QuendrixBookmark::resolve(const std::string& bookmark, int* error) {
  *error = EINVAL;
  std::string path;
  unsigned long long dev = 0, ino = 0;
  try {
    const auto j = nlohmann::json::parse(bookmark);
    if (!j.is_object() || j.value("v", 0) != 1) return std::nullopt;
    path = j.at("path").get<std::string>();
    dev = j.at("dev").get<unsigned long long>();
    ino = j.at("ino").get<unsigned long long>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::filesystem::path file(path);
  struct stat st{};
  if (::stat(file.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) return Resolved{file, false};
  const auto folder = file.parent_path();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    *error = errno;
    return std::nullopt;
  }
  *error = ENOENT;
  std::optional<Resolved> found;
  while (auto* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat es{};
    const auto candidate = folder / name;
    if (::lstat(candidate.c_str(), &es) == 0 && S_ISREG(es.st_mode) && es.st_dev == dev && es.st_ino == ino) {
      found = Resolved{candidate, true};
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace vsync
