// Digital IDs in the key store: the ID store's calls as key-store calls, IDs
// made and listed through the signing facade, nothing stored by a failed
// creation, and (on the private keyring bus only) an ID that outlives the
// store it was made in and signs a file.
#include "app/signing/digital_ids.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "pdf/pdf_test_util.h"
#include "pdf/sign/facade.h"
#include "platform/qt/key_store.h"

namespace {

using nlohmann::json;

// A key store whose every call fails.
class BrokenKeyStore final : public platform::KeyStore {
 public:
  std::string_view backend() const override { return "broken"; }
  bool persistent() const override { return false; }
  std::string notice() const override { return ""; }
  platform::KeyStoreResult get(std::string_view, std::string_view) override { return fail(); }
  platform::KeyStoreResult set(std::string_view, std::string_view, std::string_view, std::string_view) override {
    return fail();
  }
  platform::KeyStoreResult remove(std::string_view, std::string_view) override { return fail(); }
  // Listing accounts has a result type of its own, so it can't go through fail(), but it reports
  // the same status and text.
  platform::KeyStoreAccounts accounts(std::string_view) override {
    return {platform::KeyStoreStatus::error, {}, "the keyring is locked"};
  }

 private:
  // The tests look for this exact text in the errors of the layers above, so changing it here
  // means changing it there.
  static platform::KeyStoreResult fail() { return {platform::KeyStoreStatus::error, "", "the keyring is locked"}; }
};

// Asks the key store directly, going round the ID store, so that a test sees what was really
// stored under the signing service.
std::vector<std::string> stored_ids(platform::KeyStore& keys) { return keys.accounts(pdfsig::kIdService).accounts; }

// Runs the ID store over an in-memory key store and then over one that fails, checking that
// values, statuses and error texts pass through unchanged in both directions.
TEST(DigitalIdStore, CallsBecomeKeyStoreCalls) {
  auto keys = platform::make_memory_key_store();
  auto ids = vxmMakeKeyStoreIdStore(*keys);
  std::string secret, error;
  // The list starts with a leftover entry to show that listing replaces what the caller's vector
  // held instead of adding to it.
  std::vector<std::string> accounts{"stale"};
  EXPECT_EQ(ids->list(accounts, error), pdfsig::IdStoreStatus::ok);
  EXPECT_TRUE(accounts.empty());
  // The length is given because the data contains zero bytes. Built from the pointer alone, the
  // string would end before the first of them, after two bytes.
  const std::string p12("\x30\x82\x00\x00\xff", 5);
  ASSERT_EQ(ids->put("ab12", "label", p12, error), pdfsig::IdStoreStatus::ok) << error;
  // An entry of another service must stay out of reach: the listing below leaves it out, and
  // asking for it by its account name gives not_found.
  ASSERT_TRUE(keys->set("other.service", "cd34", "x", "y").ok());
  EXPECT_EQ(ids->list(accounts, error), pdfsig::IdStoreStatus::ok);
  EXPECT_EQ(accounts, std::vector<std::string>{"ab12"});
  EXPECT_EQ(keys->get(pdfsig::kIdService, "ab12").secret, p12);
  EXPECT_EQ(ids->get("ab12", secret, error), pdfsig::IdStoreStatus::ok);
  EXPECT_EQ(secret, p12);
  EXPECT_EQ(ids->get("cd34", secret, error), pdfsig::IdStoreStatus::not_found);
  EXPECT_EQ(ids->remove("ab12", error), pdfsig::IdStoreStatus::ok);
  // Removing twice is told apart from removing once: the second call finds nothing and says so,
  // and it is not reported as an error.
  EXPECT_EQ(ids->remove("ab12", error), pdfsig::IdStoreStatus::not_found);
  EXPECT_TRUE(stored_ids(*keys).empty());

  BrokenKeyStore broken;
  auto failing = vxmMakeKeyStoreIdStore(broken);
  EXPECT_EQ(failing->list(accounts, error), pdfsig::IdStoreStatus::error);
  EXPECT_EQ(error, "the keyring is locked");
  EXPECT_EQ(failing->get("ab12", secret, error), pdfsig::IdStoreStatus::error);
  EXPECT_EQ(failing->put("ab12", "label", p12, error), pdfsig::IdStoreStatus::error);
  EXPECT_EQ(failing->remove("ab12", error), pdfsig::IdStoreStatus::error);

  std::exception_ptr failure;
  // The facade reports a failed listing as null JSON together with the filled exception pointer,
  // which differs from an empty array for a store without IDs.
  EXPECT_TRUE(VXMPdfSigning::availableIdentitiesWithError(&failure, *failing).is_null());
  EXPECT_EQ(tolvendi::code(failure), 1);
  // The facade puts what it was doing in front of the key store's own text, so the cause stays
  // readable.
  EXPECT_EQ(tolvendi::describe(failure), "reading the digital IDs in your keyring: the keyring is locked");
}

TEST(DigitalIdStore, IdsMadeThroughTheFacade) {
  auto keys = platform::make_memory_key_store();
  auto ids = vxmMakeKeyStoreIdStore(*keys);
  std::exception_ptr error;
  const json made = VXMPdfSigning::createSelfSignedIdentityWithName("Ada", "", "", 30, &error, *ids);
  ASSERT_TRUE(made.is_object()) << tolvendi::describe(error);
  // The fingerprint doubles as the account name, and this is how an ID is found again later.
  EXPECT_EQ(stored_ids(*keys), std::vector<std::string>{made["fingerprint"].get<std::string>()});
  // The listing must return the same object as the creation did, field for field.
  EXPECT_EQ(VXMPdfSigning::availableIdentitiesWithError(&error, *ids), json::array({made}));

  // A failed creation stores nothing.
  EXPECT_TRUE(VXMPdfSigning::createSelfSignedIdentityWithName("", "", "", 30, &error, *ids).is_null());
  EXPECT_EQ(tolvendi::code(error), 2);
  EXPECT_EQ(stored_ids(*keys).size(), 1u);
}

// Only on the private session bus with a throw-away keyring
// (tests/platform/keystore/private_keyring.sh); skipped anywhere else.
TEST(SigningSecretService, IdsPersistAndSign) {
  const char* flag = std::getenv("VXM_TEST_PRIVATE_KEYRING");
  // The null test comes first because a std::string can't be built from a null pointer. The exact
  // value "1" is required, since the rest of the test writes to whatever keyring the session
  // offers.
  if (!flag || std::string(flag) != "1")
    GTEST_SKIP() << "needs the private keyring bus (run through tests/platform/keystore/private_keyring.sh)";
  std::string fingerprint;
  {
    std::string why;
    auto keys = platform::open_key_store(platform::kKeyStoreCallBound, &why);
    // The reason filled in by the opening call is printed here, as the store may open with another
    // backend that would not keep the ID.
    ASSERT_EQ(keys->backend(), "Secret Service") << why;
    auto ids = vxmMakeKeyStoreIdStore(*keys);
    std::exception_ptr error;
    const json made = VXMPdfSigning::createSelfSignedIdentityWithName("Ada Lovelace", "ada@example.org", "", 365,
                                                                      &error, *ids);
    ASSERT_TRUE(made.is_object()) << tolvendi::describe(error);
    // The fingerprint is the one thing carried out of this block; the store and its connection end
    // with it.
    fingerprint = made["fingerprint"];
    EXPECT_TRUE(VXMPdfSigning::createSelfSignedIdentityWithName("", "", "", 365, &error, *ids).is_null());
    EXPECT_EQ(keys->accounts(pdfsig::kIdService).accounts, std::vector<std::string>{fingerprint});
  }

  // A new connection finds the ID and signs with it.
  auto keys = platform::open_key_store();
  // The ID store works on the key store it is given by reference, so it is declared second and
  // destroyed first.
  auto ids = vxmMakeKeyStoreIdStore(*keys);
  std::exception_ptr error;
  const json listed = VXMPdfSigning::availableIdentitiesWithError(&error, *ids);
  // Exactly one ID is expected, so the keyring has to be empty when the test starts.
  ASSERT_EQ(listed.size(), 1u) << tolvendi::describe(error);
  EXPECT_EQ(listed[0]["fingerprint"], fingerprint);
  EXPECT_EQ(listed[0]["name"], "Ada Lovelace");
  EXPECT_EQ(listed[0]["usable"], true);

  const std::filesystem::path dir = std::filesystem::path(std::getenv("HOME")) / "signing";
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the whole PDF is on disk before
  // it is signed.
  std::ofstream(dir / "in.pdf", std::ios::binary) << pdftest::make_pdf();
  ASSERT_TRUE(VXMPdfSigning::signFileAtURL(dir / "in.pdf", dir / "out.pdf", {{"identity", fingerprint}}, &error, *ids))
      << tolvendi::describe(error);
  const json verified = VXMPdfSigning::verifySignaturesInFileAtURL(dir / "out.pdf");
  ASSERT_EQ(verified.size(), 1u);
  // The certificate is self-signed, so nothing vouches for the signer, yet the name can still be
  // read from it.
  EXPECT_EQ(verified[0]["verdict"], "unknown-signer");
  EXPECT_EQ(verified[0]["signerName"], "Ada Lovelace");
  std::string why;
  // Removing the ID leaves the keyring as it was found and also tries removal through the new
  // connection.
  EXPECT_EQ(ids->remove(fingerprint, why), pdfsig::IdStoreStatus::ok) << why;
}

}  // namespace
