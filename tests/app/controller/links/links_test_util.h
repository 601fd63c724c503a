// What the Links tests share: image bytes made in code, a folder outside
// every temporary location (the linked files of an ordinary folder), an
// engine that records the image operations it is sent, and panels that
// answer from the test.
#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/controller/links/link_stores.h"
#include "app/controller/links/links_model.h"
#include "engines/core/engine_defaults.h"
#include "export/engine/skia_export.h"
#include "tests/app/controller/controller_test_util.h"

namespace linkstest {

namespace fs = std::filesystem;

// A w × h picture in the format ("PNG", "JPEG", "TIFF", "GIF"), opaque or with alpha.
inline std::string imageBytes(int w, int h, const char* format = "PNG", bool alpha = false,
                              QColor colour = QColor(200, 40, 40)) {
  QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  image.fill(alpha ? QColor(0, 0, 0, 0) : QColor(Qt::white));
  QPainter p(&image);
  p.fillRect(0, 0, w / 2 + 1, h / 2 + 1, colour);
  p.end();
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return out.toStdString();
}

// A w × h TIFF (the export's own writer; Qt may have no TIFF plugin).
inline std::string tiffBytes(int w, int h) {
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
                          std::to_string(h) + "\"><rect width=\"" + std::to_string(w) + "\" height=\"" +
                          std::to_string(h) + "\" fill=\"#3366cc\"/></svg>";
  VXMSkiaExport::Bytes bytes = VXMSkiaExport::tiffDataForSVG(svg, 72);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The pixel size of a data URI's image (0 × 0 when it is none).
inline QSize uriImageSize(const std::string& uri) {
  const size_t comma = uri.find(',');
  if (comma == std::string::npos) return {};
  QImage image;
  image.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(uri.substr(comma + 1))));
  return image.size();
}

inline void spit(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fresh folder outside every temporary location (the linked files of an
// ordinary folder): beside the test program, or in the home folder when the
// build folder itself lies in one (a clone under /tmp).
struct PlainDir {
  fs::path path;
  PlainDir() {
    fs::path base = fs::current_path();
    if (isTemporaryLocation(base.string() + "/")) {
      const char* home = std::getenv("HOME");
      if (home && *home && !isTemporaryLocation(std::string(home) + "/")) base = home;
    }
    std::string tmpl = (base / "links-test-XXXXXX").string();
    path = mkdtemp(tmpl.data());
    EXPECT_FALSE(isTemporaryLocation(path.string()))
        << path << ": the build folder and the home folder both lie in a temporary location";
  }
  ~PlainDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

struct UpdateCall {
  std::string id, href, link, name;
  std::optional<std::string> orig;
  std::optional<bool> preview;
};

// Records the image operations; a list request answers `entries` to the model.
class RecordingImageEngine : public VXMEngineDefaults {
 public:
  VXMLinksVM* model = nullptr;
  nlohmann::json entries = nlohmann::json::array();
  int lists = 0;
  std::vector<UpdateCall> updates;
  std::vector<std::string> embeds, selects;
  std::vector<std::vector<std::string>> extracts;
  // While set, update requests wait for release().
  bool hold = false;
  std::deque<std::function<void()>> held;

  void js_list_images_a(VXMDone done) override {
    ++lists;
    if (model) model->applyList(entries);
    vxm_complete(done);
  }
  void js_select_image_a(const std::string& id, VXMDone done) override {
    selects.push_back(id);
    vxm_complete(done);
  }
  void js_embed_image_a(const std::string& id, VXMDone done) override {
    embeds.push_back(id);
    vxm_complete(done);
  }
  void js_update_image_a(const std::string& id, const std::string& href, const std::string& link,
                         const std::string& name, bool, bool, const VXMOptString& orig, std::optional<bool> preview,
                         VXMDone done) override {
    updates.push_back({id, href, link, name, orig, preview});
    if (hold) return held.push_back([done] { vxm_complete(done); });
    vxm_complete(done);
  }
  void js_extract_image_a(const std::string& id, const std::string& href, const std::string& link,
                          const std::string& name, VXMDone done) override {
    extracts.push_back({id, href, link, name});
    vxm_complete(done);
  }
};

// Panels answered from the test; alerts recorded as "title: message".
struct FakePanels {
  std::optional<std::string> image, save, folder;
  std::vector<std::string> alerts, messages;
  VXMLinkPanels saved = vxmLinkPanels();
  FakePanels() {
    VXMLinkPanels& p = vxmLinkPanels();
    p.chooseImage = [this](void*, const std::string& m) {
      messages.push_back(m);
      return image;
    };
    p.chooseSaveFile = [this](void*, const std::string& m, const std::string& name, const std::string&) {
      messages.push_back(m + " | " + name);
      return save;
    };
    p.chooseFolder = [this](void*, const std::string& m, const std::string&) {
      messages.push_back(m);
      return folder;
    };
    p.alert = [this](void*, const std::string& t, const std::string& m) { alerts.push_back(t + ": " + m); };
  }
  ~FakePanels() { vxmLinkPanels() = saved; }
};

inline nlohmann::json entry(const std::string& id, const std::string& name, bool linked, const std::string& link,
                            const std::string& href, int w = 10, int h = 10) {
  return {{"id", id}, {"name", name}, {"linked", linked}, {"link", link}, {"href", href}, {"w", w}, {"h", h}};
}

}  // namespace linkstest
