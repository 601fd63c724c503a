// The compressor on videos ffmpeg makes: what comes out (read back by
// ffprobe), its progress, the rotation, a source without sound, files that
// are no video, and cancellation at any moment leaving no file behind.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "services/feedback/chat/feedback_temp.h"
#include "services/feedback/chat/video_compression.h"
#include "tests/services/feedback_chat/chat_test_support.h"

namespace {

namespace fs = std::filesystem;

// Compresses real clips and inspects the results. The clips are made once for the whole suite, and
// the tests are skipped when the programs or the main clip are missing. compress() starts a
// compressor and pumps the main queue until its result arrives, either an Output or an error text;
// probe() then reads the output file independently of the compressor. Tests of failure and
// cancellation count the .mp4 files in the shared temporary folder before and after, to show that
// no partial output stays.
struct Compressor : ::testing::Test {
  // Static because the suite-wide set-up fills them before any test object exists.
  static inline fs::path dir;
  static inline fs::path clipWithSound, clipSilent, clipPortrait;

  static void SetUpTestSuite() {
    // Returning early leaves clipWithSound empty, and SetUp takes that as the sign to skip. The
    // same happens when ffmpeg runs but cannot make the first clip.
    if (!chatHasProgram("ffmpeg") || !chatHasProgram("ffprobe")) return;
    char tmpl[] = "/tmp/vxm-video-XXXXXX";
    // mkdtemp writes the final name into its argument, so the template has to be a writable array.
    dir = ::mkdtemp(tmpl);
    clipWithSound = chatMakeVideo(dir / "clip.mov", 10, 1920, 1080, true);
    clipSilent = chatMakeVideo(dir / "silent.mp4", 3, 640, 360, false);
    // The frames are stored as 1920 x 1080 with a quarter turn beside them, so a player shows 1080
    // x 1920.
    clipPortrait = chatMakeVideo(dir / "portrait.mov", 2, 1920, 1080, false, 90);
  }
  static void TearDownTestSuite() {
    // dir is empty when the programs were missing and nothing was made.
    if (!dir.empty()) fs::remove_all(dir);
  }
  void SetUp() override {
    if (clipWithSound.empty()) GTEST_SKIP() << "ffmpeg and ffprobe are needed to make and read the test videos";
  }

  // What one compression reported. An empty result means that none arrived within the waiting
  // time, which is different from an error text.
  struct Run {
    std::vector<double> progress;
    std::optional<VXMVideoCompressor::Result> result;
  };
  // The default limit is 20 x 1024 x 1024 bytes, the same as in the planner's tests.
  static Run compress(const fs::path& source, int64_t limit = 20971520) {
    Run run;
    auto compressor = std::make_shared<VXMVideoCompressor>();
    VXMVideoCompressor::start(
        compressor, source, limit, [&](double p) { run.progress.push_back(p); },
        [&](VXMVideoCompressor::Result r) { run.result = std::move(r); });
    // The callbacks write into the local run and are delivered on the main queue, so this thread
    // has to keep pumping for them to arrive.
    pumpUntil([&] { return run.result.has_value(); }, 240);
    return run;
  }
  static nlohmann::json probe(const fs::path& file) {
    const std::string out = chatRun({"ffprobe", "-v", "error", "-print_format", "json", "-show_streams",
                                     "-show_format", file.string()});
    // Output that is not JSON gives a discarded value instead of an exception; callers can check
    // is_object().
    return nlohmann::json::parse(out, nullptr, false);
  }
  // Counts only .mp4 files, so other attachments in the shared folder do not matter. Callers
  // compare two counts and do not expect zero.
  static std::size_t tempFiles() {
    const auto folder = feedbackTempFolder();
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(*folder)) n += e.path().extension() == ".mp4";
    return n;
  }
};

}  // namespace

TEST_F(Compressor, A1080pClipWithSoundBecomes720pH264WithMonoAAC) {
  const Run run = compress(clipWithSound);
  ASSERT_TRUE(run.result);
  const auto* out = std::get_if<VXMVideoCompressor::Output>(&*run.result);
  // The message is evaluated only when the check fails, and then the result holds the error text,
  // so std::get does not throw.
  ASSERT_NE(out, nullptr) << std::get<std::string>(*run.result);
  EXPECT_EQ(out->plan.width, 1280);
  EXPECT_EQ(out->plan.height, 720);
  // Ten seconds are short enough for the planner's first row, the one with the higher sound rate.
  EXPECT_EQ(out->plan.audioBitsPerSecond, 48000);
  EXPECT_NEAR(out->durationSeconds, 10, 0.1);
  EXPECT_EQ(out->bytes, static_cast<int64_t>(fs::file_size(out->url)));
  EXPECT_EQ(out->url.parent_path(), *feedbackTempFolder());
  EXPECT_EQ(out->url.filename().string().rfind("qro-feedback-", 0), 0u);

  const auto info = probe(out->url);
  ASSERT_TRUE(info.is_object());
  bool video = false, audio = false;
  for (const auto& s : info["streams"]) {
    if (s["codec_type"] == "video") {
      video = true;
      EXPECT_EQ(s["codec_name"], "h264");
      EXPECT_EQ(s["profile"], "High");
      EXPECT_EQ(s["width"], 1280);
      EXPECT_EQ(s["height"], 720);
    } else if (s["codec_type"] == "audio") {
      audio = true;
      EXPECT_EQ(s["codec_name"], "aac");
      EXPECT_EQ(s["channels"], 1);
      EXPECT_EQ(s["sample_rate"], "44100");
    }
  }
  EXPECT_TRUE(video);
  EXPECT_TRUE(audio);
  // The index is in front: "moov" comes before "mdat".
  const std::string head = chatReadFile(out->url).substr(0, 4096);
  // Only the first 4096 bytes are searched. If "mdat" lies beyond them, find gives npos, the
  // largest value, and the comparison below still holds.
  ASSERT_NE(head.find("moov"), std::string::npos);
  EXPECT_LT(head.find("moov"), head.find("mdat"));

  // Progress: the first sample always reports, steps of at least 0.02, 1.0 last.
  ASSERT_GE(run.progress.size(), 3u);
  EXPECT_LT(run.progress.front(), 0.02);
  EXPECT_EQ(run.progress.back(), 1.0);
  // The last step is left out, because the closing 1.0 is reported however close the report before
  // it was. The 1e-9 allows for rounding.
  for (std::size_t i = 1; i + 1 < run.progress.size(); ++i)
    EXPECT_GE(run.progress[i] - run.progress[i - 1], 0.02 - 1e-9);
  // The poster: at most 480 px, the video's shape.
  ASSERT_FALSE(out->thumbnail.isNull());
  // 1280 x 720 scaled to a longest side of 480 gives 480 x 270.
  EXPECT_EQ(out->thumbnail.width(), 480);
  EXPECT_EQ(out->thumbnail.height(), 270);
  // A delivered file belongs to whoever receives the result, so the test removes it.
  fs::remove(out->url);
}

TEST_F(Compressor, PortraitKeepsItsRotationAndASilentSourceGetsNoAudio) {
  const Run portrait = compress(clipPortrait);
  const auto* out = std::get_if<VXMVideoCompressor::Output>(&*portrait.result);
  ASSERT_NE(out, nullptr);
  // The plan is in the orientation the viewer sees, 720 x 1280, while the encoded frames checked
  // below stay 1280 x 720 and carry the rotation beside them.
  EXPECT_EQ(out->plan.width, 720);
  EXPECT_EQ(out->plan.height, 1280);
  const auto info = probe(out->url);
  const auto& s = info["streams"][0];
  EXPECT_EQ(s["width"], 1280);
  EXPECT_EQ(s["height"], 720);
  ASSERT_TRUE(s.contains("side_data_list"));
  // A quarter turn may be given as 90 or -90, so only its size is compared.
  EXPECT_EQ(std::abs(s["side_data_list"][0].value("rotation", 0)), 90);
  // The poster has the turn applied: 1280 becomes 480 and 720 becomes 270, with the height as the
  // longer side.
  EXPECT_EQ(out->thumbnail.width(), 270);
  EXPECT_EQ(out->thumbnail.height(), 480);
  fs::remove(out->url);

  const Run silent = compress(clipSilent);
  const auto* quiet = std::get_if<VXMVideoCompressor::Output>(&*silent.result);
  ASSERT_NE(quiet, nullptr);
  // An audio rate of 0 means that the output gets no sound track at all, as the single stream
  // below confirms. The width stays 640 because small sources are not enlarged.
  EXPECT_EQ(quiet->plan.audioBitsPerSecond, 0);
  EXPECT_EQ(quiet->plan.width, 640);
  const auto streams = probe(quiet->url)["streams"];
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0]["codec_type"], "video");
  fs::remove(quiet->url);
}

TEST_F(Compressor, FilesThatAreNoVideoOrTooLongAreRefusedWithTheirText) {
  const fs::path text = dir / "notes.mov";
  chatWriteFile(text, "not a video at all");
  const fs::path tone = dir / "tone.m4a";
  chatRun({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i", "sine=duration=1", tone.string()});
  const std::size_t before = tempFiles();
  // A limit of 0 is refused like an unreadable file, even for a good clip. In the last row 50,000
  // bytes over 3 s allow about 133 kb/s, which is too little for any row, and such a limit is
  // shown as 0 MB.
  struct {
    fs::path source;
    int64_t limit;
    std::string text;
  } const cases[] = {
      {text, 20971520, "could not be read as a video"},
      {tone, 20971520, "has no video track we can read"},
      {clipSilent, 0, "could not be read as a video"},
      // 3 s in 50,000 bytes: no row reaches its floor.
      {clipSilent, 50000, "This video is too long to send (max 0 MB after compression)"},
  };
  for (const auto& c : cases) {
    const Run run = compress(c.source, c.limit);
    ASSERT_TRUE(run.result) << c.text;
    // Has to stop the test if it fails, since std::get on the other alternative would throw.
    ASSERT_TRUE(std::holds_alternative<std::string>(*run.result)) << c.text;
    EXPECT_EQ(std::get<std::string>(*run.result), c.text);
  }
  EXPECT_EQ(tempFiles(), before);
}

TEST_F(Compressor, LibrariesThatCannotBeOpenedFailTheCompressionWithTheLoadersMessage) {
  const std::size_t before = tempFiles();
  setVideoLibraryForTests("libvxm_no_such_video_library.so");
  const Run run = compress(clipSilent);
  const QImage poster = videoPoster(clipSilent);
  // Restored before the first ASSERT, because a failed ASSERT leaves the test at once and the
  // later tests would then run with the missing library.
  setVideoLibraryForTests("");
  ASSERT_TRUE(run.result);
  ASSERT_TRUE(std::holds_alternative<std::string>(*run.result));
  const std::string& text = std::get<std::string>(*run.result);
  EXPECT_EQ(text.rfind("could not be compressed: the video libraries are not available (", 0), 0u) << text;
  // The loader's message has to name the file, while the rest of its wording depends on the system
  // and is not compared.
  EXPECT_NE(text.find("libvxm_no_such_video_library.so"), std::string::npos) << text;
  EXPECT_TRUE(poster.isNull());
  EXPECT_EQ(tempFiles(), before);
  // Their own files again: the same clip compresses.
  const Run again = compress(clipSilent);
  ASSERT_TRUE(again.result);
  const auto* out = std::get_if<VXMVideoCompressor::Output>(&*again.result);
  ASSERT_TRUE(out) << std::get<std::string>(*again.result);
  fs::remove(out->url);
}

TEST_F(Compressor, ACancelAtAnyMomentDeliversNothingAndLeavesNoFile) {
  const std::size_t before = tempFiles();
  // Before the work starts, after the first progress report, and once the
  // result is waiting on the main queue.
  for (int moment = 0; moment < 3; ++moment) {
    auto compressor = std::make_shared<VXMVideoCompressor>();
    // Atomic, so the count does not depend on which thread reports the progress.
    std::atomic<int> reports{0};
    bool delivered = false;
    VXMVideoCompressor::start(
        compressor, clipSilent, 20971520, [&](double) { ++reports; }, [&](VXMVideoCompressor::Result) { delivered = true; });
    if (moment == 0) compressor->cancel();
    if (moment == 1) {
      pumpUntil([&] { return reports > 0; }, 60);
      compressor->cancel();
    }
    if (moment == 2) {
      // waitIdle waits for the work without running the main queue, so the finished result is
      // posted but not yet delivered. The cancel must then still hold it back and remove the
      // finished file.
      compressor->waitIdle();
      compressor->cancel();
    }
    compressor->waitIdle();
    // Gives a callback that was wrongly left on the main queue the chance to run; without this,
    // delivered would be false in any case.
    pumpFor(0.1);
    EXPECT_FALSE(delivered) << moment;
    EXPECT_EQ(tempFiles(), before) << moment;
  }
}
