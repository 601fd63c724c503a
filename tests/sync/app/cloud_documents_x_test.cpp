// The Cloud Documents window in the real vxm under an X server (run by
// x_harness.sh): a link to a document this computer does not know brings the
// window up, and the reason is logged.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sync/core/uuid.h"
#include "tests/app/xserver/vxm_process.h"
#include "tests/sync/app/sync_app_test_util.h"

namespace {

using namespace std::chrono_literals;

TEST(SyncAppCloudDocumentsX, AnUnknownDocumentsLinkShowsTheWindowWithTheReason) {
  if (!std::getenv("VXM_X_HARNESS") || !std::getenv("DISPLAY"))
    GTEST_SKIP() << "runs in the X server harness (sync_app_cloud_documents_under_xvfb)";
  syncapp::Folder dir;
  const std::string link = "quirnelapp://quendrix-doc?id=" + vsync::UUID::random().uuidString();
  vxm_process::Vxm vxm(dir.path, {link});
  const std::string window = vxm.windowId("Cloud Documents");
  ASSERT_FALSE(window.empty()) << vxm.output();
  EXPECT_NE(vxm.output().find("is not known on this Mac"), std::string::npos) << vxm.output();
}

}  // namespace
