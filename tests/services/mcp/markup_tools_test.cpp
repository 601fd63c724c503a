// The note and markup edit tools: a sound from an audio file, the drawing
// markups and their restyle, text markups recoloured, page objects moved in
// the paint order and painted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string>

#include "services/compare/raster.h"
#include "services/mcp/tool_fixture.h"

namespace mcp {
namespace {

using nlohmann::json;

// Two pages, each a box (page-local x 100…300, y 392…692) under a smaller
// one (x 150…250, y 542…642), both in the same graphics state.
class MarkupTools : public mcptest::ToolFixture {
 protected:
  // Both pages get the same content. PDF counts y up from the bottom and page-local y counts down
  // from the top, so on a page 792 points high the large box spans 792 - 400 = 392 to 792 - 100 =
  // 692. The coordinates in the tests below depend on these numbers.
  std::string fixtureBytes() override {
    return mcptest::pagesPdf(2, "100 100 200 300 re f 150 150 100 100 re f");
  }
  void SetUp() override {
    ToolFixture::SetUp();
    open();
  }
  // A square drawn this session, by its object number.
  std::int64_t square() {
    // The new square is read back as the last entry of the page's markup list, so this helper
    // relies on a newly drawn markup being listed last.
    ok("draw_shape", {{"page", 0}, {"kind", "square"}, {"x0", 20}, {"y0", 20}, {"x1", 80}, {"y1", 60}});
    return json::parse(server.model()->markupsJSONForPageIndex(0)).back()["objNum"].get<std::int64_t>();
  }
};

TEST_F(MarkupTools, RestyleSendsWhatItReports) {
  const std::int64_t n = square();
  const std::string head = "Restyled markup #" + std::to_string(n) + " on page 0: ";
  // The cases run in order on one square, so styles accumulate. An empty array is a value of its
  // own ("no fill", "solid"), different from leaving the key out, and json::array() is spelled out
  // because bare braces would not give an array. Numbers out of range are clamped, and the reply
  // reports the clamped value: opacity 2 becomes 1.0, width -1 becomes 0.0, and stroke 2, 0.5, -1
  // becomes 1.0, 0.5, 0.0.
  const std::pair<json, std::string> cases[] = {
      {{{"fill", json::array()}}, "no fill"},
      {{{"fill", {0, 1, 0}}}, "fill [0.0, 1.0, 0.0]"},
      {{{"dash", json::array()}}, "solid"},
      {{{"dash", {3}}}, "dash [3.0]"},
      {{{"opacity", 2}, {"width", -1}}, "width 0.0 pt, opacity 1.0"},
      {{{"stroke", {2, 0.5, -1}}, {"width", 2.5}}, "stroke [1.0, 0.5, 0.0], width 2.5 pt"},
  };
  for (const auto& [style, changes] : cases) {
    json args = style;
    args["page"] = 0;
    args["annotation"] = n;
    EXPECT_EQ(ok("restyle_markup", args), head + changes + " — one labelled step.") << style;
    EXPECT_EQ(server.model()->undoLabel(), "Restyle Markup");
  }
  // Reads back what the whole sequence left behind. Width 2.5 comes from the last case, opacity
  // 1.0 from the one before it and the dash from the fourth, so a restyle keeps the properties it
  // doesn't name.
  const json last = json::parse(ok("list_markups", {{"page", 0}})).back();
  EXPECT_EQ(last["width"], 2.5);
  EXPECT_EQ(last["dash"], json::parse("[3.0]"));
  EXPECT_EQ(last["opacity"], 1.0);
}

TEST_F(MarkupTools, RestyleRefusals) {
  const std::int64_t n = square();
  // The square is on page 0 only. The object number is accepted as `annotation` or as `objNum`:
  // the cases that use `objNum` get past the check for a missing number and fail on something
  // else.
  const std::pair<json, std::string> cases[] = {
      {{{"page", 0}}, "restyle_markup requires `page` and the markup's `annotation` object number (see list_markups)."},
      {{{"page", 5}, {"objNum", n}, {"width", 1}}, "page 5 is out of range (document has 2 page(s))."},
      {{{"page", 0}, {"objNum", n}},
       "restyle_markup needs at least one of `stroke`, `fill`, `width`, `opacity`, `dash` — nothing to change "
       "otherwise."},
      // A style of the wrong shape is refused by name, not left out.
      {{{"page", 0}, {"annotation", n}, {"fill", "red"}}, "`fill` must be an array of numbers, not \"red\"."},
      {{{"page", 0}, {"annotation", n}, {"dash", {"a", 3}}}, "`dash[0]` must be a number, not \"a\"."},
      {{{"page", 0}, {"annotation", n}, {"stroke", {1, 0}}}, "`stroke` must hold at least 3 item(s), not 2."},
      {{{"page", 1}, {"annotation", n}, {"stroke", {1, 0, 0}}, {"width", 1}},
       "#" + std::to_string(n) + " is not a drawing markup on page 1; a text markup takes only `stroke` (its colour). "
                                 "See list_markups / list_annotations."},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(refusal("restyle_markup", args), message) << args;
  // With `stroke` alone the request would also suit a text markup, so it isn't stopped by the
  // message for drawing markups above but by a later refusal. Only the fixed start and end of that
  // message are compared, not the reason between them.
  const std::string refused = refusal("restyle_markup", {{"page", 1}, {"annotation", n}, {"stroke", {1, 0, 0}}});
  EXPECT_TRUE(refused.starts_with("The restyle was refused: ")) << refused;
  EXPECT_TRUE(refused.ends_with(". The document is unchanged (markups read from disk keep their original appearance)."));
  // The label on top of the undo stack is still not a restyle, so none of the refused calls
  // recorded one.
  EXPECT_NE(server.model()->undoLabel(), "Restyle Markup");
}

TEST_F(MarkupTools, ArrangeMovesThePickedObject) {
  // The point 120, 400 lies in the large box alone, since the small one starts at x 150. The point
  // 5, 5 lies outside both boxes.
  const std::pair<json, std::string> cases[] = {
      {{{"to", "front"}, {"page", 0}, {"x", 120}},
       "arrange requires the object as `page` + page-local `x`,`y` of a point on it (or `object`: {page,x,y})."},
      {{{"to", "top"}, {"page", 0}, {"x", 120}, {"y", 400}}, "`to` must be one of front, back, forward, backward, not \"top\"."},
      {{{"page", 0}, {"x", 120}, {"y", 400}}, "arrange `to` is front | back | forward | backward."},
      {{{"to", "front"}, {"page", 0}, {"x", 5}, {"y", 5}},
       "There is no page object under [5.0, 5.0] on page 0 for the Object tool to pick."},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(refusal("arrange", args), message) << args;
  // "Front" with a capital is accepted here, while "top" was refused above. The object id in the
  // reply isn't fixed, so the text is compared on either side of it.
  const std::string moved = ok("arrange", {{"to", "Front"}, {"page", 0}, {"x", 120}, {"y", 400}});
  EXPECT_TRUE(moved.starts_with("Bring to Front: the Path under [120.0, 400.0] on page 0 moved (oid ")) << moved;
  EXPECT_TRUE(moved.ends_with(") — one labelled step.")) << moved;
  // The spelling with `object`; the small box is on top, so it cannot go further.
  const std::string top = refusal("arrange", {{"object", {{"page", 1}, {"x", 200}, {"y", 600}}}, {"to", "front"}});
  EXPECT_TRUE(top.starts_with("Arrange (front) was refused for the Path under [200.0, 600.0]: ")) << top;
  // The point 200, 600 is inside both boxes and picks the upper one, the small box. Sending it to
  // the back leaves the large box on top, which the reopened file must show.
  EXPECT_TRUE(ok("arrange", {{"object", {{"page", 1}, {"x", 200}, {"y", 600}}}, {"to", "back"}})
                  .starts_with("Send to Back: the Path under [200.0, 600.0] on page 1 moved"));
  const auto saved = saveAndReopen();
  ASSERT_TRUE(saved);
  // The lookup takes world coordinates, so the page's origin is added to the page-local point.
  const auto origin = pageOrigin(*saved, 1);
  // The large box is on top of page 1 now.
  const auto hit = saved->objectAtWorldX(origin->first + 200, origin->second + 600);
  ASSERT_TRUE(hit);
  // The width tells the boxes apart: the large one is 200 wide, the small one 100.
  EXPECT_NEAR(hit->art.width, 200, 1e-6);
}

TEST_F(MarkupTools, PaintRequests) {
  EXPECT_EQ(refusal("paint_object", {{"page", 0}, {"x", 120}}),
            "paint_object requires `page` and page-local `x`,`y` of a point on the object.");
  EXPECT_EQ(refusal("paint_object", {{"page", 0}, {"x", 5}, {"y", 5}, {"rgb", {1, 0, 0}}}),
            "There is no page object under [5.0, 5.0] on page 0.");
  EXPECT_EQ(refusal("paint_object", {{"page", 0}, {"x", 120}, {"y", 400}, {"cmyk", {0, 0, 0, 0, 1}}}),
            "`cmyk` must hold 4 item(s), not 5.");
  EXPECT_EQ(refusal("paint_object", {{"page", 0}, {"x", 120}, {"y", 400}}),
            "paint_object needs `rgb`, `cmyk`, `gray` and/or `alpha`.");
  const std::string painted = ok("paint_object", {{"page", 0}, {"x", 120}, {"y", 400}, {"gray", 0.5}});
  // The label is taken from the model instead of being spelled out, then expected in both the
  // paint reply and the undo reply, so the three must agree.
  const std::string label = server.model()->undoLabel();
  EXPECT_EQ(painted, "Painted the Path's fill under [120.0, 400.0] on page 0 — one \"" + label + "\" step.");
  // No object was held before the call, and the one picked for painting must not stay held after
  // it.
  EXPECT_TRUE(server.model()->objectToolOid.empty());
  // A single undo must lead back to the original state, which shows that the paint was one step.
  // The redo then puts the grey back, so that the save below contains it.
  EXPECT_EQ(ok("undo"), "Undid \"" + label + "\".");
  EXPECT_TRUE(server.model()->atOriginalState());
  ok("redo");
  // The saved file draws the large box in 50% grey (72 dpi: a pixel a point).
  const auto saved = saveAndReopen();
  ASSERT_TRUE(saved);
  const Raster drawn = decode_raster(saved->pageExportPNG(0, 72).value_or(""));
  ASSERT_TRUE(drawn.valid());
  // Page-local y counts from the top, as the raster's rows do, so row 400, column 120 needs no
  // flip. Each pixel takes four bytes, and the index points at its first channel.
  const std::size_t at = (std::size_t(400) * std::size_t(drawn.width) + 120) * 4;
  // Half of 255 is 127.5, and the tolerance covers rounding. Without the paint the box would be
  // black, the default fill colour in PDF, and the value near 0.
  EXPECT_NEAR(drawn.pixels[at], 128, 3);
  // The counterpart of the empty case above: an object already held before a paint is still the
  // held one afterwards.
  server.model()->setObjectToolOid("held");
  ok("paint_object", {{"page", 0}, {"x", 120}, {"y", 400}, {"alpha", 0.5}});
  EXPECT_EQ(server.model()->objectToolOid, "held");
}

class SoundTools : public MarkupTools {
 protected:
  // The base SetUp comes first because the sound file is written into the fixture's folder. Its
  // text is no audio, so the file can be read but the real decoder refuses it.
  void SetUp() override {
    MarkupTools::SetUp();
    audio = (dir / "tone.wav").string();
    write(audio, "RIFF-not-really");
  }
  std::string audio;
};

TEST_F(SoundTools, FileToSoundAnnotation) {
  EXPECT_EQ(refusal("add_sound_annotation", {{"audio_path", audio}}), "add_sound_annotation requires a 0-based `page`.");
  EXPECT_EQ(refusal("add_sound_annotation", {{"page", 0}}),
            "add_sound_annotation requires `audio_path` (an audio file).");
  EXPECT_EQ(refusal("add_sound_annotation", {{"page", 0}, {"audio_path", audio}}),
            "tone.wav could not be decoded as audio (AVFoundation refused it, or it is empty). Nothing was attached.");
  std::string decoded;
  // From here on a stub stands in for the decoder, so the replies depend on known samples and not
  // on the file. It also records the path it was given.
  server.decodeAudio = [&decoded](const std::string& path) {
    decoded = path;
    // 88200 bytes at 44100 samples a second, one channel and two bytes a sample make 88200 /
    // (44100 * 2) = 1.0 second, the length the reply must state.
    return std::optional<DecodedAudio>(DecodedAudio{std::string(88200, '\x01'), 44100, 1, 16, true});
  };
  // Without a `rect` the annotation is placed at 72, 72.
  const std::string reply = ok("add_sound_annotation", {{"page", 1}, {"audio_path", audio}});
  EXPECT_EQ(decoded, audio);
  EXPECT_TRUE(reply.ends_with(" on page 1 at [72, 72]: 1.0 s, 44100 Hz, 1 channel(s), 16-bit PCM (88200 bytes) — one "
                              "\"Record Sound\" step."))
      << reply;
  // A negative width is turned round: x 300 with width -100 gives a left edge of 200, hence the
  // position 200, 40.
  EXPECT_TRUE(ok("add_sound_annotation", {{"page", 0}, {"audio_path", audio}, {"rect", {{"x", 300}, {"y", 40},
                                                                                       {"w", -100}, {"h", 20}}}})
                  .find(" at [200, 40]: ") != std::string::npos);
  const auto saved = saveAndReopen();
  ASSERT_TRUE(saved);
  int sounds = 0;
  // Adds one for each annotation whose subtype is a sound. The two calls went to different pages,
  // so the count covers the whole document.
  for (const json& a : json::parse(saved->annotationsJSON())) sounds += a["subtype"] == "/Sound";
  EXPECT_EQ(sounds, 2);
}

// Only a regular file reaches the decoder.
TEST_F(SoundTools, OnlyRegularFilesAreDecoded) {
  int calls = 0;
  // The stub counts its calls and returns nothing. A path that got this far would fail with the
  // message about decoding, not the one about reading.
  server.decodeAudio = [&calls](const std::string&) {
    ++calls;
    return std::optional<DecodedAudio>();
  };
  // Opening a FIFO for reading normally blocks until a writer appears, so it must be turned away
  // before anything tries to read it. The loop also covers a folder and a path that doesn't exist.
  const std::string fifo = (dir / "fifo.wav").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {dir.string(), fifo, (dir / "none.wav").string()})
    EXPECT_EQ(refusal("add_sound_annotation", {{"page", 0}, {"audio_path", path}}),
              "Cannot read " + path + ". In a sandboxed build only /tmp and /private/tmp are reachable headless.");
  EXPECT_EQ(calls, 0);
}

// A red box under a blue one, each in its own colour (set before it, once
// inside q ... Q): bringing the red one to the front carries its colour, so
// the overlap turns red, and nothing else changes.
class ColouredBoxes : public mcptest::ToolFixture {
 protected:
  std::string fixtureBytes() override { return mcptest::pagesPdf(2, kinds[page_kind]); }
  // In the first content the colour is plain running state: the red path moved behind the blue one
  // without its own `rg` would be painted blue. In the second, `Q` drops the colour, so a path
  // moved out of its group would lose the red fill, the black stroke and the line width of 3.
  static constexpr const char* kinds[] = {
      "1 0 0 rg 100 100 200 300 re f 0 0 1 rg 150 150 100 100 re f",
      "q 1 0 0 rg 0 0 0 RG 3 w 100 100 200 300 re B Q q 0 0 1 rg 150 150 100 100 re f Q",
  };
  int page_kind = 0;
  // The colour at a page-local point of page 0, at 72 dpi.
  std::array<int, 3> colourAt(VXMPdfModel& m, int x, int y) {
    const Raster r = decode_raster(m.pageExportPNG(0, 72).value_or(""));
    // No channel can be -1, so a page that fails to render matches none of the expected colours,
    // and the pixel index is never used on an invalid raster.
    if (!r.valid()) return {-1, -1, -1};
    const std::size_t at = (std::size_t(y) * std::size_t(r.width) + std::size_t(x)) * 4;
    return {r.pixels[at], r.pixels[at + 1], r.pixels[at + 2]};
  }
  void bringsTheRedBoxToTheFront() {
    // The document is opened here and not in SetUp, so that a test can first replace the file on
    // disk.
    open();
    const std::array<int, 3> red{255, 0, 0}, blue{0, 0, 255};
    EXPECT_EQ(colourAt(*server.model(), 200, 592), blue);  // the overlap
    EXPECT_EQ(colourAt(*server.model(), 120, 420), red);   // the red box alone
    const std::string moved = ok("arrange", {{"to", "front"}, {"page", 0}, {"x", 120}, {"y", 420}});
    EXPECT_TRUE(moved.starts_with("Bring to Front: the Path under [120.0, 420.0] on page 0 moved")) << moved;
    EXPECT_EQ(colourAt(*server.model(), 200, 592), red);
    EXPECT_EQ(colourAt(*server.model(), 120, 420), red);
    // A point outside both boxes stays white, so the move painted nothing elsewhere on the page.
    EXPECT_EQ(colourAt(*server.model(), 50, 50), (std::array<int, 3>{255, 255, 255}));
    const auto saved = saveAndReopen();
    ASSERT_TRUE(saved);
    EXPECT_EQ(colourAt(*saved, 200, 592), red);
    EXPECT_EQ(colourAt(*saved, 120, 420), red);
    // One undo must bring back the drawn result as well, with blue over the overlap again.
    ok("undo");
    EXPECT_EQ(colourAt(*server.model(), 200, 592), blue);
  }
};

TEST_F(ColouredBoxes, BringToFrontCarriesTheColour) { bringsTheRedBoxToTheFront(); }

TEST_F(ColouredBoxes, BringToFrontCarriesTheStateOfAGroup) {
  // The fixture file was already made with kind 0 during SetUp. The kind is changed first, since
  // fixtureBytes() reads it, and the file is then written anew before the shared steps open it.
  page_kind = 1;
  std::filesystem::remove(path());
  write(path(), fixtureBytes());
  bringsTheRedBoxToTheFront();
}

}  // namespace
}  // namespace mcp
