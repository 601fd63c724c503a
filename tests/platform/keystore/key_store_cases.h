// The behaviour every key store backend must show, run against each.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/qt/key_store.h"

namespace platform::test {

inline void expect_round_trips(KeyStore& store) {
  struct Case {
    const char* name;
    std::string account, secret;
  } cases[] = {
      {"ascii", "VXMAIKeyAnthropic", "sk-ant-0123456789"},
      {"non-ascii", "VXMAIKeyOpenAI", "cl\u00e9 \u5bc6\u94a5 \U0001F511"},
      {"binary", "binary", std::string("\x00\xff\x01zz\x80", 6)},
      {"empty", "empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(store.set("com.vexmira.vxm", c.account, "vxm key " + c.account, c.secret).ok());
    KeyStoreResult got = store.get("com.vexmira.vxm", c.account);
    ASSERT_TRUE(got.ok()) << got.error;
    EXPECT_EQ(got.secret, c.secret);

    // Replacing keeps one item with the new secret.
    ASSERT_TRUE(store.set("com.vexmira.vxm", c.account, "vxm key", c.secret + "2").ok());
    EXPECT_EQ(store.get("com.vexmira.vxm", c.account).secret, c.secret + "2");

    EXPECT_TRUE(store.remove("com.vexmira.vxm", c.account).ok());
    EXPECT_EQ(store.get("com.vexmira.vxm", c.account).status, KeyStoreStatus::not_found);
    EXPECT_EQ(store.remove("com.vexmira.vxm", c.account).status, KeyStoreStatus::not_found);
  }
}

// Listing the accounts of one service: sorted, other services left out, none is ok.
inline void expect_accounts_listed(KeyStore& store) {
  KeyStoreAccounts none = store.accounts("svc-list");
  ASSERT_TRUE(none.ok()) << none.error;
  EXPECT_TRUE(none.accounts.empty());
  ASSERT_TRUE(store.set("svc-list", "b-account", "b", "secret-b").ok());
  ASSERT_TRUE(store.set("svc-list", "a-account", "a", "secret-a").ok());
  ASSERT_TRUE(store.set("svc-other", "c-account", "c", "secret-c").ok());
  KeyStoreAccounts listed = store.accounts("svc-list");
  ASSERT_TRUE(listed.ok()) << listed.error;
  EXPECT_EQ(listed.accounts, (std::vector<std::string>{"a-account", "b-account"}));
  store.remove("svc-list", "a-account");
  EXPECT_EQ(store.accounts("svc-list").accounts, std::vector<std::string>{"b-account"});
  store.remove("svc-list", "b-account");
  store.remove("svc-other", "c-account");
}

inline void expect_items_are_told_apart(KeyStore& store) {
  ASSERT_TRUE(store.set("svc-a", "acct", "a", "secret-a").ok());
  ASSERT_TRUE(store.set("svc-b", "acct", "b", "secret-b").ok());
  EXPECT_EQ(store.get("svc-a", "acct").secret, "secret-a");
  EXPECT_EQ(store.get("svc-b", "acct").secret, "secret-b");
  EXPECT_EQ(store.get("svc-a", "other").status, KeyStoreStatus::not_found);
  EXPECT_EQ(store.get("svc-c", "acct").status, KeyStoreStatus::not_found);
  store.remove("svc-a", "acct");
  store.remove("svc-b", "acct");
}

}  // namespace platform::test
