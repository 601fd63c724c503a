// Handoff in the application: another computer's activity (its user info as
// JSON) as File ▸ Continue from Another Computer receives it, and the cloud
// document links a peer puts in it. The first byte chooses which.
// - Activity: received with no cloud to stream from, the payload handed on
//   is the one read from the activity (the application changes nothing of
//   it but a link to a document it holds, and it holds none here), at once.
// - Link: a text names a document only when it is a "quirnelapp" link to
//   "quendrix-doc" whose "id" is a UUID, and the link handler takes exactly
//   such links.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include "fuzz/check.h"
#include "sync/app/quendrix_sync.h"
#include "sync/handoff/handoff_rules.h"
#include "sync/handoff_app/handoff_center.h"

namespace {

void handoff_center_boot() {
  static const bool booted = [] {
    static int argc = 1;
    static char name[] = "fuzz_handoff_center";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    // Nothing connects: the center has no cloud, sync no folder.
    VXMHandoffCenter::cloudMaker() = [] { return VXMHandoffCenter::CloudConnect(); };
    VXMQuendrixSync::resetShared(VXMQuendrixSync::Environment{});
    VXMQuendrixSync::cloudDocumentsWindowShower() = [] {};
    return true;
  }();
  (void)booted;
}

void activity(const std::string& json) {
  const std::optional<vsync::VXMHandoffUserInfo> info = vsync::VXMHandoffRules::decodeUserInfo(json);
  if (!info) return;
  vsync::VXMHandoffActivity a;
  a.title = "fuzzed";
  a.userInfo = *info;
  a.supportsContinuationStreams = json.size() % 2 == 0;
  const vsync::VXMHandoffPayload read = vsync::VXMHandoffPayload::read(a);
  std::optional<vsync::VXMHandoffPayload> received;
  VXMHandoffCenter::shared().receive(a, "peer", [&received](vsync::VXMHandoffPayload p) { received = std::move(p); });
  FUZZ_CHECK(received.has_value());
  FUZZ_CHECK(received->url == read.url);
  FUZZ_CHECK(received->pdf == read.pdf);
  FUZZ_CHECK(received->page == read.page);
  FUZZ_CHECK(received->name == read.name);
}

void link(const std::string& text) {
  bool isLink = false;
  const std::optional<vsync::UUID> id = VXMQuendrixSync::cloudDocumentLinkID(text, &isLink);
  const QUrl url(QString::fromStdString(text));
  FUZZ_CHECK_MSG(isLink == (url.scheme().toLower() == "quirnelapp" && url.host().toLower() == "quendrix-doc"), text);
  if (id) FUZZ_CHECK(isLink);
  FUZZ_CHECK(VXMQuendrixSync::handleCloudDocumentLink(text) == isLink);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  handoff_center_boot();
  const std::string text = vxmfuzz::bytes(data + 1, size - 1);
  if (data[0] % 2 == 0) activity(text);
  else link(text);
  return 0;
}
