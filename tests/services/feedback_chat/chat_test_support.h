// What the chat's tests share: a Qt application (offscreen), files in a
// folder of the test's own, the ffmpeg and ffprobe programs run without a
// shell, and a wait on the main queue.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/run_program.h"
#include "tests/app/feedback/feedback_test_support.h"

inline QApplication& chatTestApp() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "services_feedback_chat_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

inline bool chatHasProgram(const char* name) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (::access((std::string(dir) + name).c_str(), X_OK) == 0) return true;
  return false;
}

// Runs argv (no shell, two minutes at most); answers its standard output,
// and the exit status in status.
inline std::string chatRun(const std::vector<std::string>& argv, int* status = nullptr) {
  platform::RunOptions options;
  options.argv = argv;
  options.time_limit = std::chrono::milliseconds(120'000);
  options.max_output = 8u << 20;
  const platform::RunResult result = platform::run_program(options);
  if (status) *status = result.ok() ? 0 : (result.exit_code == 0 ? -1 : result.exit_code);
  return result.out;
}

inline std::string chatReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void chatWriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// A test video made by ffmpeg: seconds long, w x h at 30 frames a second,
// with a tone when sound, turned by rotate degrees (display matrix). Empty
// path when ffmpeg failed.
inline std::filesystem::path chatMakeVideo(const std::filesystem::path& file, double seconds, int w, int h, bool sound,
                                           int rotate = 0) {
  const std::string d = std::to_string(seconds);
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                                   "testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) + ":rate=30:duration=" + d};
  if (sound) {
    argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + d});
  }
  argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  if (sound) argv.insert(argv.end(), {"-c:a", "aac", "-ac", "2"});
  const std::filesystem::path made = rotate ? std::filesystem::path(file.string() + ".plain.mov") : file;
  argv.push_back(made.string());
  int status = -1;
  chatRun(argv, &status);
  if (status != 0) return {};
  if (!rotate) return file;
  // The turn is set on a copy of the streams (the encoder's road ignores it).
  chatRun({"ffmpeg", "-nostdin", "-y", "-v", "error", "-i", made.string(), "-c", "copy", "-metadata:s:v:0",
           "rotate=" + std::to_string(rotate), file.string()},
          &status);
  std::filesystem::remove(made);
  return status == 0 ? file : std::filesystem::path();
}
