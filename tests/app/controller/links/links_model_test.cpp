// The Links model on the main queue's test clock: reading the engine's list,
// the debounced request, missing and changed files, the activation pass that
// brings changed files in, and the file commands against a recording engine
// and panels answered by the test.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

#include "app/controller/links/link_payload.h"
#include "app/controller/links/link_stores.h"
#include "app/controller/links/links_model.h"
#include "app/controller/links_original.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/controller/links/links_test_util.h"
#include "tests/platform/platform_test_util.h"

namespace {

using ctltest::advance;
using ctltest::drain;
using linkstest::entry;
using linkstest::FakePanels;
namespace fs = std::filesystem;
using linkstest::imageBytes;
using linkstest::PlainDir;
using linkstest::RecordingImageEngine;
using linkstest::slurp;
using linkstest::spit;

// Members are destroyed in reverse order, so the model goes before the engine reference and the
// defaults, to which it was given a plain pointer. Keep vm declared after both.
struct ModelFixture {
  platform::UserDefaults defaults{""};
  std::shared_ptr<RecordingImageEngine> engine = std::make_shared<RecordingImageEngine>();
  VXMLinksVM vm;
  PlainDir dir;
  ModelFixture() {
    vm.setDefaults(&defaults);
    vm.setJs(engine);
    // This closes the loop: a list request from the model makes the engine call applyList on that
    // same model with its entries. They start as an empty array, so a test that leaves them unset
    // has its links cleared by the first answer.
    engine->model = &vm;
  }
  std::string file(const std::string& name, const std::string& bytes) {
    spit(dir.path / name, bytes);
    return (dir.path / name).string();
  }
  // Moves the file's modification time by `seconds`.
  void touch(const std::string& path, double seconds) {
    // The shift is relative to the file's current time, so repeated calls add up. The contents and
    // the size stay as they are, which leaves time as the sole difference.
    fs::file_time_type t = fs::last_write_time(path);
    fs::last_write_time(path, t + std::chrono::duration_cast<fs::file_time_type::duration>(
                                      std::chrono::duration<double>(seconds)));
  }
};

TEST(LinksModel, ListEntriesReadWithTheirDefaultsAndCarryModified) {
  ModelFixture f;
  const std::string present = f.file("a.png", imageBytes(4, 4));
  nlohmann::json list = nlohmann::json::array();
  list.push_back(entry("i1", "a.png", true, present, "data:image/png;base64,AA", 640, 480));
  // This entry has no name and holds wrong types on purpose. Each bad field falls back on its own
  // without spoiling the rest: linked "yes" becomes false, href 5 becomes empty, 12.9 becomes 12.
  list.push_back({{"id", "i2"}, {"w", 12.9}, {"h", -3.7}, {"linked", "yes"}, {"href", 5}});
  list.push_back(entry("i3", "gone.png", true, (f.dir.path / "gone.png").string(), ""));
  list.push_back(entry("i4", "web", true, "HTTPS://example.com/x.png", ""));
  f.vm.applyList(list);
  ASSERT_EQ(f.vm.links().size(), 4u);
  const VXMLinkItem& a = f.vm.links()[0];
  EXPECT_EQ(a.orig, a.href) << "orig defaults to href";
  EXPECT_FALSE(a.missing);
  const VXMLinkItem& b = f.vm.links()[1];
  EXPECT_EQ(b.name, "image");
  EXPECT_FALSE(b.linked) << "a mistyped Boolean reads false";
  EXPECT_EQ(b.href, "");
  EXPECT_EQ(b.w, 12);
  EXPECT_EQ(b.h, -3) << "truncated toward zero";
  EXPECT_TRUE(f.vm.links()[2].missing);
  EXPECT_FALSE(f.vm.links()[3].missing) << "a web link in capitals counts as present";
  EXPECT_EQ(f.vm.missingCount(), 1);

  // A changed file is marked; a second delivery keeps the flag for its id,
  // also on a duplicate of that id.
  f.touch(present, 5);
  f.vm.refreshModified();
  EXPECT_TRUE(f.vm.links()[0].modified);
  // The JSON carries no modified field, so the flag can only come from the items the model already
  // holds, matched by id.
  list.push_back(entry("i1", "copy", true, present, ""));
  f.vm.applyList(list);
  ASSERT_EQ(f.vm.links().size(), 5u);
  EXPECT_TRUE(f.vm.links()[0].modified);
  EXPECT_TRUE(f.vm.links()[4].modified) << "the first current item of that id lends its flag";

  int published = 0;
  const int token = f.vm.observe([&] { ++published; });
  f.vm.applyList(list);
  EXPECT_EQ(published, 0) << "an unchanged list publishes nothing";
  f.vm.applyList(nlohmann::json::array());
  EXPECT_EQ(published, 1);
  EXPECT_TRUE(f.vm.links().empty());
  // The callback refers to the local counter, which is destroyed before the fixture, so it has to
  // be taken off while the counter still exists.
  f.vm.unobserve(token);
}

TEST(LinksModel, RelativeLinksResolveAgainstTheDocumentFolder) {
  ModelFixture f;
  f.file("pic.png", imageBytes(4, 4));
  f.vm.applyList(nlohmann::json::array({entry("i", "pic.png", true, "pic.png", "")}));
  EXPECT_TRUE(f.vm.links()[0].missing) << "no folder: nothing to resolve against";
  f.vm.setDocumentFolder(f.dir.path.string());
  // The return value tells whether any flag changed: the link goes from missing to present here,
  // and the repeated call finds nothing new.
  EXPECT_TRUE(f.vm.refreshMissing());
  EXPECT_FALSE(f.vm.links()[0].missing);
  EXPECT_FALSE(f.vm.refreshMissing()) << "nothing changed the second time";
}

TEST(LinksModel, UnreadableFilesAreMarkedApartFromMissingOnes) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ModelFixture f;
  const std::string locked = f.file("locked.png", imageBytes(4, 4));
  ::chmod(locked.c_str(), 0);
  // A file with no permission bits still exists, so it is found but cannot be opened. That is why
  // missing stays false while unreadable turns true.
  f.vm.applyList(nlohmann::json::array({entry("i", "locked.png", true, locked, "")}));
  EXPECT_FALSE(f.vm.links()[0].missing);
  EXPECT_TRUE(f.vm.links()[0].unreadable);
  EXPECT_EQ(f.vm.unreadableCount(), 1);
  ::chmod(locked.c_str(), 0644);
  EXPECT_TRUE(f.vm.refreshMissing());
  EXPECT_FALSE(f.vm.links()[0].unreadable);
}

TEST(LinksModel, ChangesWithinTheDebounceGiveOneRequest) {
  ModelFixture f;
  f.vm.scheduleRefresh();
  // Each call restarts the wait. The second comes at 0.1 s; at 0.25 s only 0.15 s have passed
  // since then and nothing is sent; at 0.31 s, 0.21 s after it, the one request has gone out.
  advance(0.1);
  f.vm.scheduleRefresh();
  advance(0.15);
  EXPECT_EQ(f.engine->lists, 0) << "0.25 s after the first, 0.15 s after the second";
  advance(0.06);
  EXPECT_EQ(f.engine->lists, 1);
  advance(1);
  EXPECT_EQ(f.engine->lists, 1);
  f.vm.setJs(nullptr);
  f.vm.scheduleRefresh();
  advance(0.3);
  EXPECT_EQ(f.engine->lists, 1) << "no engine, no request";
}

TEST(LinksModel, ModifiedNeedsASizeChangeOrMoreThanHalfASecond) {
  ModelFixture f;
  const std::string path = f.file("a.png", imageBytes(4, 4));
  f.vm.applyList(nlohmann::json::array({entry("i", "a.png", true, path, "")}));
  EXPECT_FALSE(f.vm.links()[0].modified) << "first sighting stores the snapshot";
  EXPECT_TRUE(readLinkSnapshot(f.defaults, path));
  // 0.4 s is within the tolerance, and the stored snapshot must stay as it was. If this refresh
  // stored the new time, the next 0.4 s would again look small and slow drift would never be
  // noticed.
  f.touch(path, 0.4);
  f.vm.refreshModified();
  EXPECT_FALSE(f.vm.links()[0].modified);
  f.touch(path, 0.4);
  f.vm.refreshModified();
  EXPECT_TRUE(f.vm.links()[0].modified) << "0.8 s from the stored time";
}

TEST(LinksModel, ActivationBringsChangedFilesInOncePerPass) {
  ModelFixture f;
  const std::string path = f.file("a.png", imageBytes(8, 8));
  nlohmann::json list = nlohmann::json::array({entry("i", "a.png", true, path, "data:old")});
  // The engine gets the same list as the model, so the list request at the end of the pass does
  // not empty it.
  f.engine->entries = list;
  f.vm.applyList(list);
  // At 700 pixels wide the new picture exceeds both the 512 and the 256 limit, so the update
  // carries a preview in href and the whole file in orig.
  const std::string fresh = imageBytes(700, 20);
  spit(path, fresh);
  // Holding back the completion keeps the pass running, so the state in the middle of it can be
  // checked.
  f.engine->hold = true;
  // The static call reaches the fixture's model without being handed it; the work then runs on the
  // queue, hence the drain.
  VXMLinksVM::notifyApplicationActive();
  drain();
  ASSERT_EQ(f.engine->updates.size(), 1u);
  EXPECT_EQ(f.engine->updates[0].id, "i");
  EXPECT_EQ(f.engine->updates[0].orig, vxmBase64DataURI("image/png", fresh)) << "the full copy";
  EXPECT_EQ(f.engine->updates[0].preview, true);
  EXPECT_EQ(f.engine->updates[0].link, path);
  EXPECT_FALSE(f.vm.links()[0].modified) << "cleared as the pass starts";
  EXPECT_TRUE(f.vm.auto_updating());

  // A second activation while the pass runs starts nothing.
  f.touch(path, 3);
  VXMLinksVM::notifyApplicationActive();
  drain();
  EXPECT_EQ(f.engine->updates.size(), 1u);
  // The hold is lifted before the completion runs, so a later update would finish at once instead
  // of waiting in the queue.
  f.engine->hold = false;
  f.engine->held.front()();
  drain();
  EXPECT_FALSE(f.vm.auto_updating());
  EXPECT_EQ(f.engine->lists, 1) << "one list request after the pass";
}

TEST(LinksModel, ACorruptOrMissingFileChangesNothing) {
  ModelFixture f;
  const std::string path = f.file("a.png", imageBytes(8, 8));
  f.vm.applyList(nlohmann::json::array({entry("i", "a.png", true, path, "data:old")}));
  // The new text changes the file's size, so the file counts as modified and is read. It yields no
  // payload, and the embedded image is left alone.
  spit(path, "#!/bin/sh\nrm -rf ~\n");
  f.vm.applicationBecameActive();
  drain();
  EXPECT_TRUE(f.engine->updates.empty()) << "no image, no update";
  f.vm.updateAllLinks();
  drain();
  EXPECT_TRUE(f.engine->updates.empty());
  // Deleting the file marks the link as missing at the next activation, again without an update,
  // so the image in the document stays.
  fs::remove(path);
  f.vm.applicationBecameActive();
  drain();
  EXPECT_TRUE(f.vm.links()[0].missing);
  EXPECT_TRUE(f.engine->updates.empty());
}

TEST(LinksModel, UpdateAllReadsEveryPresentFileButNoWebLink) {
  ModelFixture f;
  const std::string a = f.file("a.png", imageBytes(8, 8)), b = f.file("b.jpg", imageBytes(9, 9, "JPEG"));
  f.vm.applyList(nlohmann::json::array({entry("a", "a.png", true, a, ""), entry("b", "b.jpg", true, b, ""),
                                        entry("w", "web", true, "http://example.com/a.png", ""),
                                        entry("m", "gone", true, (f.dir.path / "gone.png").string(), ""),
                                        entry("e", "embedded", false, "", "data:image/png;base64,AA")}));
  // A file where the web link would resolve as a relative path is never read.
  f.vm.setDocumentFolder(f.dir.path.string());
  fs::create_directories(f.dir.path / "http:" / "example.com");
  spit(f.dir.path / "http:" / "example.com" / "a.png", imageBytes(3, 3));
  // This proves the trap is set: taken as a relative path, the web address leads to a real file.
  // Without it, the count of two below could hold merely because there was nothing to read.
  ASSERT_TRUE(fs::exists(f.vm.resolvedPath("http://example.com/a.png")));
  f.vm.updateAllLinks();
  drain();
  // Of the five entries only a and b qualify: w is a web link, m has no file and e is embedded.
  ASSERT_EQ(f.engine->updates.size(), 2u);
  EXPECT_EQ(f.engine->updates[0].id, "a");
  EXPECT_EQ(f.engine->updates[1].id, "b");
  EXPECT_EQ(f.engine->updates[1].orig->rfind("data:image/jpeg;base64,", 0), 0u);
  // The engine's entries were left empty, so its answers clear the model's list, yet both updates
  // still arrive.
  EXPECT_EQ(f.engine->lists, 2) << "each update asks for the list";
}

TEST(LinksModel, RelinkThroughThePanelRenamesAndStoresTheBookmark) {
  ModelFixture f;
  FakePanels panels;
  f.vm.applyList(nlohmann::json::array({entry("i", "old.png", true, "/nowhere/old.png", "")}));
  ASSERT_EQ(f.vm.links().size(), 1u);
  // A copy is taken because a list answer replaces the model's items, and the item is used again
  // for the second relink.
  const VXMLinkItem item = f.vm.links()[0];
  const std::string chosen = f.file("new name.png", imageBytes(5, 5));
  panels.image = chosen;
  f.vm.relink(item, nullptr);
  drain();
  EXPECT_EQ(panels.messages, std::vector<std::string>{"Relink old.png"});
  ASSERT_EQ(f.engine->updates.size(), 1u);
  EXPECT_EQ(f.engine->updates[0].link, chosen);
  EXPECT_EQ(f.engine->updates[0].name, "new name.png");
  EXPECT_EQ(resolveLinkBookmark(f.defaults, chosen), chosen);
  // With the snapshot stored, later checks compare the chosen file with its state at the time of
  // relinking.
  EXPECT_TRUE(readLinkSnapshot(f.defaults, chosen));
  // An empty answer stands for a cancelled panel, so the count of updates must stay at one.
  panels.image.reset();
  f.vm.relink(item, nullptr);
  drain();
  EXPECT_EQ(f.engine->updates.size(), 1u) << "cancelled";
}

TEST(LinksModel, ExtractOneOnlyForEmbeddedOrTemporaryFiles) {
  ModelFixture f;
  FakePanels panels;
  const std::string ordinary = f.file("o.png", imageBytes(4, 4));
  const std::string png = imageBytes(6, 6);
  // PNG bytes are labelled as JPEG on purpose. The suggested name follows the label, shot.jpg,
  // while the file written must hold the decoded bytes unchanged, which shows that nothing is
  // encoded again.
  const std::string uri = vxmBase64DataURI("image/jpeg", png);
  f.vm.applyList(nlohmann::json::array({entry("o", "o.png", true, ordinary, ""),
                                        entry("e", "shot.tiff", false, "", uri)}));
  panels.save = (f.dir.path / "out.jpg").string();
  f.vm.extractImage(f.vm.links()[0], nullptr);
  EXPECT_TRUE(panels.messages.empty()) << "an ordinary folder's file is not extracted";
  f.vm.extractImage(f.vm.links()[1], nullptr);
  drain();
  EXPECT_EQ(panels.messages, std::vector<std::string>{"Extract shot.tiff as a linked file | shot.jpg"});
  EXPECT_EQ(slurp(f.dir.path / "out.jpg"), png);
  ASSERT_EQ(f.engine->extracts.size(), 1u);
  // The engine receives the id, the old data URI, the path written and the name of the chosen
  // file, not the image's former name.
  EXPECT_EQ(f.engine->extracts[0], (std::vector<std::string>{"e", uri, *panels.save, "out.jpg"}));

  // This item is built by hand and is not in the model's list. The characters after the comma are
  // not in the base64 alphabet, so decoding fails and an alert appears.
  VXMLinkItem broken;
  broken.id = "b";
  broken.href = "data:image/png;base64,@@@";
  f.vm.extractImage(broken, nullptr);
  EXPECT_EQ(panels.alerts, std::vector<std::string>{"Extract Failed: The embedded image data could not be read."});
}

// An extraction over an earlier file that cannot be written whole (a full
// disk) says so and leaves the earlier file as it was, with nothing beside it.
TEST(LinksModel, AnExtractionThatCannotBeWrittenKeepsTheEarlierFile) {
  ModelFixture f;
  FakePanels panels;
  const std::string uri = vxmBase64DataURI("image/png", imageBytes(32, 32));
  f.vm.applyList(nlohmann::json::array({entry("e", "shot.png", false, "", uri)}));
  const std::string earlier(512, 'e');
  // The earlier file is written before the limit applies; otherwise its own 512 bytes would not
  // fit.
  spit(f.dir.path / "out.png", earlier);
  panels.save = (f.dir.path / "out.png").string();
  {
    test::FileSizeLimit limit(16);
    // The limit ends with this block, so the write has to happen during the call itself and not in
    // the drain that follows.
    f.vm.extractImage(f.vm.links()[0], nullptr);
  }
  drain();
  ASSERT_EQ(panels.alerts.size(), 1u);
  // Only the start of the message is compared, as the text after the last colon gives the reason
  // and may differ between systems.
  EXPECT_EQ(panels.alerts[0].rfind("Extract Failed: Could not write out.png: ", 0), 0u) << panels.alerts[0];
  EXPECT_EQ(slurp(f.dir.path / "out.png"), earlier);
  // One entry in the folder means that the failed attempt left no partial file beside the earlier
  // one.
  EXPECT_EQ(std::distance(fs::directory_iterator(f.dir.path), fs::directory_iterator()), 1);
  EXPECT_TRUE(f.engine->extracts.empty()) << "the image is not relinked to a file that was not written";
}

TEST(LinksModel, ExtractAllWritesWhatDecodesAndCountsTheRest) {
  ModelFixture f;
  FakePanels panels;
  const std::string png = imageBytes(6, 6);
  const std::string uri = vxmBase64DataURI("image/png", png);
  f.vm.applyList(nlohmann::json::array({entry("a", "image.png", false, "", uri),
                                        entry("b", "image.png", false, "", uri),
                                        entry("c", "bad", false, "", "data:image/png;base64,%%%"),
                                        entry("l", "linked", true, "/x.png", "")}));
  // A second folder keeps the fixture's own files out of the count of entries below.
  PlainDir out;
  panels.folder = out.path.string();
  f.vm.extractAllEmbedded(nullptr);
  drain();
  // The count of three includes the image that will not decode, since the panel comes before any
  // decoding; the linked entry is left out.
  EXPECT_EQ(panels.messages, std::vector<std::string>{"Choose a folder to extract 3 embedded images"});
  EXPECT_EQ(slurp(out.path / "image.png"), png);
  // Both images are named image.png, so the second takes the next free name instead of overwriting
  // the first.
  EXPECT_EQ(slurp(out.path / "image 2.png"), png);
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path), fs::directory_iterator()), 2);
  EXPECT_EQ(panels.alerts, std::vector<std::string>{"Extract All: 1 image could not be extracted."});
  ASSERT_EQ(f.engine->extracts.size(), 2u);
  EXPECT_EQ(f.engine->extracts[1][2], (out.path / "image 2.png").string());
}

TEST(LinksModel, EditOriginalAlertsForAMovedFileAndOpensAPresentOne) {
  ModelFixture f;
  FakePanels panels;
  std::vector<std::string> opened;
  // The opener is shared by the whole program, and the replacement refers to this test's locals,
  // so the former one must be put back at the end. The checks here are all EXPECT, which do not
  // return early, so that last line is reached.
  const std::function<bool(const std::string&)> saved = vxmLinkedOriginalOpener();
  vxmLinkedOriginalOpener() = [&](const std::string& path) {
    opened.push_back(path);
    return true;
  };
  const std::string moved = (f.dir.path / "moved.png").string();
  f.vm.editOriginal(moved, nullptr);
  EXPECT_EQ(panels.alerts, std::vector<std::string>{"Edit Original: The original file could not be found:\n" + moved +
                                                    "\n\nUse Relink in the Links palette to point the image at its "
                                                    "current location."});
  EXPECT_TRUE(opened.empty());
  const std::string present = f.file("here.png", imageBytes(4, 4));
  f.vm.editOriginal(present, nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{present});
  const std::string script = f.file("run.png", "#!/bin/sh\necho\n");
  f.vm.editOriginal(script, nullptr);
  // Both counts are unchanged: one file opened, the present one, and one alert, for the moved one.
  // The script is thus refused without a message of its own.
  EXPECT_EQ(opened.size(), 1u) << "content that is no image is never handed on";
  EXPECT_EQ(panels.alerts.size(), 1u);
  vxmLinkedOriginalOpener() = saved;
}

}  // namespace
