/*
 * Checks the texts built from an application's property dictionary, the name read from os-release
 * text, and the feedback address. Dictionaries are passed in directly where exact values matter.
 * The shared instance and the machine model depend on the host, so checks on them compare a fixed
 * part or compute the expected text at run time.
 */
#include <gtest/gtest.h>

#include "platform/tolvendi/app_info.h"

namespace tolvendi {
namespace {

TEST(AppInfo, PropertiesFallBackToTheirTexts) {
  const TLMacAppInfo none(std::nullopt);
  EXPECT_EQ(none.appName(), "(unknown app name)");
  EXPECT_EQ(none.version(), "(unknown app version)");
  EXPECT_EQ(none.build(), "(unknown build number)");
  EXPECT_EQ(none.minimumOSVersion(), "(unknown minimum OSVersion)");
  EXPECT_EQ(none.copyrightNotice(), "(unknown copyright notice)");
  EXPECT_EQ(none.bundleIdentifier(), "(unknown bundle identifier)");
  EXPECT_EQ(none.developer(), "Developer Name");

  EXPECT_EQ(TLMacAppInfo(TLInfoDictionary{{"CFBundleName", "Drawer"}}).appName(), "Drawer");
  // With both keys present the display name wins over the bundle name.
  EXPECT_EQ(TLMacAppInfo(TLInfoDictionary{{"CFBundleName", "Drawer"}, {"CFBundleDisplayName", "Drawer Pro"}}).appName(),
            "Drawer Pro");
  EXPECT_EQ(TLMacAppInfo::shared().appName(), "vxm");
}

TEST(AppInfo, OsVersionNamesTheDistribution) {
  const std::string v = TLMacAppInfo::shared().osVersion();
  EXPECT_TRUE(v.starts_with("Linux: ")) << v;
  // The prefix is 7 characters long, so a larger size means that some text follows it.
  EXPECT_GT(v.size(), 7u);
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Single quoted'", "Single quoted"},
      {"PRETTY_NAME=Plain", "Plain"},
      {"PRETTY_NAME=\"Escaped \\\"quote\\\"\"", "Escaped \"quote\""},
      {"NAME=Only a name\n", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(os_release_pretty_name(text), want) << text;
}

TEST(AppInfo, FeedbackAddressCarriesTheDescriptorEvenWithoutVersionKeys) {
  const TLFeedbackForm form{"form.example.com", "123456789012345"};
  const std::string model = TLJotForm::getMacModel().value_or("");
  const auto url = TLJotForm::feedback_url(TLBundle(TLInfoDictionary{}), form);
  ASSERT_TRUE(url);
  // "vxm - <model> - V:  (B: )" percent-encoded.
  std::string encoded_model;
  // Unreserved characters stay as they are and each other byte becomes a percent sign with two
  // upper-case hex digits, so a space turns into %20. The byte must be unsigned: a negative value
  // is undefined for isalnum and would print as more than two digits.
  for (unsigned char c : model) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded_model += static_cast<char>(c);
    } else {
      // Room for the percent sign, two digits and the terminating null.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      encoded_model += buf;
    }
  }
  EXPECT_EQ(*url, "https://form.example.com/123456789012345?appName=vxm%20-%20" + encoded_model +
                      "%20-%20V%3A%20%20%28B%3A%20%29");

  const auto versioned = TLJotForm::feedback_url(
      TLBundle(TLInfoDictionary{{"CFBundleShortVersionString", "2.3"}, {"CFBundleVersion", "417"}}), form);
  ASSERT_TRUE(versioned);
  // Only the end is compared, because the model before it varies by machine. It decodes to " - V:
  // 2.3 (B: 417)".
  EXPECT_TRUE(versioned->ends_with("%20-%20V%3A%202.3%20%28B%3A%20417%29")) << *versioned;
  EXPECT_EQ(TLJotForm::feedback_url(TLBundle::main(), TLFeedbackForm{"form.example.com", ""}), std::nullopt);
}

}  // namespace
}  // namespace tolvendi
