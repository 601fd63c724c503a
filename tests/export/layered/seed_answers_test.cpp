// The layered-image reader over its fuzz seeds (psd_reader, tiff_layer_block)
// and the files its writers make: every answer (the layers, their names,
// places, visibility, opacity and pixels, the composite picture) as a digest,
// compared with the digests the reader gave before its cursor was replaced
// (fixtures/export/layered_seed_answers.txt; VXM_UPDATE_GOLDENS=1 rewrites it).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export/layered/psd.h"
#include "export/layered/tiff_layers.h"

namespace {

namespace fs = std::filesystem;

// Each byte is XORed in and the state then multiplied, wrapping modulo 2^64, so the order of the
// bytes counts. The stored digests depend on both constants; changing either invalidates the
// fixture.
struct SeedAnswersDigest {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      h ^= static_cast<const uint8_t*>(p)[i];
      h *= 1099511628211ull;
    }
  }
  void text(const std::string& s) {
    const uint64_t n = s.size();
    // The length goes in first, so "ab" then "c" cannot hash like "a" then "bc".
    bytes(&n, sizeof n);
    bytes(s.data(), s.size());
  }
  template <class T>
  void value(T v) {
    // The object's raw bytes are hashed, so the digest depends on the type's width and byte order
    // as well as its value. Changing a field from int to int64_t alters every digest it enters.
    bytes(&v, sizeof v);
  }
};

void seedAnswersPicture(SeedAnswersDigest& d, const std::shared_ptr<const VXMLayerPicture>& picture) {
  // The flag keeps a missing picture distinct from an empty one.
  d.value<int>(picture ? 1 : 0);
  if (!picture) return;
  d.value(picture->width);
  d.value(picture->height);
  d.bytes(picture->rgba.data(), picture->rgba.size());
}

void seedAnswersImage(SeedAnswersDigest& d, const std::optional<VXMLayeredImage>& image) {
  d.value<int>(image ? 1 : 0);
  if (!image) return;
  d.value(image->width);
  d.value(image->height);
  d.value(image->layers.size());
  for (const VXMImportedLayer& l : image->layers) {
    d.text(l.name);
    d.value(l.x);
    d.value(l.y);
    d.value(l.width);
    d.value(l.height);
    d.value<int>(l.visible);
    // Opacity enters bit for bit, with no tolerance for rounding.
    d.value(l.opacity);
    seedAnswersPicture(d, l.image);
  }
}

std::vector<uint8_t> seedAnswersRead(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Every file's digest, by its seed folder and name.
std::map<std::string, std::string> seedAnswersNow() {
  // The map sorts by key, so the fixture's order does not depend on the order in which the
  // directory is listed.
  std::map<std::string, std::string> out;
  const fs::path seeds = fs::path(VXM_FIXTURES_DIR).parent_path().parent_path() / "fuzz" / "seeds";
  for (const char* folder : {"psd_reader", "tiff_layer_block"}) {
    for (const fs::directory_entry& e : fs::directory_iterator(seeds / folder)) {
      const std::vector<uint8_t> data = seedAnswersRead(e.path());
      // One digest covers four answers in a fixed sequence, and each seed passes through all four
      // whatever its folder. Reordering the calls changes every digest.
      SeedAnswersDigest d;
      for (const char* type : {"psd", "tif"}) seedAnswersImage(d, VXMLayeredImageParser::parseLayeredImage(data, type));
      seedAnswersImage(d, VXMLayeredImageParser::readTIFFLayerData(data));
      seedAnswersPicture(d, psdCompositePicture(data));
      // Sixteen hex digits and the terminating zero.
      char hex[17];
      std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(d.h));
      out[std::string(folder) + "/" + e.path().filename().string()] = hex;
    }
  }
  return out;
}

TEST(LayeredSeedAnswers, TheReaderGivesItsEarlierAnswers) {
  const fs::path fixture = fs::path(VXM_FIXTURES_DIR) / "export" / "layered_seed_answers.txt";
  const std::map<std::string, std::string> now = seedAnswersNow();
  // This comes before the rewrite, so a nearly empty seed folder cannot replace the fixture.
  ASSERT_GE(now.size(), 30u) << "the seed folders were found";
  // Being set is enough, whatever the value. The skip then returns before any comparison.
  if (std::getenv("VXM_UPDATE_GOLDENS")) {
    fs::create_directories(fixture.parent_path());
    std::ofstream out(fixture);
    for (const auto& [name, digest] : now) out << name << ' ' << digest << '\n';
    GTEST_SKIP() << "rewrote " << fixture;
  }
  std::map<std::string, std::string> before;
  std::ifstream in(fixture);
  ASSERT_TRUE(in) << fixture;
  std::string name, digest;
  while (in >> name >> digest) before[name] = digest;
  // The loop runs over the fixture, so a removed seed fails, while a new one is not compared until
  // the fixture is rewritten.
  for (const auto& [file, answer] : before) {
    SCOPED_TRACE(file);
    auto it = now.find(file);
    ASSERT_NE(it, now.end()) << "the seed is gone";
    EXPECT_EQ(it->second, answer);
  }
}

}  // namespace
