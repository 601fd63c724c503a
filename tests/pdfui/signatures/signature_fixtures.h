// Small pictures and a private library folder for the signature tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../app/controller/controller_test_util.h"
#include "gfx/codec.h"
#include "pdfui/signatures/signature_inks.h"
#include "pdfui/signatures/signature_store.h"
#include "platform/qt/user_defaults.h"
#include "tests/support/scratch_folder.h"

namespace sigtest {

namespace fs = std::filesystem;

// Premultiplied ARGB words of a w × h picture, every pixel `fill`.
struct Picture {
  int w, h;
  std::vector<uint32_t> px;
  Picture(int width, int height, uint32_t fill = 0) : w(width), h(height), px(size_t(width) * size_t(height), fill) {}
  uint32_t& at(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
  std::string png() const {
    std::vector<uint8_t> out;
    gfx::encodePNG(gfx::PixmapView{px.data(), w, h, size_t(w) * 4}, &out);
    return {out.begin(), out.end()};
  }
};

// Opaque ARGB of 8-bit colour components.
inline uint32_t argb(int a, int r, int g, int b) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// A fresh folder for one test, with defaults of its own; removed after.
struct Folder {
  fs::path root;
  fs::path library;
  std::unique_ptr<platform::UserDefaults> defaults;
  Folder() {
    ctltest::app();
    root = vxmtest::scratchFolder("vxm-signatures-");
    library = root / "Signatures";
    fs::create_directories(library);
    defaults = std::make_unique<platform::UserDefaults>((root / "defaults.ini").string());
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::unique_ptr<VXMSignatureStore> store() const {
    auto s = std::make_unique<VXMSignatureStore>(library, defaults.get());
    s->load();
    return s;
  }
  fs::path write(const std::string& name, const std::string& bytes) const {
    spit(root / name, bytes);
    return root / name;
  }
};

// The decoded RGBA bytes of a picture (none when it does not decode).
inline std::optional<VXMSignatureRGBA> rgba(const std::string& bytes) { return decodeSignatureRGBA(bytes); }

}  // namespace sigtest
