// The shared SVG test corpus: its pictures in four formats decode to the same
// image, and every reference rendering (PNG) decodes. Skips without the corpus.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>

#include "gfx/codec.h"

using namespace gfx;

namespace {
const std::string kCorpus = std::string(VXM_SHARED_DIR) + "/corpora/resvg-tests/";

// Returns false with the outputs untouched if no codec accepts the file. Otherwise the size and a
// zeroed buffer are set before decoding, so they change even when decoding then fails.
bool decodeFile(const std::string& path, std::vector<uint32_t>* px, int* w, int* h) {
  auto codec = Codec::MakeFromData(Data::MakeFromFileName(path));
  if (!codec) return false;
  *w = codec->width();
  *h = codec->height();
  px->assign(static_cast<size_t>(*w) * *h, 0);
  return codec->decode(px->data(), static_cast<size_t>(*w) * 4) == DecodeResult::Success;
}
}  // namespace

TEST(CorpusImages, SamePictureInEveryFormat) {
  std::vector<uint32_t> ref;
  int rw = 0, rh = 0;
  // The PNG is the reference for the other formats; GTEST_SKIP returns from the test, so ref is
  // filled from here on.
  if (!decodeFile(kCorpus + "resources/image.png", &ref, &rw, &rh)) GTEST_SKIP() << "corpus not present";
  ASSERT_EQ(rw, 64);
  for (const char* name : {"image.gif", "image.webp", "image.jpg"}) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(decodeFile(kCorpus + "resources/" + name, &px, &w, &h)) << name;
    ASSERT_EQ(w, rw) << name;
    ASSERT_EQ(h, rh) << name;
    // Mean channel difference over opaque pixels: small for every format (JPEG is lossy, GIF palettised).
    double sum = 0;
    int n = 0;
    for (size_t i = 0; i < px.size(); ++i) {
      // JPEG has no alpha, so only pixels opaque in the reference can be compared fairly.
      if ((ref[i] >> 24) != 255) continue;
      // Shifts 0, 8 and 16 visit the colour channels and leave out alpha. Differences of 4, 0 and
      // 2 add 6 to sum and 3 to n, a mean of 2.
      for (int s = 0; s < 24; s += 8) sum += std::abs(int((px[i] >> s) & 0xFF) - int((ref[i] >> s) & 0xFF));
      n += 3;
    }
    // Guards the division below when no pixel was opaque.
    ASSERT_GT(n, 0);
    EXPECT_LT(sum / n, 6.0) << name;
  }
}

TEST(CorpusImages, EveryReferenceRenderingDecodes) {
  DIR* d = opendir((kCorpus + "tests").c_str());
  if (!d) GTEST_SKIP() << "corpus not present";
  closedir(d);
  // Directories still to be read wait on this stack, so the walk needs no recursion.
  std::vector<std::string> stack = {kCorpus + "tests"};
  int count = 0;
  while (!stack.empty()) {
    std::string dir = stack.back();
    stack.pop_back();
    DIR* dd = opendir(dir.c_str());
    if (!dd) continue;
    while (dirent* e = readdir(dd)) {
      std::string n = e->d_name;
      // Following these two entries would make the walk revisit directories forever.
      if (n == "." || n == "..") continue;
      std::string path = dir + "/" + n;
      if (e->d_type == DT_DIR) {
        stack.push_back(path);
      } else if (n.ends_with(".png")) {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        // EXPECT rather than ASSERT lets the walk go on and name every failing file.
        EXPECT_TRUE(decodeFile(path, &px, &w, &h)) << path;
        ++count;
      }
    }
    closedir(dd);
  }
  // Without a minimum, a walk that found no PNGs would pass.
  EXPECT_GT(count, 500);
}
