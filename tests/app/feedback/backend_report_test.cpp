// The backend's values (addresses, the key's move to the key store, the
// device id, the channel), the report and its acceptance rule, and the
// history entry's JSON.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <string>

#include "app/feedback/feedback_backend.h"
#include "app/feedback/feedback_report.h"
#include "tests/app/feedback/feedback_test_support.h"

namespace {

// The data is a std::string so that a caller can give a length and include zero bytes. The name
// doubles as the id.
VXMFeedbackAttachment reportAttachment(const char* name, const char* mime, std::string data) {
  VXMFeedbackAttachment a;
  a.id = name;
  a.name = name;
  a.mime = mime;
  a.data = std::move(data);
  return a;
}

}  // namespace

using BackendValues = FeedbackTest;

TEST_F(BackendValues, TheAddressIsTrimmedAndNothingIsBuiltIn) {
  const struct {
    const char* stored;
    const char* endpoint;
  } cases[] = {
      {nullptr, ""},
      {"  \n", ""},
      {" https://fb.example.org\n", "https://fb.example.org"},
      {"https://fb.example.org/", "https://fb.example.org/"},
  };
  // A null entry removes the setting instead of writing an empty one, so absent and blank are
  // separate cases that both give an empty endpoint.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(absent)");
    if (c.stored)
      defaults().set_string("VXMFeedbackEndpoint", c.stored);
    else
      defaults().remove("VXMFeedbackEndpoint");
    EXPECT_EQ(feedbackEndpoint(), c.endpoint);
  }
  // Paths are appended as they are: a trailing slash gives a double one.
  EXPECT_EQ(feedbackURL("https://fb.example.org/", "/report"), "https://fb.example.org//report");
}

TEST_F(BackendValues, AKeyTravelsOnlyOverTLSOrToThisMachine) {
  const struct {
    const char* endpoint;
    bool safe;
  } cases[] = {
      {"https://fb.example.org", true},   {"HTTPS://fb.example.org:8443/api", true},
      {"http://127.0.0.1:8080", true},    {"http://localhost:9", true},
      {"http://[::1]:9", true},           {"http://127.9.9.9", true},
      {"http://fb.example.org", false},   {"http://10.0.0.1", false},
      {"ftp://127.0.0.1", false},         {"fb.example.org", false},
      {"", false},                        {"http://127.0.0.1.example.org", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    EXPECT_EQ(feedbackEndpointIsSafe(c.endpoint), c.safe);
    // A refused address gives an empty URL, so a caller that goes straight to feedbackURL meets
    // the same rule.
    EXPECT_EQ(feedbackURL(c.endpoint, "/report").empty(), !c.safe);
  }
}

TEST_F(BackendValues, TheIngestKeyMovesFromTheDefaultsToTheKeyStore) {
  EXPECT_EQ(feedbackIngestKey(), "") << "no key is built in";
  defaults().set_string("VXMFeedbackIngestKey", "  0123abcd \n");
  // Reading the key is what moves it: the value is trimmed, put in the key store and taken out of
  // the defaults. The second read below therefore has only the store to draw on.
  EXPECT_EQ(feedbackIngestKey(), "0123abcd");
  EXPECT_FALSE(defaults().contains("VXMFeedbackIngestKey")) << "the key is no longer kept in the clear";
  EXPECT_EQ(keys->get(kFeedbackKeyService, kFeedbackKeyAccount).secret, "0123abcd");
  EXPECT_EQ(feedbackIngestKey(), "0123abcd");
  // A key already in the store wins over a value left in the defaults.
  defaults().set_string("VXMFeedbackIngestKey", "other");
  EXPECT_EQ(feedbackIngestKey(), "0123abcd");
  // and the copy left there (a move whose removal never ran) is not kept in the clear.
  EXPECT_FALSE(defaults().contains("VXMFeedbackIngestKey"));
  // The same move in its separate steps: read the old setting, settle it against the key store,
  // then forget it. The copy goes even when it equals the stored key.
  defaults().set_string("VXMFeedbackIngestKey", "0123abcd");
  FeedbackLegacyIngestKey legacy = feedbackLegacyIngestKey(defaults());
  EXPECT_EQ(feedbackIngestKey(legacy, *keys), "0123abcd");
  feedbackForgetLegacyIngestKey(defaults(), legacy);
  EXPECT_FALSE(defaults().contains("VXMFeedbackIngestKey"));
}

TEST_F(BackendValues, TheDeviceIdIsMadeOnceAndAnOldOneIsMoved) {
  // An empty stored id counts as none, so a new one is made and written back. Without that write
  // each call would give another id.
  defaults().set_string("VXMDeviceId", "");
  const std::string made = feedbackDeviceId();
  // 36 characters is the length of a UUID in text form, 32 hex digits and 4 hyphens. The next
  // check wants its letters in upper case.
  EXPECT_EQ(made.size(), 36u);
  EXPECT_EQ(made, QString::fromStdString(made).toUpper().toStdString());
  EXPECT_EQ(defaults().string("VXMDeviceId"), made);
  EXPECT_EQ(feedbackDeviceId(), made);

  // The id made above has to go first, or it would be found before the older setting. Taking over
  // the old id also removes the old setting.
  defaults().remove("VXMDeviceId");
  defaults().set_string("VXMFeedbackDeviceID", "TICKET-ID");
  EXPECT_EQ(feedbackDeviceId(), "TICKET-ID");
  EXPECT_FALSE(defaults().contains("VXMFeedbackDeviceID"));
  // A stored id is taken as it is.
  defaults().set_string("VXMDeviceId", " odd id ");
  // Unlike the address and the key, the id is not trimmed.
  EXPECT_EQ(feedbackDeviceId(), " odd id ");
}

TEST_F(BackendValues, VersionTextsAndChannel) {
  // Only the exact text "dev" selects the dev channel. Another case, an unknown word or an empty
  // setting falls back to release.
  for (const auto& [setting, channel] : {std::pair{"dev", "dev"}, {"release", "release"}, {"", "release"},
                                         {"Dev", "release"}, {"beta", "release"}})
    EXPECT_EQ(buildChannelOf(setting), channel) << setting;
  EXPECT_FALSE(appVersionString().empty());
  EXPECT_FALSE(osVersionString().empty());
  // With position 0, rfind tests only the start of the text, so this says that it does not begin
  // with "macOS".
  EXPECT_EQ(osVersionString().rfind("macOS", 0), std::string::npos);
  EXPECT_EQ(feedbackBundleIdentifier(), fallbackBundleIdentifier);
  EXPECT_TRUE(sendDiagnosticLogsEnabled()) << "on when absent";
  defaults().set_boolean("VXMSendDiagnosticLogs", false);
  EXPECT_FALSE(sendDiagnosticLogsEnabled());
}

// The limits are inclusive and depend on the kind: 5 * 1024 * 1024 = 5242880 bytes for an image,
// 20 * 1024 * 1024 = 20971520 for a video. Empty data is refused for both, and a type outside the
// accepted ones is refused at any size, as image/tiff is at 10 bytes.
TEST(FeedbackReport, TheAcceptanceRule) {
  const struct {
    const char* mime;
    std::size_t bytes;
    bool accepted;
  } cases[] = {
      {"image/png", 5242880, true},        {"image/png", 5242881, false},   {"image/png", 0, false},
      {"IMAGE/PNG", 10, true},             {"image/svg+xml", 1, true},      {"video/quicktime", 20971520, true},
      {"video/quicktime", 20971521, false}, {"video/mp4", 0, false},        {"application/pdf", 10, false},
      {"image/tiff", 10, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isAcceptedAttachment(c.mime, c.bytes), c.accepted) << c.mime << " " << c.bytes;
}

TEST(FeedbackReport, ThePayloadCarriesTheFactsAndTheAttachmentsInOrder) {
  const nlohmann::json context = {{"where", "test"}};
  const auto empty = makeFeedbackPayload("hello", {}, context);
  ASSERT_TRUE(empty);
  // The ten keys listed below and "images", which is present as an empty array even without
  // attachments.
  EXPECT_EQ(empty->size(), 11u);
  for (const char* key : {"type", "app", "bundle", "repo", "version", "os", "build_type", "message", "ts", "context"})
    EXPECT_TRUE(empty->contains(key)) << key;
  EXPECT_EQ(empty->at("type"), "feedback");
  EXPECT_EQ(empty->at("images"), nlohmann::json::array());
  EXPECT_EQ(empty->at("context"), context);
  EXPECT_TRUE(empty->at("ts").is_number_integer());
  // The payload's time was taken a little earlier than this one, hence the slack of 5000 ms.
  EXPECT_NEAR(double(empty->at("ts").get<long long>()), double(feedbackNowMilliseconds()), 5000);

  // The length 6 is needed because of the zero byte: without it the string would end after "PNG".
  // Six bytes are two groups of three, so the Base64 text below has eight characters and no
  // padding.
  const VXMFeedbackAttachment png = reportAttachment("shot.png", "IMAGE/PNG", std::string("\x89PNG\0\xff", 6));
  // Exactly the largest accepted video, so the encoding is also tried at full size.
  const VXMFeedbackAttachment video = reportAttachment("clip.mov", "video/quicktime", std::string(20971520, 'v'));
  const auto both = makeFeedbackPayload("m", {png, video}, context);
  ASSERT_TRUE(both);
  const nlohmann::json& images = both->at("images");
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].at("name"), "shot.png");
  EXPECT_EQ(images[0].at("mime"), "IMAGE/PNG") << "the type is carried as given";
  EXPECT_EQ(images[0].at("dataB64"), "iVBORwD/");
  EXPECT_EQ(images[1].at("mime"), "video/quicktime");
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(images[1].at("dataB64").get<std::string>())).size(),
            20971520);

  const VXMFeedbackAttachment big = reportAttachment("big.png", "image/png", std::string(5242881, 'x'));
  // The accepted png comes first and is still not sent alone: the result is empty, not a shorter
  // report.
  EXPECT_FALSE(makeFeedbackPayload("m", {png, big}, context)) << "one refused attachment refuses the report";
  EXPECT_FALSE(makeFeedbackPayload("m", {reportAttachment("e.png", "image/png", "")}, context));
}

TEST(FeedbackReport, HistoryEntriesKeepOnlyTheirKeys) {
  VXMFeedbackEntry entry{"hi", 2, std::nullopt, 1700000000123.0, std::nullopt, std::nullopt};
  const nlohmann::json written = entry.toJSON();
  // Members that are not set leave no key at all, rather than a null.
  EXPECT_EQ(written, (nlohmann::json{{"text", "hi"}, {"imageCount", 2}, {"ts", 1700000000123.0}}));
  const auto read = VXMFeedbackEntry::fromJSON(written);
  ASSERT_TRUE(read);
  // These are optionals, so the test is whether they are present: an ok read back as false would
  // count as true here.
  EXPECT_FALSE(read->ok || read->err || read->queued);
  EXPECT_EQ(read->ts, 1700000000123.0);

  entry.ok = false;
  entry.err = "the server is busy";
  entry.queued = true;
  EXPECT_EQ(VXMFeedbackEntry::fromJSON(entry.toJSON())->err, "the server is busy");
  // An unknown key is ignored, and a whole number will do for ts although it is written as a
  // floating one.
  EXPECT_EQ(VXMFeedbackEntry::fromJSON(nlohmann::json{{"text", "x"}, {"imageCount", 0}, {"ts", 1}, {"extra", 1}})->text,
            "x");
  // A missing ts, a text that is a number or a count that is a string refuses the whole entry. No
  // default is filled in.
  for (const nlohmann::json& bad : {nlohmann::json{{"text", "x"}, {"imageCount", 0}},
                                    nlohmann::json{{"text", 1}, {"imageCount", 0}, {"ts", 1}},
                                    nlohmann::json{{"text", "x"}, {"imageCount", "2"}, {"ts", 1}}})
    EXPECT_FALSE(VXMFeedbackEntry::fromJSON(bad)) << bad.dump();
}
