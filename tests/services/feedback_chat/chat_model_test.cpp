// The chat model against the loopback backend through a real outbox: the
// send rules, time stamps, delivery states (offline then delivered, refused
// attachments, the video fallback on 413), the choices on a failed message,
// the stored history and the attachment roads' slot rules.
#include <gtest/gtest.h>

#include <set>

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/platform_test_util.h"
#include "platform/qt/user_defaults.h"
#include "services/feedback/chat/feedback_chat.h"
#include "services/feedback/chat/feedback_temp.h"
#include "tests/app/feedback/feedback_server.h"
#include "tests/services/feedback_chat/chat_test_support.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs the chat model end to end: a test stages attachments and a draft, calls send(), pumps the
// main queue until the newest history entry has its outcome, then compares that entry with what
// the server received. The fixture builds a fresh folder, settings store, outbox and model for
// each test, with the outbox idle before the model is made. An entry's ts is the key for resend,
// editAgain and the other choices on a message. Where a test needs a failed message without
// network traffic, it attaches a picture of 5242881 bytes, which the model refuses on the spot.
VXMChatAttachment chatPicture(std::size_t bytes = 100, bool video = false) {
  VXMChatAttachment a;
  a.id = feedbackUUID();
  a.name = video ? "clip.mp4" : "shot.png";
  a.mime = video ? "video/mp4" : "image/png";
  a.data = std::string(bytes, 'x');
  a.isVideo = video;
  return a;
}

// The model is built on *queue and *store, so both have to exist before it and stay until it is
// gone; SetUp and TearDown keep that order.
struct ChatModel : FeedbackTest {
  fs::path dir;
  std::unique_ptr<platform::UserDefaults> store;
  std::unique_ptr<VXMFeedbackQueue> queue;
  std::unique_ptr<VXMFeedbackChatVM> chat;
  FeedbackServer server;

  // The application object comes first because the model and the tests use Qt. The backend address
  // is set before the outbox starts, so its first work already goes to the test server.
  void SetUp() override {
    chatTestApp();
    FeedbackTest::SetUp();
    dir = vxmtest::scratchFolder("vxm-chat-");
    store = std::make_unique<platform::UserDefaults>((dir / "defaults.ini").string());
    queue = std::make_unique<VXMFeedbackQueue>(dir / "feedback-outbox");
    useBackend(server.base());
    queue->start();
    // Lets the outbox finish its start-up work, on disk and on the main queue, so that no late
    // callback from it mixes with what a test does.
    pumpUntil([&] {
      queue->waitForFiles();
      return !queue->flushing() && platform::MainQueue::shared().pending() == 0;
    });
    chat = std::make_unique<VXMFeedbackChatVM>(*queue, *store);
  }
  // Teardown runs against the order of construction: the model goes before the outbox it uses, and
  // the folder is removed only when nothing writes to it any more.
  void TearDown() override {
    chat.reset();
    queue.reset();
    fs::remove_all(dir);
    FeedbackTest::TearDown();
  }
  // Needs a non-empty history, since back() on an empty one is undefined.
  const VXMFeedbackEntry& last() const { return chat->history().back(); }
  bool settled(std::optional<bool> ok) {
    // The empty check comes first and guards last(). Waiting for ok alone is not enough: the entry
    // must also have left the in-flight state, or a following resend could still be ignored.
    return pumpUntil([&] { return !chat->history().empty() && last().ok == ok && !chat->isInFlight(last().ts); });
  }
  // Lists the /report bodies in the order they arrived. Parsing is set not to throw, so a body
  // that is not JSON, such as a multipart one, becomes a discarded value in the list.
  std::vector<nlohmann::json> reports() {
    std::vector<nlohmann::json> out;
    for (const auto& seen : server.requests())
      if (seen.path == "/report") out.push_back(nlohmann::json::parse(seen.body, nullptr, false));
    return out;
  }
};

}  // namespace

TEST_F(ChatModel, SendRulesAndTimeStamps) {
  // A frozen clock puts both sends below in the same millisecond. Time stamps identify messages,
  // so the second one has to move on by 0.001 to stay distinct.
  chat->setClock([] { return 1700000000000.0; });
  chat->setDraft("  \n ");
  chat->send();
  EXPECT_TRUE(chat->history().empty());
  EXPECT_EQ(chat->draft(), "  \n ") << "nothing to send keeps the text";

  // An attachment is enough to send with an empty draft; the history then shows a placeholder as
  // the text.
  chat->addPendingForTesting(chatPicture());
  chat->setDraft("");
  chat->send();
  ASSERT_EQ(chat->history().size(), 1u);
  EXPECT_EQ(last().text, "(attachment only)");
  EXPECT_EQ(last().imageCount, 1);
  EXPECT_TRUE(chat->pending().empty());

  // The blanks around the text are trimmed before it is stored and sent.
  chat->setDraft(" second ");
  chat->send();
  ASSERT_EQ(chat->history().size(), 2u);
  EXPECT_EQ(chat->history()[1].text, "second");
  EXPECT_DOUBLE_EQ(chat->history()[1].ts, chat->history()[0].ts + 0.001) << "same millisecond";
  EXPECT_EQ(chat->draft(), "");
  ASSERT_TRUE(settled(true));
  // settled() looks at the newest entry only, so the first message needs a wait of its own.
  ASSERT_TRUE(pumpUntil([&] { return chat->history()[0].ok == true; }));
  EXPECT_FALSE(chat->canResend(last().ts)) << "a delivered line has no record";
  // The outbox can deliver the two in either order.
  const auto sent = reports();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["context"]["source"], "palette");
  EXPECT_EQ(sent[1]["context"]["source"], "palette");
  EXPECT_TRUE(sent[0]["message"] == "second" || sent[1]["message"] == "second");

  // A new model reads the history back.
  VXMFeedbackChatVM again(*queue, *store);
  // The second model shares nothing with the first but the store and the outbox, so its entries
  // can only come from what was saved, including the delivered state.
  ASSERT_EQ(again.history().size(), 2u);
  EXPECT_EQ(again.history()[1].text, "second");
  EXPECT_EQ(again.history()[1].ok, true);
}

TEST_F(ChatModel, OfflineWaitsThenTurnsDelivered) {
  queue->pathChanged(false);
  // The change of path takes effect through the main queue, so the test waits for it; sending
  // earlier could still find the outbox online.
  ASSERT_TRUE(pumpUntil([&] { return !queue->isOnline(); }));
  chat->setDraft("offline words");
  chat->send();
  ASSERT_TRUE(pumpUntil([&] { return last().queued == true; }));
  // While a message waits, ok has no value: it is neither delivered nor failed. The entry still
  // counts as in flight, and that is why the resend below leaves it alone.
  EXPECT_FALSE(last().ok.has_value());
  EXPECT_EQ(last().err, std::string(kFeedbackOffline));
  EXPECT_TRUE(chat->isInFlight(last().ts));
  chat->resend(last().ts);
  EXPECT_EQ(last().err, std::string(kFeedbackOffline)) << "a waiting message is not resent";
  // Coming back online is enough to deliver the message. Nothing is sent again by the test, and
  // the queued flag and the offline text are cleared on the same entry.
  queue->pathChanged(true);
  ASSERT_TRUE(settled(true));
  EXPECT_EQ(last().queued, false);
  EXPECT_FALSE(last().err.has_value());
}

TEST_F(ChatModel, AnOversizedPictureIsRefusedAndGoesAsTextOnly) {
  // 5242881 is 5 x 1024 x 1024 + 1, one byte more than fits.
  chat->addPendingForTesting(chatPicture(5242881));
  chat->setDraft("with a big picture");
  chat->send();
  // Read straight after send() without pumping: the refusal is made on the spot, before anything
  // goes to the outbox. The record is kept, which makes the choices on the failed message
  // possible.
  EXPECT_EQ(last().ok, false);
  EXPECT_EQ(last().err, std::string("attachment rejected: unsupported type or over 5.2 MB"));
  EXPECT_TRUE(chat->canResend(last().ts));
  EXPECT_TRUE(chat->hasAttachments(last().ts));
  EXPECT_EQ(server.count("/report"), 0u);
  // Drops the attachments of the refused message and sends its words; the image count falls to 0
  // at once, before the delivery is settled.
  chat->resendTextOnly(last().ts);
  EXPECT_EQ(last().imageCount, 0);
  ASSERT_TRUE(settled(true));
  const auto sent = reports();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["message"], "with a big picture");
  // Both a missing images key and an empty list count as text only.
  EXPECT_TRUE(!sent[0].contains("images") || sent[0]["images"].empty());
}

TEST_F(ChatModel, A413WithAVideoGoesAgainWithoutItAndKeepsTheNote) {
  // The programmed 413 answers one request. The repeat without the video gets the server's normal
  // answer, which is why the message ends as delivered.
  server.program("/report", {413, "{}"});
  chat->addPendingForTesting(chatPicture());
  chat->addPendingForTesting(chatPicture(1000, true));
  chat->setDraft("picture and video");
  chat->send();
  ASSERT_TRUE(settled(true));
  // Two attachments were sent and one is left: the entry is corrected to what really arrived, and
  // the note in err tells the user about the missing video although ok is true.
  EXPECT_EQ(last().imageCount, 1);
  EXPECT_EQ(last().err, std::string(kFeedbackVideoNote));
  ASSERT_EQ(server.count("/report"), 2u);
  const auto seen = server.requests();
  // The two requests differ in form: the one with the video is multipart, while the repeat with
  // only the picture is plain JSON and can be parsed whole.
  EXPECT_NE(seen[0].header("content-type").find("multipart/form-data"), std::string::npos);
  const auto second = nlohmann::json::parse(seen[1].body);
  ASSERT_EQ(second["images"].size(), 1u);
  EXPECT_EQ(second["images"][0]["mime"], "image/png");

  // Without a video a 413 is a plain failure with the three choices.
  server.program("/report", {413, "{}"});
  chat->addPendingForTesting(chatPicture());
  chat->setDraft("picture alone");
  chat->send();
  ASSERT_TRUE(settled(false));
  EXPECT_NE(last().err->find("HTTP 413"), std::string::npos);
  EXPECT_TRUE(chat->canResend(last().ts));
  // The single programmed 413 is used up by now, so the same message with the same picture goes
  // through.
  chat->resend(last().ts);
  ASSERT_TRUE(settled(true));
}

TEST_F(ChatModel, TheVideoFallbackReadsExactlyThreeDigits) {
  // The status is read from the reason's text, with exact case: "HTTP " and then three digits that
  // no fourth follows. "HTTP 4130" therefore does not count as 413, "HTTP 41" is too short, and
  // 404 is well formed but not among 400, 413 and 415, the codes that drop the videos here.
  const std::pair<const char*, bool> cases[] = {
      {"the attachments are too large for the server (HTTP 413)", true},
      {"the server rejected the report (HTTP 400)", true},
      {"the server does not accept this attachment type (HTTP 415)", true},
      {"the server rejected the report (HTTP 4130)", false},
      {"HTTP 41", false},
      {"the server rejected the report (HTTP 404)", false},
      {"http 413", false},
      {"", false},
  };
  for (const auto& [reason, drops] : cases) EXPECT_EQ(feedbackReasonDropsVideos(reason), drops) << reason;
}

TEST_F(ChatModel, EditAgainPutsTheMessageBack) {
  // Refused messages keep their records without touching the network.
  for (int i = 0; i < 3; ++i) chat->addPendingForTesting(chatPicture(5242881));
  chat->setDraft("");
  chat->send();
  // The time stamps are kept because editAgain finds a message by its ts; the two sends leave one
  // record with three pictures and one with a single picture.
  const double attachmentOnly = last().ts;
  chat->setDraft("words");
  chat->addPendingForTesting(chatPicture(5242881));
  chat->send();
  const double words = last().ts;
  // Old words go after the current draft on a new line, and pictures are added up to six. So 5
  // pending and 3 restored give 6, not 8, and "x" becomes "x\nwords". The placeholder of an
  // attachment-only message is never put into the draft: "abc" gets just a line break and an empty
  // draft stays empty.
  struct {
    double ts;
    std::string draft;
    int pendingBefore;
    std::string draftAfter;
    std::size_t pendingAfter;
  } const cases[] = {
      {attachmentOnly, "abc", 0, "abc\n", 3},
      {attachmentOnly, "", 5, "", 6},
      {words, "", 0, "words", 1},
      {words, "x", 6, "x\nwords", 6},
  };
  // Each message is edited more than once, which works because editAgain copies from the record
  // and does not use it up.
  for (const auto& c : cases) {
    while (!chat->pending().empty()) chat->removePending(0);
    for (int i = 0; i < c.pendingBefore; ++i) chat->addPendingForTesting(chatPicture());
    chat->setDraft(c.draft);
    chat->editAgain(c.ts);
    EXPECT_EQ(chat->draft(), c.draftAfter);
    EXPECT_EQ(chat->pending().size(), c.pendingAfter);
  }
  EXPECT_TRUE(chat->canResend(words)) << "the record stays";
}

TEST_F(ChatModel, HistoryKeepsTheLast50ClearsAndSurvivesABadValue) {
  for (int i = 1; i <= 60; ++i) {
    chat->addPendingForTesting(chatPicture(5242881));  // refused: no network needed
    chat->setDraft("line " + std::to_string(i));
    chat->send();
  }
  EXPECT_EQ(chat->history().size(), 60u);
  {
    VXMFeedbackChatVM again(*queue, *store);
    ASSERT_EQ(again.history().size(), 50u);
    EXPECT_EQ(again.history().front().text, "line 11");
    EXPECT_EQ(again.history().back().text, "line 60");
  }
  chat->clearConversation();
  // Clearing saves an empty list rather than removing the key.
  EXPECT_EQ(store->data(kFeedbackChatHistoryKey), std::string("[]"));
  EXPECT_TRUE(VXMFeedbackChatVM(*queue, *store).history().empty());

  // An object in place of a list, text that is no JSON, and a list whose second entry has a wrong
  // type. One bad entry discards the whole history, including the good entry before it.
  for (const char* bad : {"{\"text\":1}", "not json", "[{\"text\":\"a\"},{\"imageCount\":\"x\"}]"}) {
    store->set_data(kFeedbackChatHistoryKey, bad);
    VXMFeedbackChatVM broken(*queue, *store);
    EXPECT_TRUE(broken.history().empty()) << bad;
    EXPECT_EQ(store->data(kFeedbackChatHistoryKey), std::string(bad)) << "left until the next save";
  }
}

TEST_F(ChatModel, AttachmentSlotsByRoad) {
  const fs::path png = dir / "a.png";
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(png.string())));
  for (int i = 0; i < 5; ++i) chat->addPendingForTesting(chatPicture());
  // Five slots are taken, so the first file gets the sixth and the other two are refused. The
  // files are taken in order until the slots run out.
  chat->addFiles({png, png, png});
  EXPECT_EQ(chat->pending().size(), 6u);
  EXPECT_EQ(chat->attachNotice(),
            std::string("Only 6 attachments per message \u2014 \u201ca.png\u201d was not added."));
  chat->addPastedImages({image});
  EXPECT_EQ(chat->attachNotice(), std::string("Only 6 attachments per message \u2014 extra images were not added."));
  // Artwork reports the refusal through its return value as well, so the caller can tell that
  // nothing was attached.
  EXPECT_FALSE(chat->addArtwork("<svg/>", "selection-7.svg"));
  // With six attachments the valid indices are 0 to 5.
  chat->removePending(6);
  EXPECT_EQ(chat->pending().size(), 6u) << "an index past the end changes nothing";

  // A one-page PDF needs two slots.
  const fs::path pdf = dir / "x.pdf";
  chatWriteFile(pdf, "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                     "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
  // Leaves one free slot. The PDF becomes two attachments, which are added together or not at all,
  // so the count stays at 5.
  chat->removePending(0);
  chat->addFiles({pdf});
  EXPECT_EQ(chat->pending().size(), 5u);
  EXPECT_EQ(chat->attachNotice(), std::string("\u201cx.pdf\u201d needs 2 attachment slots and only 1 are left \u2014 "
                                              "send it in a separate message."));
  // Now four are left and the pair fits exactly, at indices 4 and 5: the picture of the page
  // first, then the zipped document.
  chat->removePending(0);
  chat->addFiles({pdf});
  ASSERT_EQ(chat->pending().size(), 6u);
  EXPECT_EQ(chat->pending()[4].name, "x.png");
  EXPECT_EQ(chat->pending()[5].name, "x.pdf.zip");
  EXPECT_TRUE(chat->pending()[5].isArchive);

  // Problem-free files clear an earlier notice.
  while (!chat->pending().empty()) chat->removePending(0);
  chat->addFiles({png});
  EXPECT_FALSE(chat->attachNotice().has_value());
}

TEST_F(ChatModel, SendingWaitsForAVideoAndDroppedNamesStayNames) {
  if (!chatHasProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg makes the test video";
  const fs::path clip = chatMakeVideo(dir / "clip.mov", 2, 320, 240, true);
  ASSERT_FALSE(clip.empty());
  chat->addFiles({clip});
  // The job is listed as soon as addFiles returns, while the video becomes a pending attachment
  // only when its compression has ended.
  ASSERT_EQ(chat->videoJobs().size(), 1u);
  EXPECT_EQ(chat->videoJobs()[0].name, "clip.mov");
  chat->setDraft("text");
  // A send during compression is refused as a whole. The draft stays and no history entry is made,
  // so the user can send again once the video is ready.
  chat->send();
  EXPECT_EQ(chat->attachNotice(), std::string(kFeedbackWaitForVideo));
  EXPECT_TRUE(chat->history().empty());
  EXPECT_EQ(chat->draft(), "text");
  ASSERT_TRUE(pumpUntil([&] { return chat->videoJobs().empty(); }, 120));
  ASSERT_EQ(chat->pending().size(), 1u);
  const auto& video = chat->pending()[0];
  EXPECT_EQ(video.name, "clip.mp4");
  EXPECT_TRUE(video.isVideo);
  EXPECT_NEAR(*video.duration, 2, 0.1);
  // Only the start of the note is compared, because the size after it depends on the encoder.
  EXPECT_EQ(video.note->rfind("compressed to 320\u00d7240, ", 0), 0u) << *video.note;

  // Dropped data: only the name's last component, in the private folder.
  const std::pair<const char*, const char*> safe[] = {
      {"../../etc/passwd", "passwd"}, {"..", "dropped-file"}, {".", "dropped-file"}, {"", "dropped-file"},
      {"a/b/shot.png", "shot.png"}, {"dir/", "dropped-file"}};
  // Only the part after the last slash is kept. "dir/" has nothing there, and "." and ".." would
  // name folders, so these get the fixed fallback name.
  for (const auto& [given, kept] : safe) EXPECT_EQ(feedbackSafeDropName(given), kept) << given;
  QImage image(2, 2, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  while (!chat->pending().empty()) chat->removePending(0);
  chat->addDroppedData("../../up/there", "image/png", bytes.toStdString());
  ASSERT_EQ(chat->pending().size(), 1u) << chat->attachNotice().value_or("");
  const std::string name = chat->pending()[0].name;
  // A UUID in text form has 36 characters and "-there.png" has 10, so the name is 46 long. The
  // UUID keeps equal names apart, and the extension comes from the type, since the given name has
  // none.
  EXPECT_EQ(name.size(), 36u + std::string("-there.png").size()) << name;
  EXPECT_EQ(name.substr(36), "-there.png");
  EXPECT_TRUE(fs::exists(*feedbackTempFolder() / name));
  // The folder is open to its owner alone (mode 0700), as it holds the user's attachments.
  EXPECT_EQ(fs::status(*feedbackTempFolder()).permissions() & fs::perms::all, fs::perms::owner_all);

  // Onto a full disk: nothing is attached, the notice says why and no part
  // of the file is left.
  const auto files = [] {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(*feedbackTempFolder())) names.insert(e.path().filename().string());
    return names;
  };
  const std::set<std::string> before = files();
  {
    // No file may grow past 16 bytes within this block, and any PNG is longer than that, so the
    // write fails partway. The limit ends with the block, before the folder is listed again.
    test::FileSizeLimit full(16);
    chat->addDroppedData("full.png", "image/png", bytes.toStdString());
  }
  EXPECT_EQ(chat->pending().size(), 1u);
  EXPECT_EQ(chat->attachNotice().value_or(""), "\u201cfull.png\u201d: it could not be stored (File too large).");
  EXPECT_EQ(files(), before);
}

TEST_F(ChatModel, AFinishedVideoOverTheLimitOrPastSixSlotsIsDropped) {
  const fs::path source = dir / "clip.mov";
  // Builds a finished compression by hand, with a real file of the given size, so that
  // finishVideoJob can be called without an encoder and the removal of the file can be seen.
  auto output = [&](std::size_t bytes) {
    VXMVideoCompressor::Output out;
    out.url = dir / ("out-" + std::to_string(bytes) + ".mp4");
    chatWriteFile(out.url, std::string(bytes, 'v'));
    out.bytes = static_cast<int64_t>(bytes);
    out.durationSeconds = 12;
    out.plan = {640, 360, 800000, 0, 0};
    return out;
  };
  // 20971521 is 20 x 1024 x 1024 + 1. The finished file is measured again here, because the
  // planner's size was only an estimate.
  const auto tooBig = output(20971521);
  chat->finishVideoJob("job-1", source, tooBig);
  EXPECT_EQ(chat->attachNotice(),
            std::string("\u201cclip.mov\u201d: This video is too long to send (max 20 MB after compression)."));
  EXPECT_FALSE(fs::exists(tooBig.url)) << "the output file is removed";
  EXPECT_TRUE(chat->pending().empty());

  // The string alternative carries a failure reason; the model puts the source's name in front and
  // a full stop behind it.
  chat->finishVideoJob("job-2", source, std::string("could not be read to the end"));
  EXPECT_EQ(chat->attachNotice(), std::string("\u201cclip.mov\u201d: could not be read to the end."));

  const auto fits = output(1000);
  chat->finishVideoJob("job-3", source, fits);
  ASSERT_EQ(chat->pending().size(), 1u);
  // Sizes in the note are decimal, so 1000 bytes read as 1 KB. The success also clears the notice
  // left by the job before.
  EXPECT_EQ(chat->pending()[0].note, std::string("compressed to 640\u00d7360, 1 KB, audio removed to fit"));
  EXPECT_FALSE(chat->attachNotice());

  for (int i = 0; i < 5; ++i) chat->addPendingForTesting(chatPicture());
  // One video and five pictures fill all six slots. Slots can fill up while a video is being
  // compressed, so the count is checked again when the job ends.
  chat->finishVideoJob("job-4", source, output(1000));
  EXPECT_EQ(chat->pending().size(), 6u);
  EXPECT_EQ(chat->attachNotice(),
            std::string("Only 6 attachments per message \u2014 \u201cclip.mov\u201d was not added."));
}
