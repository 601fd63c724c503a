// What a peer computer sends for Handoff: the user info of a published
// activity (JSON), the inline copy of a small file (raw DEFLATE) and the
// continuation stream's chunks. The first byte chooses which.
// - User info: a decoded value encodes and decodes to itself; the payload
//   read from it names a page only when it is not negative, carries an
//   inline copy only when it is a PDF within the sender's limit, and opens a
//   file here only through the reachability it is asked about (a URL the
//   receiver does not reach opens nothing but a PDF sent along).
// - Inline copy: what inflates is at most 131,072 bytes and compresses and
//   inflates back to itself.
// - Stream: the input cut at each "\n--\n" is the chunks in order (a chunk
//   "!wait" is a poll with nothing yet, "!fail" a failed one); the read
//   answers the chunks joined when they are a whole PDF ("%%EOF" in its last
//   1,024 bytes) within the limit and the stream ended, else none.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "sync/handoff/handoff_rules.h"

namespace {

using namespace vsync;

void user_info(std::string_view json) {
  const std::optional<VXMHandoffUserInfo> info = VXMHandoffRules::decodeUserInfo(json);
  if (!info) return;
  const std::string again = VXMHandoffRules::encodeUserInfo(*info);
  const std::optional<VXMHandoffUserInfo> back = VXMHandoffRules::decodeUserInfo(again);
  FUZZ_CHECK_MSG(back && *back == *info, again);

  VXMHandoffActivity activity;
  activity.title = "fuzzed";
  activity.userInfo = *info;
  const VXMHandoffPayload payload = VXMHandoffPayload::read(activity);
  if (payload.page) FUZZ_CHECK(*payload.page >= 0);
  if (payload.pdf) {
    FUZZ_CHECK(VXMHandoffRules::isPDFData(*payload.pdf));
    FUZZ_CHECK(payload.pdf->size() <= VXMHandoffRules::kInlineMaxFileBytes);
  }
  std::vector<std::string> asked;
  const auto unreachable = [&asked](std::string_view url) {
    asked.emplace_back(url);
    return false;
  };
  const VXMHandoffTarget nothing_here = VXMHandoffReceiving::chooseTarget(payload, unreachable);
  FUZZ_CHECK(nothing_here.kind != VXMHandoffTarget::Kind::file);
  if (nothing_here.kind == VXMHandoffTarget::Kind::content) FUZZ_CHECK(payload.pdf && nothing_here.bytes == *payload.pdf);
  for (const std::string& url : asked) FUZZ_CHECK(payload.url && url == *payload.url);
  const VXMHandoffTarget here = VXMHandoffReceiving::chooseTarget(payload, [](std::string_view) { return true; });
  if (here.kind == VXMHandoffTarget::Kind::file) FUZZ_CHECK(payload.url && here.url == *payload.url);
  FUZZ_CHECK(!VXMHandoffReceiving::wantsStream(payload, false, unreachable));
  (void)VXMHandoffReceiving::notAvailableText(payload.name);
  (void)VXMHandoffRules::describeUserInfo(*info);
}

void inline_copy(std::string_view bytes) {
  const std::optional<std::string> inflated = VXMHandoffRules::decompressInline(bytes);
  if (!inflated) return;
  FUZZ_CHECK(inflated->size() <= VXMHandoffRules::kInlineMaxFileBytes);
  const std::optional<std::string> again = VXMHandoffRules::compressInline(*inflated);
  if (inflated->empty()) return;
  FUZZ_CHECK(again.has_value());
  const std::optional<std::string> back = VXMHandoffRules::decompressInline(*again);
  FUZZ_CHECK(back && *back == *inflated);
}

struct Chunks : VXMHandoffStreamSource {
  std::vector<std::string> parts;
  size_t next_part = 0;
  Poll next() override {
    Poll p;
    if (next_part == parts.size()) {
      p.kind = Poll::Kind::end;
      return p;
    }
    const std::string& part = parts[next_part++];
    if (part == "!wait") {
      p.kind = Poll::Kind::waiting;
    } else if (part == "!fail") {
      p.kind = Poll::Kind::failed;
      p.error = "the peer went away";
    } else {
      p.kind = Poll::Kind::chunk;
      p.bytes = part;
    }
    return p;
  }
};

void stream(std::string_view bytes, std::uint64_t limit) {
  Chunks source;
  for (size_t at = 0;;) {
    const size_t cut = bytes.find("\n--\n", at);
    source.parts.emplace_back(bytes.substr(at, cut == std::string_view::npos ? std::string_view::npos : cut - at));
    if (cut == std::string_view::npos) break;
    at = cut + 4;
  }
  // A clock that moves a second each wait: sixty polls with nothing end the read.
  double now = 0;
  const VXMHandoffStream::Clock clock{[&now] { return now; }, [&now](double) { now += 1; }};
  const std::optional<std::string> read = VXMHandoffStream::read(source, clock, limit);

  std::string joined;
  bool failed = false;
  int waits = 0;
  for (const std::string& part : source.parts) {
    if (part == "!fail") {
      failed = true;
      break;
    }
    if (part == "!wait") {
      ++waits;
      continue;
    }
    joined += part;
    if (joined.size() > limit) break;
  }
  const bool whole = !failed && waits < VXMHandoffRules::kStreamSeconds && joined.size() <= limit;
  if (read) {
    FUZZ_CHECK(whole);
    FUZZ_CHECK_SAME(joined, *read);
    FUZZ_CHECK(VXMHandoffRules::isWholePDFData(*read));
  } else {
    FUZZ_CHECK(!whole || !VXMHandoffRules::isWholePDFData(joined));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text = vxmfuzz::bytes(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      user_info(text);
      break;
    case 1:
      inline_copy(text);
      break;
    default:
      // A small limit, so that the refusal of a stream over it is reached.
      stream(text, data[0] & 0x80 ? std::uint64_t(4096) : VXMHandoffRules::kStreamMaxBytes);
      break;
  }
  return 0;
}
