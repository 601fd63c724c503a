// Dropped web links against a loopback web server: the name from the link
// (its last component only) or from the answer's type, the size cap, other
// schemes ignored; and an outcome for a time stamp no line carries.
#include <gtest/gtest.h>

#include <httplib.h>

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/qt/user_defaults.h"
#include "services/feedback/chat/feedback_chat.h"
#include "services/feedback/chat/feedback_temp.h"
#include "tests/app/feedback/feedback_server.h"
#include "tests/services/feedback_chat/chat_test_support.h"

namespace {

namespace fs = std::filesystem;

// Serves small pictures from a loopback web server, drops links to them on a feedback chat, and
// checks which files end up pending. The fixture builds the settings store, the queue and the chat
// in a fresh folder, registers the web routes and then starts the server thread. A drop is
// answered at once and the download arrives later, so the tests pump the event loop before they
// look at the pending files or the notice. The last test leaves the web server out of it and sends
// a message straight through the queue.
std::string webDropPicture(const char* format) {
  QImage image(6, 4, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes.toStdString();
}

struct WebDrop : FeedbackTest {
  fs::path dir;
  std::unique_ptr<platform::UserDefaults> store;
  std::unique_ptr<VXMFeedbackQueue> queue;
  std::unique_ptr<VXMFeedbackChatVM> chat;
  httplib::Server web;
  std::thread serving;
  int port = 0;

  void SetUp() override {
    // The application comes first, before the base fixture and the chat, both of which are set up
    // on top of it.
    chatTestApp();
    FeedbackTest::SetUp();
    char tmpl[] = "/tmp/vxm-webdrop-XXXXXX";
    // mkdtemp writes the generated name into tmpl itself, so the template has to be a writable
    // array and not a literal.
    dir = ::mkdtemp(tmpl);
    store = std::make_unique<platform::UserDefaults>((dir / "defaults.ini").string());
    queue = std::make_unique<VXMFeedbackQueue>(dir / "feedback-outbox");
    // The chat is handed the queue and the store by reference, so both are made before it, and
    // TearDown resets the chat before the queue.
    chat = std::make_unique<VXMFeedbackChatVM>(*queue, *store);
    const std::string jpeg = webDropPicture("JPEG"), png = webDropPicture("PNG");
    // The handlers hold their own copies of the bytes, because they run on the server thread after
    // SetUp's locals are gone.
    web.Get("/pictures/shot", [jpeg](const httplib::Request&, httplib::Response& r) { r.set_content(jpeg, "image/jpeg"); });
    web.Get(R"(/files/.*)", [png](const httplib::Request&, httplib::Response& r) { r.set_content(png, "image/png"); });
    web.Get("/missing.png", [](const httplib::Request&, httplib::Response& r) {
      r.status = 404;
      r.set_content("<html>not here</html>", "text/html");
    });
    web.Get("/huge.png", [](const httplib::Request&, httplib::Response& r) {
      // One byte over the limit, the smallest body that must be refused. The bytes are no real
      // picture; only the declared type says so.
      r.set_content(std::string(kFeedbackWebDropLimit + 1, 'x'), "image/png");
    });
    // Binding before the thread starts means the port is known to link() as soon as SetUp returns.
    port = web.bind_to_any_port("127.0.0.1");
    serving = std::thread([this] { web.listen_after_bind(); });
  }
  void TearDown() override {
    // stop() makes listen_after_bind return. Joining first would wait forever, and destroying the
    // thread unjoined would end the program.
    web.stop();
    serving.join();
    chat.reset();
    queue.reset();
    fs::remove_all(dir);
    FeedbackTest::TearDown();
  }
  QUrl link(const std::string& path) const {
    return QUrl(QString::fromStdString("http://127.0.0.1:" + std::to_string(port) + path));
  }
  // Drops the link and waits for the download to come back.
  bool dropLink(const std::string& path) {
    QMimeData data;
    data.setUrls({link(path)});
    // This is the immediate answer to the drop. True means the link was taken up, not that a file
    // was added: the oversized picture also gives true.
    const bool taken = chat->handleDrop(data);
    pumpFor(0.6);
    return taken;
  }
};

}  // namespace

TEST_F(WebDrop, NamesComeFromTheLinkOrTheAnswersType) {
  const struct {
    const char* path;
    const char* suffix;
  } cases[] = {
      {"/pictures/shot", "-dropped-image.jpg"},
      {"/files/report%2F..%2F..%2Fevil.png", "-evil.png"},
      {"/missing.png", "-missing.png"},  // an error page is taken as the file the link names
  };
  for (const auto& c : cases) {
    while (!chat->pending().empty()) chat->removePending(0);
    ASSERT_TRUE(dropLink(c.path)) << c.path;
    // Either a pending file or a notice ends the wait, so a refused download fails at once with
    // its notice instead of running into the timeout.
    ASSERT_TRUE(pumpUntil([&] { return !chat->pending().empty() || chat->attachNotice(); }, 10)) << c.path;
    ASSERT_FALSE(chat->pending().empty()) << c.path << ": " << chat->attachNotice().value_or("");
    const std::string name = chat->pending()[0].name;
    // The first 36 characters are passed over and the rest must match exactly. The encoded link
    // decodes to report/../../evil.png, whose last component gives "-evil.png", with nothing left
    // of the folders before it.
    EXPECT_EQ(name.substr(36), c.suffix) << name;
    EXPECT_TRUE(fs::exists(*feedbackTempFolder() / name)) << "written inside the private folder";
  }
}

TEST_F(WebDrop, TooLargeAndOtherSchemesAddNothing) {
  ASSERT_TRUE(dropLink("/huge.png"));
  // A further second of events, so that a file or a notice arriving late would still be caught by
  // the checks below.
  pumpFor(1.0);
  EXPECT_TRUE(chat->pending().empty());
  EXPECT_FALSE(chat->attachNotice());
  QMimeData other;
  other.setUrls({QUrl("ftp://127.0.0.1/x.png")});
  // Refused in the answer itself, so there is no download to wait for.
  EXPECT_FALSE(chat->handleDrop(other));
  QMimeData text;
  text.setText("just words");
  EXPECT_FALSE(chat->handleDrop(text));
}

TEST_F(WebDrop, AnOutcomeForAnUnknownTimeStampChangesAndSavesNothing) {
  FeedbackServer server;
  useBackend(server.base());
  queue->start();
  std::optional<VXMFeedbackDelivery> first;
  // The message goes to the queue directly and not through the chat, so the chat has no line
  // stamped 424242.
  queue->enqueue({{"type", "feedback"}, {"message", "from elsewhere"}}, [&](const VXMFeedbackDelivery& d) { first = d; },
                 424242.0);
  // Wait for the delivery first; before it, the empty history and the missing key would prove
  // nothing.
  ASSERT_TRUE(pumpUntil([&] { return first.has_value(); }));
  EXPECT_EQ(*first, VXMFeedbackDelivery::delivered());
  EXPECT_TRUE(chat->history().empty());
  EXPECT_FALSE(store->contains(kFeedbackChatHistoryKey)) << "nothing saved";
}
