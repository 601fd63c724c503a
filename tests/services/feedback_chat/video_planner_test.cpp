// The video planner's choices under the chat's 20 MiB limit, the encoder's
// frame size, and the duration texts.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "services/feedback/chat/video_compression.h"

namespace {

// Checks the pure arithmetic behind video compression, with no files and no encoder. The planner
// walks a ladder of rows from the best picture to the smallest and answers either a plan or an
// error text. The expected figures follow from a budget of nine tenths of this limit, 18874368
// bytes, spread over the length of the video. The other tests cover the step from plan to encoder
// frame and the texts shown for a video.
constexpr int64_t kVideoPlannerLimit = 20971520;
using VideoPlannerSize = std::pair<int64_t, int64_t>;

struct PlanCase {
  const char* what;
  double seconds;
  int64_t w, h;
  bool audio;
  // The numbers stand for width, height, video rate, audio rate and estimated bytes, in this
  // order.
  VXMVideoPlan plan;
};

}  // namespace

// For 60 s the budget gives 18874368 x 8 / 60 = 2516582 bits a second; less 48000 for sound,
// 2468582 are left for the picture. Without sound the rate is capped at 2500000, so the estimate
// is 2500000 x 60 / 8 = 18750000. At 754.97472 s the budget is exactly 200000 a second, the lowest
// rate the last row accepts.
TEST(VideoPlanner, PicksTheFirstRowThatFitsTheBudget) {
  const PlanCase cases[] = {
      {"60 s 1080p with sound", 60, 1920, 1080, true, {1280, 720, 2468582, 48000, 18874365}},
      {"portrait", 60, 1080, 1920, true, {720, 1280, 2468582, 48000, 18874365}},
      {"160 s: the 1280 rung at 24 kb/s", 160, 1920, 1080, true, {1280, 720, 919718, 24000, 18874360}},
      {"165 s: the 960 rung", 165, 1920, 1080, true, {960, 540, 891120, 24000, 18874350}},
      {"700 s: only the last row", 700, 1920, 1080, true, {480, 270, 215707, 0, 18874362}},
      {"754.97472 s just fits", 754.97472, 1920, 1080, false, {480, 270, 200000, 0, 18874368}},
      {"10 x 10", 10, 10, 10, false, {16, 16, 2500000, 0, 3125000}},
      {"1281 x 721", 10, 1281, 721, false, {1280, 720, 2500000, 0, 3125000}},
      {"no audio track", 60, 1920, 1080, false, {1280, 720, 2500000, 0, 18750000}},
  };
  for (const auto& c : cases) {
    const auto planned = VXMVideoPlanner::plan(c.seconds, c.w, c.h, c.audio, kVideoPlannerLimit);
    // Stops the test on an error text, because std::get below would throw on it.
    ASSERT_TRUE(std::holds_alternative<VXMVideoPlan>(planned)) << c.what;
    const auto& plan = std::get<VXMVideoPlan>(planned);
    EXPECT_EQ(plan.width, c.plan.width) << c.what;
    EXPECT_EQ(plan.height, c.plan.height) << c.what;
    EXPECT_EQ(plan.videoBitsPerSecond, c.plan.videoBitsPerSecond) << c.what;
    EXPECT_EQ(plan.audioBitsPerSecond, c.plan.audioBitsPerSecond) << c.what;
    EXPECT_EQ(plan.estimatedBytes, c.plan.estimatedBytes) << c.what;
  }
}

TEST(VideoPlanner, RefusesWhatCannotFitOrBeRead) {
  const std::string tooLong = "This video is too long to send (max 20 MB after compression)";
  // At 754.98 s the budget falls to about 199998 bits a second, just under the last row's 200000,
  // and dropping the sound does not help. Zero, negative or infinite lengths, a zero side and a
  // zero limit count as unreadable instead.
  struct {
    double seconds;
    int64_t w, h, limit;
    bool audio;
    std::string text;
  } const cases[] = {
      {754.98, 1920, 1080, kVideoPlannerLimit, true, tooLong},
      {755, 1920, 1080, kVideoPlannerLimit, false, tooLong},
      {0, 1920, 1080, kVideoPlannerLimit, true, "could not be read as a video"},
      {-3, 1920, 1080, kVideoPlannerLimit, true, "could not be read as a video"},
      {1.0 / 0.0, 1920, 1080, kVideoPlannerLimit, true, "could not be read as a video"},
      {10, 0, 1080, kVideoPlannerLimit, true, "could not be read as a video"},
      {10, 1920, 1080, 0, true, "could not be read as a video"},
  };
  for (const auto& c : cases) {
    const auto planned = VXMVideoPlanner::plan(c.seconds, c.w, c.h, c.audio, c.limit);
    ASSERT_TRUE(std::holds_alternative<std::string>(planned)) << c.seconds;
    EXPECT_EQ(std::get<std::string>(planned), c.text) << c.seconds;
  }
}

TEST(VideoPlanner, EncoderSizeStaysInTheNaturalOrientation) {
  // Natural 1920 x 1080 turned to portrait: planned 720 x 1280, encoded 1280 x 720.
  const VXMVideoPlan portrait{720, 1280, 1, 0, 0};
  // The arguments after the plan are the natural size and then the size as shown. They differ by a
  // quarter turn here, so the planned sides are swapped back for the encoder.
  EXPECT_EQ(VXMVideoPlanner::encoderSize(portrait, 1920, 1080, 1080, 1920), (VideoPlannerSize{1280, 720}));
  // Small sources are raised to 16; an odd side above 16 is lowered by one.
  EXPECT_EQ(VXMVideoPlanner::encoderSize({16, 16, 1, 0, 0}, 10, 10, 10, 10), (VideoPlannerSize{16, 16}));
  EXPECT_EQ(VXMVideoPlanner::encoderSize({1280, 720, 1, 0, 0}, 1281, 721, 1281, 721),
            (VideoPlannerSize{1280, 720}));
  // 17 is odd and becomes 16, which is also the smallest side allowed.
  EXPECT_EQ(VXMVideoPlanner::fitSize(17, 17, 0), (VideoPlannerSize{16, 16}));
}

TEST(VideoPlanner, LadderRowsWithAndWithoutSound) {
  const auto silent = VXMVideoPlanner::ladder(false);
  const auto sound = VXMVideoPlanner::ladder(true);
  ASSERT_EQ(silent.size(), 5u);
  // Two rows more than without sound: the first size comes at 48000 and again at 24000, and the
  // last row is silent even for a source with sound, which gives a long video its last chance to
  // fit.
  ASSERT_EQ(sound.size(), 7u);
  EXPECT_EQ(sound.front().audioBitsPerSecond, 48000);
  EXPECT_EQ(sound[1].audioBitsPerSecond, 24000);
  EXPECT_EQ(sound.back().rung, silent.back().rung);
  EXPECT_EQ(sound.back().audioBitsPerSecond, 0);
}

TEST(VideoTexts, DurationAndCompressedName) {
  const std::pair<double, const char*> cases[] = {{0, "0:00"},      {59.5, "1:00"},         {3599, "59:59"},
                                                  {3600, "1:00:00"}, {-1, "0:00"},          {1.0 / 0.0, "0:00"},
                                                  {0.0 / 0.0, "0:00"}, {3725.4, "1:02:05"}, {9.49, "0:09"}};
  // Seconds are rounded to the nearest whole before they are split, so 59.5 turns into 1:00 and
  // 9.49 stays 0:09. 3725.4 is 3600 + 2 x 60 + 5, hence 1:02:05. Negative, infinite and NaN
  // lengths show as 0:00.
  for (const auto& [seconds, text] : cases) EXPECT_EQ(durationText(seconds), text) << seconds;
  EXPECT_EQ(compressedVideoName("/tmp/clip.mov"), "clip.mp4");
  // A path that ends in a slash has no file name, so a fixed one is used.
  EXPECT_EQ(compressedVideoName("/tmp/"), "recording.mp4");
  EXPECT_TRUE(isVideoFileExtension("m4v"));
  // The comparison is case sensitive, so callers have to pass the extension in lower case.
  EXPECT_FALSE(isVideoFileExtension("MOV"));
}
