// Placed images, SVG import and tracing: the SVG text a placement pastes, the
// sync step and the image list after it, the Links palette's entries and
// commands, and the same members on a real drawing (undo gives the bytes back).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engines/drawing_test_util.h"
#include "outside_readers.h"
#include "scene/core/xml_check.h"

using namespace enginetest;

namespace {

// The text of the paste a placement sent ("" when none was sent).
std::string pastedText(const RecordingModel& model) {
  // The recorder writes a call as its name, a space and a JSON array of arguments. "masterPasteSVG
  // " has 15 characters, so substr(15) is that array and element 0 the SVG text. The first paste
  // found is returned.
  for (const std::string& c : model.calls)
    if (c.rfind("masterPasteSVG ", 0) == 0) return nlohmann::json::parse(c.substr(15))[0].get<std::string>();
  return "";
}

// Without a centre the image goes to the middle of the page. The link and original fields stay at
// their defaults, and the tests set them where needed.
VXMPlacedImage placed(double w, double h, std::optional<VXMPoint> centre = std::nullopt) {
  VXMPlacedImage image;
  image.href = "data:image/png;base64,AAAA";
  image.width = w;
  image.height = h;
  image.center = centre;
  return image;
}

// The text up to the first attribute of the image tag. Both namespaces are declared in every
// expected paste, including those that write no se: attribute.
const char* kHead =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:se="http://svg-edit.googlecode.com"><image )";

}  // namespace

// ---- placing ----------------------------------------------------------------------------------

TEST(PlaceImage, TheTextPastedOnTopOfTheLayer) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The reference contains &, the double quote, < and >, so one row covers what is escaped inside
  // an attribute value and what is left alone.
  VXMPlacedImage escaped = placed(10, 10, VXMPoint{5, 5});
  escaped.href = R"(file:///a&b/"c">d<e.png)";
  VXMPlacedImage linked = placed(10, 20, VXMPoint{0, 0});
  linked.linkHref = "/tmp/R&D.png";
  linked.linkName = "R&D.png";
  // Present but empty, which is different from not set. The expected text shows that no
  // se:orig-href is written for it.
  linked.origHref = "";
  VXMPlacedImage proxy = placed(10, 20, VXMPoint{0, 0});
  proxy.origHref = "data:full";
  proxy.preview = true;
  // linkedMember chooses between the two placing members of the engine. The same image in both
  // shows that only one of them writes the link.
  struct Row {
    const char* name;
    VXMPlacedImage image;
    bool linkedMember;
    std::string text;  // "" when nothing may be sent
  };
  const std::string tail = R"( id="vxm_place_tmp" preserveAspectRatio="none" )";
  // The position is the centre less half the size. On the 612 x 792 page a width of 0 counts as
  // 100, so x = 306 - 50 = 256 and y = 396 - 25 = 371. For 20.5 x 10 around (100, 100), x = 100 -
  // 10.25 = 89.75 and y = 95. A height of -1 also becomes 100, so around 0 y is -50. The height of
  // minus infinity does not get this default: it is refused like NaN.
  const std::vector<Row> rows = {
      {"width 0 in the middle of a 612 x 792 page", placed(0, 50), false,
       std::string(kHead) + R"(x="256" y="371" width="100" height="50")" + tail +
           R"(xlink:href="data:image/png;base64,AAAA"/></svg>)"},
      {"centre (100, 100)", placed(20.5, 10, VXMPoint{100, 100}), false,
       std::string(kHead) + R"(x="89.75" y="95" width="20.5" height="10")" + tail +
           R"(xlink:href="data:image/png;base64,AAAA"/></svg>)"},
      {"a negative height is 100", placed(10, -1, VXMPoint{0, 0}), false,
       std::string(kHead) + R"(x="-5" y="-50" width="10" height="100")" + tail +
           R"(xlink:href="data:image/png;base64,AAAA"/></svg>)"},
      {"&, < and the double quote escaped, > kept", escaped, false,
       std::string(kHead) + R"(x="0" y="0" width="10" height="10")" + tail +
           R"(xlink:href="file:///a&amp;b/&quot;c&quot;>d&lt;e.png"/></svg>)"},
      {"linked: the link written, an empty original left out", linked, true,
       std::string(kHead) + R"(x="-5" y="-10" width="10" height="20")" + tail +
           R"(xlink:href="data:image/png;base64,AAAA" se:link-href="/tmp/R&amp;D.png" se:link-name="R&amp;D.png"/></svg>)"},
      {"the embedded placement drops a link", linked, false,
       std::string(kHead) + R"(x="-5" y="-10" width="10" height="20")" + tail +
           R"(xlink:href="data:image/png;base64,AAAA"/></svg>)"},
      {"a proxy: the original and the preview mark", proxy, false,
       std::string(kHead) + R"(x="-5" y="-10" width="10" height="20")" + tail +
           R"(xlink:href="data:image/png;base64,AAAA" se:orig-href="data:full" se:preview-scaled="1"/></svg>)"},
      {"NaN width", placed(nan, 10), false, ""},
      {"infinite height", placed(10, -inf), false, ""},
      {"NaN centre", placed(10, 10, VXMPoint{nan, 3}), false, ""},
      {"infinite centre", placed(10, 10, VXMPoint{3, inf}), true, ""},
  };
  // A new road for each row, so the command, step and list counts below start from zero.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeRoad road;
    // The completion must run for refused images too; a caller waiting on it would otherwise hang.
    EXPECT_TRUE(completed([&](VXMDone d) {
      if (row.linkedMember)
        road.engine->js_place_image_element_a(row.image, d);
      else
        road.engine->js_place_image_a(row.image, d);
    }));
    EXPECT_EQ(pastedText(*road.model), row.text);
    if (row.text.empty()) {
      // pastedText gives "" both for no paste and for an empty one. This check settles that no
      // command was sent at all.
      EXPECT_TRUE(road.model->commands().empty());
      EXPECT_EQ(road.controller->sync_steps(), 0);
      continue;
    }
    EXPECT_EQ(road.model->commands().size(), 1u);
    // The arguments after the text: "top" as the place, and "Place Image", which the test on a
    // real drawing reads back as the undo label.
    EXPECT_NE(road.model->commands().front().find(R"(,null,"top",null,null,"Place Image"])"), std::string::npos);
    // The sync step, then the image list for the Links palette.
    EXPECT_EQ(road.controller->sync_steps(), 1);
    EXPECT_EQ(road.controller->image_lists.size(), 1u);
  }
}

TEST(PlaceImage, NothingInsertedMeansNoSyncAndNoList) {
  FakeRoad road;
  // An empty array is the model's answer when the paste inserted nothing. The command was sent,
  // but no step and no list may follow.
  road.model->answers["masterPasteSVG"] = nlohmann::json::array();
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_place_image_a(placed(5, 5), d); }));
  EXPECT_EQ(road.controller->sync_steps(), 0);
  EXPECT_TRUE(road.controller->image_lists.empty());
  FakeRoad none;
  // Without a drawing the paste is not even sent, unlike the case above, and the completion still
  // runs.
  none.model->master = false;
  EXPECT_TRUE(completed([&](VXMDone d) { none.engine->js_place_image_a(placed(5, 5), d); }));
  EXPECT_TRUE(none.model->commands().empty());
}

TEST(ImportSVG, PastesTheTextUnchangedOnTopAndSyncsWhenSomethingCameIn) {
  FakeRoad road;
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_import_svg_a("<svg><rect/></svg>", d); }));
  EXPECT_EQ(road.model->commands(),
            std::vector<std::string>{R"(masterPasteSVG ["<svg><rect/></svg>",null,"top",null,null,"Import SVG"])"});
  EXPECT_EQ(road.controller->sync_steps(), 1);
  // An empty text sends nothing, a lost drawing is still rebuilt first.
  FakeRoad empty;
  empty.model->master = false;
  int asked = 0;
  // Supplies the text for rebuilding a lost drawing. Counting the calls shows whether the engine
  // asked for it.
  empty.engine->lastKnownDocumentSVG = [&] {
    ++asked;
    return std::optional<std::string>("<svg/>");
  };
  EXPECT_TRUE(completed([&](VXMDone d) { empty.engine->js_import_svg_a("", d); }));
  // Asked once although the text to import was empty: the rebuild comes before the check for empty
  // text.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(empty.model->count("masterPasteSVG"), 0);
  // Nothing inserted: no sync step.
  FakeRoad refused;
  refused.model->answers["masterPasteSVG"] = nlohmann::json::array();
  EXPECT_TRUE(completed([&](VXMDone d) { refused.engine->js_import_svg_a("<svg/>", d); }));
  EXPECT_EQ(refused.controller->sync_steps(), 0);
}

// ---- tracing ----------------------------------------------------------------------------------

TEST(TraceImage, CentredOnThePageAndTheNewPathsSelected) {
  // The recording model's page is the default 612 x 792 (page_size_test reads real drawings).
  VXMTraceOptions o{"color", 16, 8, 1, 1.5, 2.5, "potrace", 6, 4, 60};
  // Both runs send the same command; they differ in the model's answer, new paths or none.
  for (bool traced : {true, false}) {
    SCOPED_TRACE(traced);
    FakeRoad road;
    if (!traced) road.model->answers["masterTraceImage"] = nlohmann::json::array();
    std::vector<VXMStrings> applied;
    road.engine->onApplySelectionNids = [&](const VXMStrings& nids) { applied.push_back(nids); };
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_trace_image_a("data:image/png;base64,QQ==", o, d); }));
    // The last argument is the middle of the page: 612 / 2 = 306 and 792 / 2 = 396. The options go
    // along unchanged, in the order they have in the struct.
    EXPECT_EQ(road.model->commands(),
              std::vector<std::string>{
                  R"(masterTraceImage ["data:image/png;base64,QQ==","color",16,8,1,1.5,2.5,"potrace",6,4,60,[306.0,396.0]])"});
    EXPECT_EQ(road.controller->sync_steps(), traced ? 1 : 0);
    // When nothing was traced the selection callback is not called at all. A call with an empty
    // list would clear the user's selection and fail this check.
    EXPECT_EQ(applied, traced ? std::vector<VXMStrings>{{"99"}} : std::vector<VXMStrings>{});
  }
}

TEST(TraceImage, TheSelectedImageIsTracedThenTheListRefreshed) {
  // Zeros and an empty text among the options reach the model as they are; the engine puts no
  // defaults in their place.
  VXMTraceOptions o{"bw", 2, 0, 0, 1, 1, "", 0, 0, 0};
  FakeRoad road;
  road.model->selection = {"4"};
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_trace_selected_image_a(o, d); }));
  EXPECT_EQ(road.model->commands(),
            std::vector<std::string>{R"(masterTraceSelectedImage [["4"],"bw",2,0,0,1.0,1.0,"",0,0,0])"});
  EXPECT_EQ(road.controller->sync_steps(), 1);
  EXPECT_EQ(road.controller->image_lists.size(), 1u);
  // Nothing selected, or nothing traced: no change, no list.
  for (bool selected : {false, true}) {
    FakeRoad idle;
    if (selected) idle.model->selection = {"4"};
    idle.model->answers["masterTraceSelectedImage"] = nlohmann::json::array();
    EXPECT_TRUE(completed([&](VXMDone d) { idle.engine->js_trace_selected_image_a(o, d); }));
    EXPECT_EQ(idle.model->count("masterTraceSelectedImage"), selected ? 1 : 0);
    EXPECT_EQ(idle.controller->sync_steps(), 0);
    EXPECT_TRUE(idle.controller->image_lists.empty());
  }
}

// ---- the Links palette ------------------------------------------------------------------------

TEST(ImageList, EntriesFromTheImageStartTags) {
  struct Row {
    const char* name;
    std::string tag;
    nlohmann::json entry;
  };
  // Spells out all nine keys, so a key that is missing or added in the real entry fails the
  // comparison. The order of the keys does not matter to it.
  auto entry = [](std::string id, std::string name, bool linked, std::string link, std::string href, std::string orig,
                  int64_t w, int64_t h, bool preview) {
    return nlohmann::json{{"id", id},     {"name", name}, {"linked", linked}, {"link", link},      {"href", href},
                          {"orig", orig}, {"w", w},       {"h", h},           {"preview", preview}};
  };
  // Sizes are cut toward zero: 120.9 gives 120 and -3.7 gives -3. The whole value must be a
  // decimal number, so "5px", " 6" and "0x10" give 0, while "+7" gives 7 and "1e2" gives 100. A
  // number that does not fit 64 bits, such as 1e30, gives 0 as well. xlink:href wins over href,
  // orig falls back to the reference, and the name falls back to "image".
  const std::vector<Row> rows = {
      {"embedded", R"(<image id="i1" xlink:href="data:x" width="120.9" height="-3.7"/>)",
       entry("i1", "image", false, "", "data:x", "data:x", 120, -3, false)},
      {"linked", R"(<image id="i2" href="a.png" se:link-href="/p/a.png" se:link-name="a.png" se:orig-href="full"/>)",
       entry("i2", "a.png", true, "/p/a.png", "a.png", "full", 0, 0, false)},
      {"an empty link is not linked", R"(<image se:link-href="" xlink:href="b" href="c"/>)",
       entry("", "image", false, "", "b", "b", 0, 0, false)},
      {"no reference at all", R"(<image width="5px" height=" 6"/>)", entry("", "image", false, "", "", "", 0, 0, false)},
      {"preview whatever its value", R"(<image se:preview-scaled="0" width="+7" height="1e2"/>)",
       entry("", "image", false, "", "", "", 7, 100, true)},
      {"sizes beyond 64 bits or not finite", R"(<image width="1e30" height="inf"/>)",
       entry("", "image", false, "", "", "", 0, 0, false)},
      {"NaN and a hex number", R"(<image width="nan" height="0x10"/>)", entry("", "image", false, "", "", "", 0, 0, false)},
      {"entities decoded", R"(<image xlink:href="a&amp;b" se:link-name="&quot;q&quot;"/>)",
       entry("", "\"q\"", false, "", "a&b", "a&b", 0, 0, false)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The tag is wrapped in an svg element and the expected entry in an array, since the function
    // returns a list even for one image.
    EXPECT_EQ(VXMSkiaEngine::imageListEntries("<svg>" + row.tag + "</svg>"), nlohmann::json::array({row.entry}));
  }
  // A drawing without images gives an empty array, not null.
  EXPECT_EQ(VXMSkiaEngine::imageListEntries("<svg><rect/></svg>"), nlohmann::json::array());
}

TEST(ImageList, TheDrawingsTreeListsWhatAScanOfItsTextLists) {
  // The list is read from the model's tree, never by writing the drawing's
  // text; a scan of that text gives the same entries, line breaks and tabs
  // in values included (the writer puts them as character references).
  const std::string text =
      R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
      R"(xmlns:se="http://svg-edit.googlecode.com"><g><title>L</title>)"
      R"(<image id="i1" xlink:href="data:image/png;base64,AAAA&#xA;BBBB" width="120.9" height=7/>)"
      R"(<image id="i2" href='a.png' se:link-href="/p/a&amp;b.png" se:link-name="a&#9;b" se:preview-scaled="0"/>)"
      R"(<g><image width="5px" height="6"/></g></g></svg>)";
  // The text holds cases on which a tree and a text scan could easily differ: character
  // references, single quotes, an unquoted value and an image inside a nested group.
  Drawing d(text);
  ASSERT_TRUE(d.model.hasMaster());
  // Taken after the drawing has booted, so a change of the number could come only from the
  // listing.
  const uint64_t revision = d.model.masterRevision();
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_list_images_a(done); }));
  EXPECT_EQ(d.model.masterRevision(), revision) << "listing reads the drawing without touching it";
  ASSERT_EQ(d.controller->image_lists.size(), 1u);
  const nlohmann::json& list = d.controller->image_lists[0];
  // The expected list comes from scanning the text the model writes. The two readers must agree
  // entry by entry, not just in number.
  EXPECT_EQ(list, VXMSkiaEngine::imageListEntries(*d.model.serializeMaster()));
  ASSERT_EQ(list.size(), 3u);
  // The reference &#xA; arrives as a real line break.
  EXPECT_EQ(list[0]["href"], "data:image/png;base64,AAAA\nBBBB");
  EXPECT_EQ(list[0]["w"], 120);
  EXPECT_EQ(list[0]["h"], 0);  // an unquoted value is not read
  EXPECT_EQ(list[1]["link"], "/p/a&b.png");
  EXPECT_EQ(list[1]["name"], "a\tb");
  // The attribute's value is "0", yet it counts as a preview: its presence decides.
  EXPECT_EQ(list[1]["preview"], true);
}

TEST(ImageList, DeliveredToTheControllerAlsoWithoutADrawing) {
  Drawing road(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><g><title>L</title>)"
               R"(<image id="a" xlink:href="data:a" width="4" height="3"/><g><image id="b" width="2" height="1"/></g></g></svg>)");
  ASSERT_TRUE(road.model.hasMaster());
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_list_images_a(d); }));
  ASSERT_EQ(road.controller->image_lists.size(), 1u);
  const nlohmann::json& list = road.controller->image_lists[0];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], "a");
  EXPECT_EQ(list[0]["href"], "data:a");
  EXPECT_EQ(list[0]["w"], 4);
  // Images are listed in document order, and "b" is found although it sits one group deeper than
  // "a".
  EXPECT_EQ(list[1]["id"], "b");
  EXPECT_EQ(road.controller->sync_steps(), 0);
  // Listing is not an edit: there is nothing to undo afterwards.
  EXPECT_FALSE(road.model.canUndo());
  FakeRoad none;
  none.model->master = false;
  EXPECT_TRUE(completed([&](VXMDone d) { none.engine->js_list_images_a(d); }));
  // Without a drawing one empty list is still delivered, so the palette can drop entries from
  // before.
  EXPECT_EQ(none.controller->image_lists, std::vector<nlohmann::json>{nlohmann::json::array()});
  // The controller gone: nothing delivered, the completion still runs.
  FakeRoad orphan;
  orphan.controller.reset();
  EXPECT_TRUE(completed([&](VXMDone d) { orphan.engine->js_list_images_a(d); }));
}

TEST(ImageLinks, CommandsSendTheirArgumentsAndSyncAfterAYes) {
  // command is the whole recorded call, name and arguments, so it serves as the expected text and
  // also supplies the name for setting the answer.
  struct Row {
    const char* name;
    std::function<void(VXMSkiaEngine&, VXMDone)> call;
    std::string command;
  };
  // Optional arguments that were not given are sent as null, which stays distinct from a given
  // false: the third row sends "o" and false where the second sends null twice.
  const std::vector<Row> rows = {
      {"embed", [](VXMSkiaEngine& e, VXMDone d) { e.js_embed_image_a("i1", d); },
       R"(masterEmbedImageWithElementId ["i1"])"},
      {"update", [](VXMSkiaEngine& e, VXMDone d) { e.js_update_image_a("i1", "h", "l", "n", true, false, std::nullopt, std::nullopt, d); },
       R"(masterUpdateImageWithElementId ["i1","h","l","n",true,false,null,null])"},
      {"update with orig and preview",
       [](VXMSkiaEngine& e, VXMDone d) { e.js_update_image_a("i1", "h", "", "", false, true, "o", false, d); },
       R"(masterUpdateImageWithElementId ["i1","h","","",false,true,"o",false])"},
      {"extract: the href is not sent",
       [](VXMSkiaEngine& e, VXMDone d) { e.js_extract_image_a("i1", "data:x", "/p/x.png", "x.png", d); },
       R"(masterExtractImageWithElementId ["i1","/p/x.png","x.png"])"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (bool yes : {true, false}) {
      FakeRoad road;
      // The part before the first space is the member's name, for example
      // masterEmbedImageWithElementId. Its answer is set to false, so the command is sent and
      // refused.
      if (!yes) road.model->answers[row.command.substr(0, row.command.find(' '))] = false;
      EXPECT_TRUE(completed([&](VXMDone d) { row.call(*road.engine, d); }));
      EXPECT_EQ(road.model->commands(), std::vector<std::string>{row.command});
      // The command goes out in both runs; the sync step follows only when the model said yes.
      EXPECT_EQ(road.controller->sync_steps(), yes ? 1 : 0);
    }
  }
  // Select: the answered nids to the canvas, no step; an unknown id selects nothing.
  FakeRoad road;
  std::vector<VXMStrings> applied;
  road.engine->onApplySelectionNids = [&](const VXMStrings& nids) { applied.push_back(nids); };
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_select_image_a("i1", d); }));
  // From here on the model finds no nid for any id, as for an element that does not exist.
  road.model->answers["masterNidsForElementIds"] = nlohmann::json::array();
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_select_image_a("nope", d); }));
  // Two selects but one entry: for the unknown id the callback is not called, so the selection
  // stays as it was.
  EXPECT_EQ(applied, std::vector<VXMStrings>{{"i1"}});
  EXPECT_EQ(road.controller->sync_steps(), 0);
}

// ---- on a real drawing ------------------------------------------------------------------------------

TEST(ImagesOnADrawing, ALinkedPlacementIsEmbeddedInOneStepAndUndoneToTheBytes) {
  Drawing d(engine_fixture("drawing.svg"));
  VXMPlacedImage image = placed(30, 20, VXMPoint{50, 50});
  image.linkHref = "/pictures/cat.png";
  image.linkName = "cat.png";
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_place_image_element_a(image, done); }));
  EXPECT_EQ(d.model.undoLabel(), "Place Image");
  ASSERT_FALSE(d.controller->image_lists.empty());
  // A copy, not a reference: the later commands may add lists to the controller, and the values
  // read here must stay those of the placement.
  const nlohmann::json list = d.controller->image_lists.back();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["linked"], true);
  EXPECT_EQ(list[0]["link"], "/pictures/cat.png");
  EXPECT_EQ(list[0]["name"], "cat.png");
  EXPECT_EQ(list[0]["w"], 30);
  const std::string id = list[0]["id"];
  ASSERT_FALSE(id.empty());
  // The id in the pasted text is a temporary one. The image must get another in the drawing, or
  // two placements would share it.
  EXPECT_NE(id, "vxm_place_tmp");

  // The text between the two edits. Comparing with it after one undo shows that the embed is a
  // single step and that it removed nothing else.
  const std::string placedText = d.saved();
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_embed_image_a(id, done); }));
  EXPECT_EQ(d.model.undoLabel(), "Embed Image");
  const std::string embedded = d.saved();
  EXPECT_EQ(embedded.find("se:link-href"), std::string::npos);
  EXPECT_EQ(embedded.find("se:link-name"), std::string::npos);
  d.engine->js_menu_undo_now();
  // The undo is done in a later turn of the main queue; without draining, saved() could still give
  // the embedded text.
  drain_main_queue();
  EXPECT_EQ(d.saved(), placedText) << "the embed is one step";
  d.undoAll();
  // Taking back the placement as well must give the original bytes, not just an equal drawing.
  EXPECT_EQ(d.saved(), d.original);
}

// The drawing declares neither xlink nor se: the placement declares both in
// its own step, the placed image is the selection, and the saved text reads
// in its namespaces (checked by expat and by xmllint when installed).
TEST(ImagesOnADrawing, APlacedImageIsSelectedAndTheSavedFileDeclaresItsPrefixes) {
  // Indented and with line breaks on purpose: the comparison of bytes after the undo covers the
  // white space too.
  const std::string drawing =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"120\">\n"
      "  <g id=\"layer1\"><title>Layer 1</title><rect id=\"r1\" width=\"5\" height=\"5\"/></g>\n</svg>\n";
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "linked" : "embedded");
    Drawing d(drawing);
    std::vector<VXMStrings> applied;
    d.engine->onApplySelectionNids = [&](const VXMStrings& nids) { applied.push_back(nids); };
    VXMPlacedImage image = placed(30, 20, VXMPoint{50, 50});
    // The link is set in both runs. In the embedded run it is dropped by the member called, not by
    // a different image.
    image.linkHref = "/pictures/cat.png";
    image.linkName = "cat.png";
    EXPECT_TRUE(completed([&](VXMDone done) {
      linked ? d.engine->js_place_image_element_a(image, done) : d.engine->js_place_image_a(image, done);
    }));
    // One call with one nid: the placement selects the new image alone and does so once.
    ASSERT_EQ(applied.size(), 1u) << "the placed image is selected";
    ASSERT_EQ(applied[0].size(), 1u);
    // Looks the nid up in the drawing, which shows that the selection names a real element and
    // that it is the image.
    const svgscene::Node* placedImage = d.elementNid(applied[0][0]);
    ASSERT_NE(placedImage, nullptr);
    EXPECT_EQ(placedImage->name, "image");
    const std::string saved = d.saved();
    const std::optional<svgscene::XmlError> error = svgscene::first_namespace_error(saved);
    EXPECT_FALSE(error) << (error ? error->message : "") << "\n" << saved;
    EXPECT_NE(saved.find("xmlns:xlink=\"http://www.w3.org/1999/xlink\""), std::string::npos);
    // The se prefix is checked only where se: attributes are written. The xlink declaration is
    // needed in both runs for the image's reference.
    if (linked) {
      EXPECT_NE(saved.find("xmlns:se=\"http://svg-edit.googlecode.com\""), std::string::npos);
    }
    // The outside programs read a file, not a string. The object stays in scope until both of them
    // have run on its path.
    const outside::SavedText file(saved);
    // An empty optional counts as no complaint, so the test also passes where xmllint is not
    // installed.
    EXPECT_EQ(outside::xmllint_complaint(file.path()).value_or(""), "");
    // Only a definite false fails. An empty optional, meaning no answer was available, differs
    // from false and passes.
    EXPECT_NE(outside::rsvg_draws(file.path()), std::optional<bool>(false));
    d.undoAll();
    EXPECT_EQ(d.saved(), d.original) << "the declarations leave with the step";
  }
}

TEST(ImagesOnADrawing, AProxySetTwiceKeepsTheFirstFullSizeReference) {
  Drawing d(engine_fixture("drawing.svg"));
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_place_image_a(placed(10, 10, VXMPoint{20, 20}), done); }));
  // The id is given by the drawing during the placement, so it is read from the list delivered
  // after it.
  const std::string id = d.controller->image_lists.back()[0]["id"];
  // Sets a small preview without naming an original (the nullopt), so the engine's model has to
  // keep the reference it is about to replace.
  EXPECT_TRUE(completed([&](VXMDone done) {
    d.engine->js_update_image_a(id, "data:small1", "", "", true, false, std::nullopt, true, done);
  }));
  EXPECT_TRUE(completed([&](VXMDone done) {
    d.engine->js_update_image_a(id, "data:small2", "", "", true, false, std::nullopt, true, done);
  }));
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_list_images_a(done); }));
  const nlohmann::json entry = d.controller->image_lists.back()[0];
  // After the second update the reference replaced was "data:small1". Had that been stored, the
  // full-size image would be lost; the one from the placement must survive.
  EXPECT_EQ(entry["orig"], "data:image/png;base64,AAAA");
  EXPECT_EQ(entry["href"], "data:small2");
  EXPECT_EQ(entry["preview"], true);
}

TEST(ImagesOnADrawing, ReplacingTheDrawingWithEmptyTextKeepsItAndOtherTextBoots) {
  Drawing d(engine_fixture("drawing.svg"));
  int reloads = 0;
  d.engine->onMasterReloaded = [&] { ++reloads; };
  // Empty text is ignored but still completes: the drawing keeps its bytes and no reload is
  // announced.
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_set_svg_string_a("", false, done); }));
  EXPECT_EQ(d.saved(), d.original);
  EXPECT_EQ(reloads, 0);
  const std::string other = engine_fixture("layers.svg");
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_set_svg_string_a(other, true, done); }));
  // The count is still from the start of the test, so 1 means that the second call alone reloaded
  // the drawing.
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(d.saved(), other);
}
