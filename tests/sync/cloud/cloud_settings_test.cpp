#include <gtest/gtest.h>

#include <string>

#include "platform/cloud/cloud_client.h"

namespace {

TEST(CloudClientSettings, OnlyLocalHostsMayConnectWithoutAVerifiedCertificate) {
  struct Case {
    const char* host;
    const char* asked;
    const char* used;
  } cases[] = {
      {"/tmp/vxc.abc", "disable", "disable"},  {"localhost", "prefer", "prefer"},
      {"127.0.0.1", "disable", "disable"},     {"::1", "require", "require"},
      {"cloud.example.org", "disable", "verify-full"}, {"10.0.0.7", "require", "verify-full"},
      {"localhost.example.org", "prefer", "verify-full"},
  };
  for (const auto& c : cases) EXPECT_EQ(cloud::effectiveSslMode(c.host, c.asked), c.used) << c.host;
}

}  // namespace
