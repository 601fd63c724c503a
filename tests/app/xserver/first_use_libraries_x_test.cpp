// The real vxm in an X server (run by x_harness.sh under xvfb-run; skipped
// elsewhere) leaves the heavy libraries of a few commands to their first use:
// once its welcome window and then a drawing's window have shown, and the
// work deferred after the first frame has had time to run, none of them is
// mapped into the process; a TIFF opened after them opens libtiff then.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/platform_test_util.h"
#include "tests/app/xserver/vxm_process.h"

namespace {

using namespace std::chrono_literals;

// The file names (up to the version) of the libraries opened on first use;
// a library taken out of the launch adds its name here.
constexpr const char* kFirstUseLibraries[] = {
    "libtesseract.so",                                                                           // text recognition
    "libavformat.so",  "libavcodec.so", "libavutil.so", "libswscale.so", "libswresample.so",  // video compression
    "libpoppler.so",   "libpoppler-cpp.so", "libvxm_poppler.so",                               // page pictures
    "libQt6WebEngineCore.so", "libQt6WebEngineWidgets.so", "libQt6WebChannel.so", "libvxm_web.so",  // web views
    "libQt6Multimedia.so", "libvxm_sound.so",                                                    // sound recording
    "libcurl.so", "libpq.so",  // outside requests and pasted links' downloads, the cloud database
    "libmuparser.so",          // arithmetic typed into numeric fields
    "libsecret-1.so",          // the desktop keyring
    "libtiff.so", "libLerc.so", "libjbig.so", "libdeflate.so",  // TIFF images and their codecs
};

// The file names of the libraries mapped into the process.
std::set<std::string> firstUseMapped(pid_t pid) {
  std::set<std::string> names;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.rfind('/');
    if (slash != std::string::npos && line.find(" /") != std::string::npos) names.insert(line.substr(slash + 1));
  }
  return names;
}

// The mapped libraries among the first-use ones, and whether Qt's core is
// mapped at all (the maps were read).
std::string firstUseLoaded(pid_t pid, bool* sawQt) {
  std::string loaded;
  *sawQt = false;
  for (const std::string& name : firstUseMapped(pid)) {
    if (name.rfind("libQt6Core.so", 0) == 0) *sawQt = true;
    for (const char* heavy : kFirstUseLibraries) {
      const std::string prefix = heavy;
      if (name == prefix || name.rfind(prefix + ".", 0) == 0) loaded += name + " ";
    }
  }
  return loaded;
}

TEST(FirstUseLibrariesX, NoneIsLoadedByTheWelcomeWindowOrADrawingAndATiffOpensItsOwn) {
  if (!std::getenv("VXM_X_HARNESS") || !std::getenv("DISPLAY"))
    GTEST_SKIP() << "runs in the X server harness (app_xserver_under_xvfb)";
  test::TempFolder dir;
  vxm_process::Vxm vxm(dir.path());
  ASSERT_TRUE(vxm.windowAppears("Welcome to vxm")) << vxm.output();
  std::this_thread::sleep_for(2s);
  bool sawQt = false;
  EXPECT_EQ(firstUseLoaded(vxm.pid(), &sawQt), "") << "with the welcome window";
  EXPECT_TRUE(sawQt);

  const std::filesystem::path file = dir.path() / "drawing.svg";
  test::spit(file, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
                   "<rect x=\"10\" y=\"10\" width=\"50\" height=\"30\" fill=\"#c00\"/></svg>");
  const platform::RunResult second = vxm.run({VXM_BINARY, file.string()});
  ASSERT_TRUE(second.ok()) << second.err;
  ASSERT_TRUE(vxm.windowAppears("drawing.svg")) << vxm.output();
  // Once its whole boot ran, the settling after it included.
  ASSERT_TRUE(vxm.pastBoot("drawing.svg")) << vxm.output();
  EXPECT_EQ(firstUseLoaded(vxm.pid(), &sawQt), "") << "with a drawing's window";
  EXPECT_TRUE(sawQt);

  // The first TIFF opens the library in the running process: it imports as an untitled PDF named after it.
  const std::filesystem::path tiff = dir.path() / "picture.tiff";
  std::filesystem::copy_file(std::filesystem::path(VXM_FIXTURES_DIR) / "app/rgb8.tiff", tiff);
  const platform::RunResult third = vxm.run({VXM_BINARY, tiff.string()});
  ASSERT_TRUE(third.ok()) << third.err;
  ASSERT_TRUE(vxm.windowAppears("^picture")) << vxm.output();
  ASSERT_TRUE(vxm.pastBoot("picture")) << vxm.output();
  const std::string loaded = firstUseLoaded(vxm.pid(), &sawQt);
  EXPECT_NE(loaded.find("libtiff.so"), std::string::npos) << loaded;
}

}  // namespace
