// Handoff through the cloud: two devices of one account see each other's
// current activity (newest first), a continuation request reaches the
// publisher, whose chunks the requester reads back; another account sees
// nothing; the sync engine's push listener sleeps through Handoff's changes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/cloud/cloud_client.h"
#include "sync/handoff/handoff_cloud.h"
#include "tests/support/cloud_cluster.h"

namespace {

using vsync::VXMHandoffActivity;
using vsync::VXMHandoffCloud;
using vsync::VXMHandoffStream;

// Returns null when no cluster can be had and prints the reason, which leaves the caller to skip
// its test.
test::CloudCluster* handoffCloudCluster() {
  std::string why;
  test::CloudCluster* c = test::CloudCluster::shared(why);
  if (!c) std::fprintf(stderr, "no cluster: %s\n", why.c_str());
  return c;
}

template <class Pred>
bool handoffCloudWait(Pred pred, int ms = 10000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

TEST(HandoffCloud, OffersStreamsAndAccounts) {
  test::CloudCluster* cluster = handoffCloudCluster();
  if (!cluster) GTEST_SKIP() << "no PostgreSQL server programs";
  const std::string pw = cluster->addAccount("handoff_alice", 1LL << 30);
  const std::string other = cluster->addAccount("handoff_bob", 1LL << 30);
  // Three devices share one account and a fourth belongs to another, so the test can tell what is
  // shared within an account from what must stay inside it.
  VXMHandoffCloud a(cluster->settingsFor("handoff_alice"), pw, "device-a", "Computer A");
  VXMHandoffCloud b(cluster->settingsFor("handoff_alice"), pw, "device-b", "Computer B");
  VXMHandoffCloud c(cluster->settingsFor("handoff_alice"), pw, "device-c", "Computer C");
  VXMHandoffCloud stranger(cluster->settingsFor("handoff_bob"), other, "device-x", "X");

  // The sync engine's listener is not woken by Handoff's rows.
  std::atomic<int> pushes{0};
  cloud::PushListener push(cluster->settingsFor("handoff_alice"), pw, [&] { ++pushes; });
  // Waiting until the listener is ready gives the final check its meaning: a count of zero would
  // prove nothing if listening had begun after the changes.
  ASSERT_TRUE(push.waitListening(10000));

  VXMHandoffActivity act;
  act.title = "Report.pdf";
  act.userInfo = {{"vxm_name", std::string("Report.pdf")}, {"vxm_dirty", true}, {"vxm_page", std::int64_t(2)}};
  // The byte ff cannot occur in valid UTF-8, so these bytes need their own type to travel beside
  // ordinary strings.
  act.userInfo["vxm_pdfz"] = vsync::VXMHandoffBytes{std::string("\x01\x02\xff", 3)};
  act.userInfo["vxm_path"] = std::string("/home/a/Report.pdf");
  // publish returns a value that tests true on failure, hence the ASSERT_FALSE.
  ASSERT_FALSE(a.publish(act));
  ASSERT_TRUE(b.offerOf("device-a")) << "the bytes and the path travel too: "
                                     << cluster->adminSQL("SELECT user_info::text FROM cloud.handoff_activities")
                                     << " / " << vsync::VXMHandoffRules::encodeUserInfo(act.userInfo);
  // Publishing again replaces the device's earlier offer. Two offers are expected below although
  // there were three publishes, and the one from device-a must no longer have the erased entries.
  act.userInfo.erase("vxm_pdfz");
  act.userInfo.erase("vxm_path");
  ASSERT_FALSE(a.publish(act));
  act.title = "Notes.pdf";
  act.userInfo["vxm_name"] = std::string("Notes.pdf");
  ASSERT_FALSE(c.publish(act));
  std::string error;
  auto offers = b.offers(&error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[0].device, "device-c");  // newest first
  EXPECT_EQ(offers[1].deviceName, "Computer A");
  EXPECT_EQ(offers[1].activity.userInfo, (vsync::VXMHandoffUserInfo{{"vxm_name", std::string("Report.pdf")},
                                                                     {"vxm_dirty", true},
                                                                     {"vxm_page", std::int64_t(2)}}));
  EXPECT_TRUE(stranger.offers(&error).empty());
  // Resigning withdraws the offer of device-c, which leaves the one from device-a.
  ASSERT_FALSE(c.resign());
  EXPECT_EQ(b.offers().size(), 1u);

  // B asks A for its live bytes; A's listener hears it and writes.
  const std::string pdf = "%PDF-1.7\n" + std::string((3u << 19), 'y') + "\n%%EOF\n";  // 1.5 MiB: two chunks
  std::atomic<int> served{0};
  // The listener is set up before the request is made, so the request finds someone to answer it.
  // The callback takes the waiting streams and writes the whole document to each one.
  a.listen([&] {
    for (const std::string& stream : a.takeRequests()) {
      auto sink = a.sink(stream);
      VXMHandoffStream::write(pdf, *sink);
      ++served;
    }
  });
  auto stream = b.requestStream("device-a", &error);
  ASSERT_TRUE(stream) << error;
  // The request is addressed to a device of one account, so the other account must not be handed
  // it.
  EXPECT_TRUE(stranger.takeRequests().empty());
  std::optional<std::string> got;
  {
    // The source goes away at the end of this block, before the remaining chunks are counted.
    auto source = b.source(*stream);
    got = VXMHandoffStream::read(*source);
  }
  EXPECT_EQ(got, pdf);
  EXPECT_EQ(served.load(), 1);
  // The reader dropped the stream with its chunks.
  EXPECT_EQ(cluster->adminSQL("SELECT count(*) FROM cloud.handoff_chunks"), "0");
  // Checked last, after publishing, resigning, requesting and streaming, so it covers all of
  // Handoff's changes made above.
  EXPECT_EQ(pushes.load(), 0);
}

}  // namespace
