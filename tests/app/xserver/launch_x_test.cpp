// The built vxm in a real X server (run by x_harness.sh under xvfb-run; the
// cases skip elsewhere): its window appears, a second launch hands its files
// over and exits 0, and the previous launch's crash is reported once.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/settings/kd_settings.h"
#include "platform/core/run_program.h"
#include "platform/qt/user_defaults.h"
#include "platform/platform_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A launched vxm with folders of its own; stopped at the end of the scope.
class Vxm {
 public:
  explicit Vxm(const fs::path& root, std::vector<std::string> args = {}) : root_(root) {
    for (const char* d : {"home", "config/vxm", "data", "state/vxm", "cache"}) fs::create_directories(root / d);
    // The sample counts as opened, so that nothing else comes up.
    {
      vxm::KDSettings settings;
      settings.sample_document_opened = true;
      platform::UserDefaults((root / "config/vxm/defaults.ini").string())
          .set_string("settings", vxm::encode_settings(settings));
    }
    env_ = {"HOME=" + (root / "home").string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
            "XDG_DATA_HOME=" + (root / "data").string(), "XDG_STATE_HOME=" + (root / "state").string(),
            "XDG_CACHE_HOME=" + (root / "cache").string(), "XDG_RUNTIME_DIR=" + std::string(std::getenv("XDG_RUNTIME_DIR")),
            "DISPLAY=" + std::string(std::getenv("DISPLAY")), "QT_QPA_PLATFORM=xcb", "PATH=/usr/bin:/bin"};
    if (const char* xa = std::getenv("XAUTHORITY")) env_.push_back("XAUTHORITY=" + std::string(xa));
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<std::string> argv = {VXM_BINARY};
      argv.insert(argv.end(), args.begin(), args.end());
      std::vector<char*> a, e;
      for (auto& s : argv) a.push_back(s.data());
      a.push_back(nullptr);
      for (auto& s : env_) e.push_back(s.data());
      e.push_back(nullptr);
      const int out = ::open((root / "vxm.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execve(VXM_BINARY, a.data(), e.data());
      ::_exit(127);
    }
  }
  ~Vxm() { stop(); }
  int stop() {
    if (pid_ <= 0) return status_;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, &status_, 0);
    pid_ = -1;
    return status_;
  }
  // Runs another program with the same environment.
  platform::RunResult run(std::vector<std::string> argv, std::chrono::milliseconds limit = 20s) const {
    platform::RunOptions o;
    o.argv = std::move(argv);
    o.environment = env_;
    o.time_limit = limit;
    return platform::run_program(o);
  }
  bool windowAppears(const std::string& title) const {
    return run({"xdotool", "search", "--sync", "--name", title}).ok();
  }
  std::string latestLog() const { return test::slurp(root_ / "state/vxm/logs/latest.log"); }
  std::string output() const { return test::slurp(root_ / "vxm.out"); }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
  std::vector<std::string> env_;
  pid_t pid_ = -1;
  int status_ = 0;
};

class XServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("VXM_X_HARNESS") || !std::getenv("DISPLAY"))
      GTEST_SKIP() << "runs in the X server harness (app_xserver_under_xvfb)";
  }
};

TEST_F(XServer, TheWindowAppearsAndASecondLaunchHandsOver) {
  test::TempFolder dir;
  Vxm vxm(dir.path());
  ASSERT_TRUE(vxm.windowAppears("Welcome to vxm")) << vxm.output();
  const fs::path file = dir.path() / "drawing.svg";
  test::spit(file, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  const auto start = std::chrono::steady_clock::now();
  const platform::RunResult second = vxm.run({VXM_BINARY, file.string()});
  EXPECT_TRUE(second.ok()) << second.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // The running instance received the file.
  bool received = false;
  for (int i = 0; i < 50 && !received; ++i) {
    received = vxm.output().find("open: " + file.string()) != std::string::npos;
    if (!received) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(received) << vxm.output();
  // The first launch wrote its log; nothing of the sample was opened.
  EXPECT_NE(vxm.latestLog().find("[INFO] launch"), std::string::npos);
  EXPECT_EQ(vxm.output().find("sample document"), std::string::npos) << vxm.output();
}

TEST_F(XServer, ThePreviousLaunchsCrashIsReportedOnce) {
  test::TempFolder dir;
  fs::create_directories(dir.path() / "state/vxm");
  const fs::path pending = dir.path() / "state/vxm/pending_crash.txt";
  test::spit(pending, "NATIVE SIGNAL 11\n\nsignal backtrace:\nframe\n");
  {
    Vxm vxm(dir.path());
    ASSERT_TRUE(vxm.windowAppears("Welcome to vxm")) << vxm.output();
    EXPECT_TRUE(vxm.windowAppears("Errors"));
    EXPECT_FALSE(fs::exists(pending));
    EXPECT_NE(vxm.latestLog().find("[CRASH] PREVIOUS-LAUNCH CRASH\nNATIVE SIGNAL 11"), std::string::npos)
        << vxm.latestLog();
  }
  // The launch after that reports nothing.
  {
    Vxm vxm(dir.path());
    ASSERT_TRUE(vxm.windowAppears("Welcome to vxm"));
    EXPECT_EQ(vxm.latestLog().find("PREVIOUS-LAUNCH CRASH"), std::string::npos);
  }
}

}  // namespace
