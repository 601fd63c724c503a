// The upload of a stored report: its multipart body byte by byte, the
// reading of an outbox file, the judgement of the server's replies, and the
// POST itself against the loopback backend (headers, the misconfigured
// address, a time-out and a dropped connection).
#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/feedback/feedback_requests.h"
#include "app/feedback/multipart_body.h"
#include "platform/net/http_request.h"
#include "tests/support/held_key_store.h"
#include "tests/support/scratch_folder.h"
#include "tests/app/feedback/feedback_server.h"
#include "tests/app/feedback/feedback_test_support.h"

using nlohmann::json;

namespace {

// Writes the text byte for byte and returns its path. The stream is a temporary, closed at the end
// of its statement, so the file is complete before anyone reads it. The folder is made on the
// first call and kept, and a name used again replaces the earlier file.
std::filesystem::path uploadTestFile(const std::string& name, const std::string& text) {
  static const std::filesystem::path dir = vxmtest::scratchFolder("feedback-upload");
  std::ofstream(dir / name, std::ios::binary) << text;
  return dir / name;
}

}  // namespace

TEST(MultipartBody, VideoDecidesTheForm) {
  // The type is matched without regard to case, and one video among several attachments is enough.
  // A type that is not text, images that are not a list, or no images at all count as no video
  // instead of raising an error.
  const struct {
    json payload;
    bool video;
  } cases[] = {
      {{{"images", {{{"mime", "ViDeO/MP4"}, {"dataB64", ""}}}}}, true},
      {{{"images", {{{"mime", "image/png"}}, {{"mime", "video/quicktime"}}}}}, true},
      {{{"images", {{{"mime", "image/png"}}}}}, false},
      {{{"images", {{{"mime", 5}}}}}, false},
      {{{"images", "video/mp4"}}, false},
      {{{"message", "x"}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(containsVideo(c.payload), c.video) << c.payload.dump();
}

TEST(MultipartBody, FieldsInCodePointOrderThenFilesThenTheClose) {
  // The time stamp has to come out as plain digits: an exponent or a fraction would change the
  // field's text.
  EXPECT_EQ(multipartBody({{"ts", 1700000000123LL}, {"message", "hi"}}, "B"),
            "--B\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\nhi\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"ts\"\r\n\r\n1700000000123\r\n"
            "--B--\r\n");
  // One payload with the awkward cases together: a name holding a quote and a line break, an
  // object as a value, a null, a capital letter, and attachments with and without a name and type.
  const json payload = {
      {"z\"k\r\ney", "line one\nline two"},
      {"context", {{"a", 1}}},
      {"none", nullptr},
      {"Upper", true},
      {"images", {{{"name", "my \"clip\"\n.mp4"}, {"mime", "video/mp4"}, {"dataB64", "AAEC/w=="}}, {{"dataB64", ""}}}},
  };
  // In names a double quote becomes a single one and CR and LF each become a space, hence the two
  // spaces in "z'k  ey"; unescaped, they would break the part's header. Values keep their line
  // breaks. "Upper" sorts before "context" because capitals have lower code points, and the null
  // field is left out. The file bytes need an explicit length of 4, since they begin with a zero
  // byte that would end a plain literal. An attachment without name, type or content still gets a
  // part, with default labels.
  EXPECT_EQ(multipartBody(payload, "B"),
            std::string("--B\r\nContent-Disposition: form-data; name=\"Upper\"\r\n\r\ntrue\r\n"
                        "--B\r\nContent-Disposition: form-data; name=\"context\"\r\n\r\n{\"a\":1}\r\n"
                        "--B\r\nContent-Disposition: form-data; name=\"z'k  ey\"\r\n\r\nline one\nline two\r\n"
                        "--B\r\nContent-Disposition: form-data; name=\"images\"; filename=\"my 'clip' .mp4\"\r\n"
                        "Content-Type: video/mp4\r\n\r\n") +
                std::string("\x00\x01\x02\xff", 4) +
                "\r\n--B\r\nContent-Disposition: form-data; name=\"images\"; filename=\"attachment\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\n\r\n--B--\r\n");
  // An empty list of images adds no part and leaves no trace in the body.
  EXPECT_EQ(multipartBody({{"message", "m"}, {"images", json::array()}}, "B"),
            "--B\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\nm\r\n--B--\r\n");
}

TEST(MultipartBody, NumberForms) {
  // Whole doubles lose their fraction, so 3.0 gives "3". The change of form lies at 1e15:
  // 999999999999999.0 is still written in digits, 1e15 itself with an exponent. A null has no text
  // at all, which is what leaves its field out of the body; a list becomes compact JSON.
  const struct {
    json value;
    std::optional<std::string> text;
  } cases[] = {
      {0.5, "0.5"},     {3.0, "3"},        {-42, "-42"},         {1e15, "1e+15"},        {999999999999999.0, "999999999999999"},
      {0.1, "0.1"},     {true, "true"},    {false, "false"},     {nullptr, std::nullopt}, {"t", "t"},
      {json::array({1, "a"}), "[1,\"a\"]"},
  };
  for (const auto& c : cases) EXPECT_EQ(formFieldText(c.value), c.text) << c.value.dump();
}

TEST(MultipartBody, OneUndecodableAttachmentDiscardsTheBody) {
  // The decoding is strict: padding in the middle, a line break between valid characters, a number
  // in place of text, and missing data each count as undecodable. Missing data differs from empty
  // data, which is accepted as a file of no bytes.
  for (const json& bad : {json{{"dataB64", "AA=A"}}, json{{"dataB64", "AA\nAA"}}, json{{"dataB64", 12}},
                          json{{"name", "x"}}, json::object()}) {
    // The first attachment is good, so the test shows that the body is given up whole and not sent
    // with the bad part left out.
    const json payload = {{"message", "m"}, {"images", {{{"mime", "video/mp4"}, {"dataB64", "AAAA"}}, bad}}};
    EXPECT_FALSE(multipartBody(payload, "B")) << bad.dump();
  }
}

TEST(OutboxRequest, ReadsTheStoredReport) {
  // The id is stored as a double, and the mixed-case type still has to choose the multipart form.
  const json video = {{"id", 17.0}, {"payload", {{"message", "m"}, {"images", {{{"mime", "Video/MP4"}, {"dataB64", "AAAA"}}}}}}};
  const auto multipart = outboxRequestBody(uploadTestFile("video.json", video.dump()));
  ASSERT_TRUE(multipart);
  EXPECT_EQ(multipart->id, 17.0);
  // An assertion that stops the test, because the boundary is cut out of this text below.
  ASSERT_EQ(multipart->contentType.rfind("multipart/form-data; boundary=----vxmFeedback", 0), 0u);
  const std::string boundary = multipart->contentType.substr(multipart->contentType.find('=') + 1);
  EXPECT_EQ(boundary.size(), std::string("----vxmFeedback").size() + 32);
  // The fixed prefix "----vxmFeedback" is 15 characters long; the 32 after it must be capital hex
  // digits.
  const std::string hex = boundary.substr(15);
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
  // Ties the header to the body: if the two used different boundaries, the server could not split
  // the parts.
  EXPECT_EQ(multipart->body.rfind("--" + boundary + "\r\n", 0), 0u);
  EXPECT_NE(outboxRequestBody(uploadTestFile("video.json", video.dump()))->contentType, multipart->contentType)
      << "a fresh boundary for every request";

  // A still image goes as JSON, and the body is the payload alone, without the id and the rest of
  // the stored file around it.
  const json png = {{"payload", {{"message", "m"}, {"images", {{{"mime", "image/png"}, {"dataB64", "AAAA"}}}}}}};
  const auto plain = outboxRequestBody(uploadTestFile("png.json", png.dump()));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->id, 0.0) << "no id reads as 0";
  EXPECT_EQ(plain->contentType, "application/json");
  // Compared as parsed values, so spacing and the order of keys in the body are free.
  EXPECT_EQ(json::parse(plain->body), png.at("payload"));

  // An empty file, text that is not JSON, a list at the top, no payload, and a payload that is not
  // an object: each gives no request.
  for (const char* junk : {"", "not json", "[1,2]", "{\"id\":1}", "{\"payload\":\"text\"}"})
    EXPECT_FALSE(outboxRequestBody(uploadTestFile("junk.json", junk))) << junk;
  EXPECT_FALSE(outboxRequestBody(std::filesystem::path(vxmtest::scratchFolder("feedback-upload")) / "missing.json"));
  // The file itself reads well, but its video cannot be decoded, so the failure of the multipart
  // body becomes a failure of the whole read.
  const json badVideo = {{"payload", {{"images", {{{"mime", "video/mp4"}, {"dataB64", "%%%"}}}}}}};
  EXPECT_FALSE(outboxRequestBody(uploadTestFile("bad.json", badVideo.dump())));
}

TEST(OutboxRequest, AnyLayoutOfTheFileGivesThePayloadAndItsId) {
  // Covers spacing, a leading byte order mark, escaped keys and slashes, deep nesting and numbers
  // too small for a double, which are accepted. Of a repeated key the last one counts, so ids 7
  // and 8 give 8. An id stored as text reads as 0, and the payload is still sent.
  const struct {
    const char* text;
    double id;
  } cases[] = {
      {R"({"attempts":0,"enqueuedAt":1,"id":1700000000123,"payload":{"message":"m","images":[{"mime":"image/png","dataB64":"AAAA"}]}})",
       1700000000123},
      {"{\n  \"payload\" : { \"message\" : \"a\\\"b\\u00e9\\n\", \"n\": [1, -2.5e3, true, null] } ,\n  \"id\": 3.5 }\n", 3.5},
      {"\xEF\xBB\xBF{\"id\":2,\"payload\":{\"message\":\"bom\"}}", 2},
      {R"({"payload":{"message":"first"},"payload":{"message":"second"},"id":4})", 4},
      {R"({"p\u0061yload":{"message":"escaped key"},"id":5})", 5},
      {R"({"id":"6","payload":{"message":"text id"}})", 0},
      {R"({"id":7,"id":8,"payload":{"message":"\ud83d\ude00","deep":[[[[{"a":[{}]}]]]]}})", 8},
      {R"({"payload":{"images":[{"mime":"video\/mp4","dataB64":"AAAA"}]},"id":9})", 9},
      {R"({"tiny":1e-400,"payload":{"n":-2e-330},"id":10})", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto request = outboxRequestBody(uploadTestFile("layout.json", c.text));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->id, c.id);
    // The full parser is the reference: whatever way the request finds the payload, it has to
    // agree with this one.
    const json stored = json::parse(c.text);
    if (request->contentType == "application/json") {
      EXPECT_EQ(json::parse(request->body), stored.at("payload"));
    } else {
      // A multipart body has a fresh boundary each time and cannot be compared with a fixed text,
      // so this branch checks that the form was the right choice.
      EXPECT_TRUE(containsVideo(stored.at("payload")));
    }
  }
  // In order: a missing closing brace, text after the end, a byte that is not UTF-8, a number with
  // a leading zero, and a raw tab inside a string. The payload is readable in several of these,
  // yet the file is refused as a whole.
  for (const char* broken : {R"({"id":1,"payload":{"message":"m"})", R"({"id":1,"payload":{"message":"m"}} x)",
                             "{\"id\":1,\"payload\":{\"message\":\"\xff\"}}", R"({"id":01,"payload":{}})",
                             R"({"id":1,"payload":{"message":"tab	inside"}})",
                             // A number past a double's range, which the full parser refuses, anywhere.
                             R"({"":1e407,"payload":{}})", R"({"payload":{"n":[-2E+309]},"id":1})",
                             R"({"id":1e999,"payload":{}})"})
    EXPECT_FALSE(outboxRequestBody(uploadTestFile("broken.json", broken))) << broken;
}

TEST(ReplyJudgement, EveryRow) {
  using D = VXMFeedbackDelivery;
  // Builds a reply that did arrive, with the given status and body.
  const auto answer = [](long status, std::string body = {}) {
    VXMHTTPResponse r;
    r.reached = true;
    r.status = status;
    r.body = std::move(body);
    return r;
  };
  // `reached` is left unset here, so the status plays no part and the transport's own error text
  // goes into the reason.
  VXMHTTPResponse offline;
  offline.error = "Could not connect to the server";
  VXMHTTPResponse garbled;
  garbled.notHTTP = true;
  // 200 to 299 is delivered; 408, 429 and 503 stay queued for another try; the other statuses,
  // among them 302, 101 and 600, fail for good. The server's "error" text is added after a dash if
  // it is a string: HTML or the number 7 adds nothing, and for 413 it is left out even though the
  // reply has one.
  const struct {
    VXMHTTPResponse response;
    D outcome;
  } cases[] = {
      {offline, D::queued("network error \u2014 Could not connect to the server")},
      {garbled, D::queued("no response from the server")},
      {answer(200), D::delivered()},
      {answer(204), D::delivered()},
      {answer(299), D::delivered()},
      {answer(408), D::queued("the server is busy (HTTP 408) \u2014 will retry")},
      {answer(503), D::queued("the server is busy (HTTP 503) \u2014 will retry")},
      {answer(429), D::queued("too many reports in a short time \u2014 will retry (HTTP 429)")},
      {answer(401, "<html>"), D::failedPermanent("the server refused this app\u2019s key (HTTP 401)")},
      {answer(403, R"({"error":"revoked"})"), D::failedPermanent("the server refused this app\u2019s key (HTTP 403) \u2014 revoked")},
      {answer(413, R"({"error":"big"})"), D::failedPermanent("the attachments are too large for the server (HTTP 413)")},
      {answer(415, R"({"error":"tiff"})"),
       D::failedPermanent("the server does not accept this attachment type (HTTP 415) \u2014 tiff")},
      {answer(400, R"({"error":"bad json"})"), D::failedPermanent("the server rejected the report (HTTP 400) \u2014 bad json")},
      {answer(400, R"({"error":7})"), D::failedPermanent("the server rejected the report (HTTP 400)")},
      {answer(302), D::failedPermanent("the server rejected the report (HTTP 302)")},
      {answer(101), D::failedPermanent("the server rejected the report (HTTP 101)")},
      {answer(600), D::failedPermanent("the server rejected the report (HTTP 600)")},
  };
  for (const auto& c : cases) {
    // A status of its own marks most rows; the two without a reply can be told apart by the
    // expected reason.
    SCOPED_TRACE(c.response.status);
    EXPECT_EQ(classifyReply(c.response), c.outcome);
  }
}

using ReportPost = FeedbackTest;

TEST_F(ReportPost, SendsTheBodyWithTheBackendHeaders) {
  FeedbackServer server;
  useBackend(server.base(), "key-42");
  defaults().set_string("VXMDeviceId", "DEVICE-1");
  // The callback writes into this local, so the test has to pump until the answer is in before it
  // returns.
  std::optional<VXMFeedbackDelivery> got;
  postReport("{\"m\":1}", "application/json", [&](VXMFeedbackDelivery d) { got = d; });
  EXPECT_FALSE(got) << "a sent report is answered later, on the main queue";
  ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
  EXPECT_EQ(*got, VXMFeedbackDelivery::delivered());
  const auto seen = server.requests();
  // One post makes one request: nothing is sent twice.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/report");
  EXPECT_EQ(seen[0].body, "{\"m\":1}");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].header("x-api-key"), "key-42");
  // The device and bundle headers go with a stored report; the error reporter's requests are
  // expected to come without them.
  EXPECT_EQ(seen[0].header("x-device-id"), "DEVICE-1");
  EXPECT_EQ(seen[0].header("x-bundle"), "vxm");
}

// The ingest key is read on the request's worker: postReport returns at once
// while a stalled keyring holds the read, and the key it then gives is sent;
// a key still kept in the defaults by an older version moves to the store.
TEST_F(ReportPost, AStalledKeyStoreHoldsNoMainThread) {
  FeedbackServer server;
  defaults().set_string("VXMFeedbackEndpoint", server.base());
  // The key is put straight into the defaults, where the move to the store has to find it.
  defaults().set_string("VXMFeedbackIngestKey", "key-of-old");
  // Wraps the fixture's store and holds each read until open() is called. What gets through lands
  // in `keys`, which is checked at the end.
  vxmtest::StalledKeyStore stalled(*keys);
  vxmSetFeedbackKeyStore(&stalled);
  std::optional<VXMFeedbackDelivery> got;
  postReport("{}", "application/json", [&](VXMFeedbackDelivery d) { got = d; });
  // Checked before any pumping, so it covers the call to postReport itself.
  EXPECT_EQ(stalled.askedOnMain(), 0) << "the main thread waited for the keyring";
  // Waits until the worker is really held in the read. Opening the store sooner would let the test
  // pass without a stall.
  ASSERT_TRUE(pumpUntil([&] { return stalled.waiting() > 0; }, 2));
  stalled.open();
  ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
  EXPECT_EQ(*got, VXMFeedbackDelivery::delivered());
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("x-api-key"), "key-of-old");
  // The move has two halves: the key is in the store and its old entry in the defaults is gone.
  EXPECT_EQ(keys->get(kFeedbackKeyService, kFeedbackKeyAccount).secret, "key-of-old");
  EXPECT_FALSE(defaults().contains("VXMFeedbackIngestKey"));
  EXPECT_EQ(stalled.askedOnMain(), 0);
  // `stalled` is a local of this test, so the pointer goes back to the fixture's store before it
  // is destroyed.
  vxmSetFeedbackKeyStore(keys.get());
}

TEST_F(ReportPost, AnAddressThatWouldExposeTheKeyIsMisconfigured) {
  // No address, plain http to a host that is not the loopback, a scheme other than http or https
  // even on the loopback, and a host with a space in it.
  for (const char* endpoint : {"", "http://fb.example.org", "ftp://127.0.0.1", "https://bad host"}) {
    SCOPED_TRACE(endpoint);
    defaults().set_string("VXMFeedbackEndpoint", endpoint);
    std::optional<VXMFeedbackDelivery> got;
    postReport("{}", "application/json", [&](VXMFeedbackDelivery d) { got = d; });
    // There is no pumping here: the callback has already run inside postReport, unlike a report
    // that was sent, which is answered later.
    ASSERT_TRUE(got) << "answered before postReport returns";
    EXPECT_EQ(*got, VXMFeedbackDelivery::failedPermanent("the endpoint is misconfigured"));
  }
}

TEST_F(ReportPost, ATimeOutOrADroppedConnectionIsARetry) {
  FeedbackServer server;
  useBackend(server.base());
  // One second is shorter than the 3.0 s the first programmed reply takes, so that request has to
  // time out.
  vxmSetFeedbackRequestTimeout(1);
  // The replies are used in the order they are added: the slow one for the first pass of the loop,
  // the dropped connection for the second.
  server.program("/report", {200, "{}", 3.0, false});
  server.program("/report", {200, "{}", 0, true});
  for (int i = 0; i < 2; ++i) {
    std::optional<VXMFeedbackDelivery> got;
    postReport("{}", "application/json", [&](VXMFeedbackDelivery d) { got = d; });
    ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }, 15));
    EXPECT_EQ(got->kind, VXMFeedbackDelivery::Kind::queued) << got->reason;
    // The words after the dash come from the transport and may vary, so the check stops at the
    // fixed beginning.
    EXPECT_EQ(got->reason.rfind("network error \u2014 ", 0), 0u) << got->reason;
  }
  // The limit is set through a free function and not held by the fixture, so the test takes off
  // its one second when it is done.
  vxmSetFeedbackRequestTimeout(0);
}
