/*
 * Resolves a reference to a normalised path, then checks it from cheap to costly: scheme, stat,
 * mode bits, full decode. Each refusal returns early with a reason and leaves openable false, so
 * openable is set only once the last check has passed. Resolving opens nothing; opening goes
 * through a separate replaceable hook that does no checking itself, so give it only a path that
 * came back openable.
 */
#include "app/controller/links_original.h"

#include <QDesktopServices>
#include <QUrl>
#include <filesystem>
#include <sys/stat.h>

#include "gfx/codec.h"
#include "gfx/data.h"

namespace fs = std::filesystem;

namespace {

// Files larger than this are not read to look at them.
constexpr size_t kMaxImageBytes = size_t(512) << 20;

// A readable header is not enough: the pixels are decoded too, at four bytes each, and only
// DecodeResult::Error fails.
bool decodesAsImage(const std::string& path) {
  gfx::DataRef data = gfx::Data::MakeFromFileName(path, kMaxImageBytes);
  if (!data) return false;
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(data);
  if (!codec || codec->width() <= 0 || codec->height() <= 0) return false;
  std::vector<uint32_t> pixels(size_t(codec->width()) * size_t(codec->height()));
  return codec->decode(pixels.data(), size_t(codec->width()) * 4) != gfx::DecodeResult::Error;
}

}  // namespace

std::string vxmFolderOfFile(const std::string& path) { return fs::path(path).parent_path().string(); }

VXMLinkedOriginal vxmResolveLinkedOriginal(const std::string& href, const std::string& documentFolder) {
  VXMLinkedOriginal out;
  out.path = href;
  fs::path target;
  const QUrl url(QString::fromStdString(href));
  if (url.isValid() && url.scheme() == QLatin1String("file")) {
    target = url.toLocalFile().toStdString();
  } else if (url.isValid() && url.scheme().size() > 1) {
    // Only schemes of two or more letters are refused here; the one-letter "c" of "C:/a.png" goes
    // on to the path branches.
    out.reason = "the reference is not a file";
    return out;
  } else if (fs::path(href).is_absolute()) {
    target = href;
  } else if (documentFolder.empty()) {
    out.reason = "a relative reference needs a saved document";
    return out;
  } else {
    target = fs::path(documentFolder) / href;
  }
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(target, ec);
  // A missing file still gets a path, so the stat below can report it. Without links, "/docs" and
  // "../img/a.png" give "/img/a.png".
  out.path = (ec ? target : resolved).lexically_normal().string();
  struct stat st {};
  if (::stat(out.path.c_str(), &st) != 0) {
    out.reason = "the file is missing";
    return out;
  }
  if (!S_ISREG(st.st_mode)) {
    out.reason = "not a regular file";
    return out;
  }
  // One execute bit is enough to refuse: mode 0644 passes, 0744 does not.
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) {
    out.reason = "the file is executable";
    return out;
  }
  if (!decodesAsImage(out.path)) {
    out.reason = "the file is not an image";
    return out;
  }
  out.openable = true;
  return out;
}

std::function<bool(const std::string& path)>& vxmLinkedOriginalOpener() {
  static std::function<bool(const std::string&)> opener = [](const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
  };
  return opener;
}
