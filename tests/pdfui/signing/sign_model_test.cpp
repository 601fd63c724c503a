// The signing dialog's values: the pickers' labels, the parameters the
// choices give (fields, pictures, trimmed texts), when Sign… is allowed,
// creating a self-signed ID in a store, and the signing options the command
// hands to the signer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "pdf/sign/facade.h"
#include "pdf/sign/id_store.h"
#include "pdfui/commands/command_text.h"
#include "pdfui/signing/pdf_sign_command.h"
#include "pdfui/signing/pdf_sign_model.h"
#include "platform/core/main_queue.h"

namespace {

using nlohmann::json;
using vxm::pdfui::VXMPdfSignInfo;
using vxm::pdfui::VXMPdfSignModel;
using vxm::pdfui::VXMPdfSignParams;

// A memory store whose listing can be made to fail once an ID was stored
// and read back (the creation's own look-up), as a keyring locked meanwhile.
class SignTestStore final : public pdfsig::IdStore {
 public:
  std::unique_ptr<pdfsig::IdStore> inner = pdfsig::make_memory_id_store();
  bool lockAfterCreation = false;
  int listsLeft = -1;  // -1: never fails
  pdfsig::IdStoreStatus list(std::vector<std::string>& accounts, std::string& error) override {
    if (listsLeft == 0) {
      error = "the keyring is locked";
      return pdfsig::IdStoreStatus::error;
    }
    if (listsLeft > 0) --listsLeft;
    const pdfsig::IdStoreStatus status = inner->list(accounts, error);
    std::lock_guard lock(mu);
    ++lists;
    cv.notify_all();
    return status;
  }
  pdfsig::IdStoreStatus get(const std::string& a, std::string& s, std::string& e) override { return inner->get(a, s, e); }
  // While held, a put waits (as a keyring waits for its password) until released.
  std::mutex mu;
  std::condition_variable cv;
  bool hold = false;
  bool putWaiting = false;
  int lists = 0;
  void release() {
    std::lock_guard lock(mu);
    hold = false;
    cv.notify_all();
  }
  pdfsig::IdStoreStatus put(const std::string& a, const std::string& l, const std::string& s, std::string& e) override {
    {
      std::unique_lock lock(mu);
      putWaiting = true;
      cv.notify_all();
      cv.wait(lock, [&] { return !hold; });
      putWaiting = false;
    }
    if (lockAfterCreation) listsLeft = 1;
    return inner->put(a, l, s, e);
  }
  pdfsig::IdStoreStatus remove(const std::string& a, std::string& e) override { return inner->remove(a, e); }
};

json sign_id(const char* name, const char* fingerprint, bool usable = true, bool selfSigned = true) {
  json r{{"fingerprint", fingerprint}, {"selfSigned", selfSigned}, {"usable", usable}, {"whyNot", usable ? "" : "expired"}};
  if (name) r["name"] = name;
  return r;
}

VXMSignatureItem sign_item(const std::string& file, bool initials) {
  VXMSignatureItem item;
  item.file = file;
  if (initials) item.kindRaw = "initials";
  return item;
}

VXMPdfSignInfo sign_info() {
  VXMPdfSignInfo info;
  info.identities = json::array({sign_id("Ada", "aa11"), sign_id("Old", "bb22", false)});
  info.fields = json::array({json{{"fieldObject", 6}, {"fieldName", "Signature1"}, {"page", 1}},
                             json{{"fieldObject", 9}, {"fieldName", ""}, {"page", 0}}});
  info.signatures = {sign_item("ink.png", false), sign_item("initials.pdf", true)};
  info.libraryFolder = "/lib";
  info.documentName = "Report";
  info.signerDefaultName = "Ada Lovelace";
  return info;
}

TEST(PdfSignModel, LabelsOfIdsAndFields) {
  const std::time_t until = 1893456000;  // 2030-01-01 UTC
  const std::string date = vxm::pdfui::mediumDate(until);
  const struct {
    json record;
    std::string expected;
  } ids[] = {
      {sign_id("Ada", "1"), "Ada (self-signed)"},
      {sign_id("CA Ada", "1", true, false), "CA Ada"},
      {sign_id(nullptr, "1", true, false), "(unnamed)"},
      {sign_id("Old", "1", false, true), "Old \u2014 cannot sign"},
      {json{{"name", "Ada"}, {"selfSigned", true}, {"notAfter", until}}, "Ada (self-signed) \u00B7 until " + date},
      {json{{"name", "Ada"}, {"usable", "yes"}}, "Ada"},
  };
  for (const auto& c : ids) EXPECT_EQ(vxm::pdfui::identityLabel(c.record), c.expected) << c.record.dump();
  EXPECT_EQ(vxm::pdfui::signatureFieldLabel({{"fieldName", "Signature1"}, {"page", 1}}),
            "In \u201CSignature1\u201D, page 2");
  EXPECT_EQ(vxm::pdfui::signatureFieldLabel({{"fieldName", ""}, {"page", 0}}),
            "In the document\u2019s signature field, page 1");
  EXPECT_EQ(vxm::pdfui::signatureFieldLabel({{"fieldName", "X"}}), "In \u201CX\u201D");
}

TEST(PdfSignModel, ParamsFollowTheChoices) {
  SignTestStore store;
  VXMPdfSignModel m(sign_info(), store);
  EXPECT_EQ(m.newName, "Ada Lovelace");
  EXPECT_TRUE(m.canSign());
  m.reason = " \n Approval\t\n";
  m.location = "\u00A0\n";
  VXMPdfSignParams p = m.params();
  EXPECT_EQ(p, (VXMPdfSignParams{"aa11", "Approval", "", 0, std::nullopt, true, true}));
  // A field with a picture, the switches as set.
  m.fieldIndex = 1;
  m.inkIndex = 2;
  m.drawDate = false;
  p = m.params();
  EXPECT_EQ(p.fieldObject, 6);
  EXPECT_EQ(p.inkURL, std::optional<std::string>("/lib/initials.pdf"));
  EXPECT_FALSE(p.drawDate);
  // Without a library folder there is no picture; a picture index beyond the list, none either.
  m.info.libraryFolder.reset();
  EXPECT_EQ(m.params().inkURL, std::nullopt);
  m.info.libraryFolder = "/lib";
  m.inkIndex = 3;
  EXPECT_EQ(m.params().inkURL, std::nullopt);
  // Back to invisibly: no field, no picture, both switches on.
  m.inkIndex = 1;
  m.fieldIndex = 0;
  p = m.params();
  EXPECT_EQ(p.fieldObject, 0);
  EXPECT_EQ(p.inkURL, std::nullopt);
  EXPECT_TRUE(p.drawDate);
  m.fieldIndex = 3;
  EXPECT_EQ(m.params().fieldObject, 0) << "beyond the fields";
  // The second ID cannot sign; an index beyond the IDs selects none.
  m.identityIndex = 1;
  EXPECT_FALSE(m.canSign());
  EXPECT_EQ(m.selectedWhyNot(), "expired");
  m.identityIndex = 5;
  EXPECT_FALSE(m.canSign());
  EXPECT_EQ(m.params().identityFingerprint, "");
  m.identityIndex = 0;
  m.busy = true;
  EXPECT_FALSE(m.canSign());
}

// Main-queue turns until the model is no longer busy (a minute at most).
bool sign_model_created(VXMPdfSignModel& m) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (m.busy && std::chrono::steady_clock::now() < end) {
    if (platform::MainQueue::shared().drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return !m.busy;
}

TEST(PdfSignModel, CreatingAnIdSelectsIt) {
  SignTestStore store;
  VXMPdfSignInfo info = sign_info();
  info.identities = json::array();
  VXMPdfSignModel m(info, store);
  EXPECT_TRUE(m.showsCreateForm());
  EXPECT_FALSE(m.canSign());
  m.newName = " \n ";
  EXPECT_FALSE(m.canCreate());
  m.createIdentity();
  EXPECT_EQ(m.errorText, "A digital ID needs a name.");
  // One ID already in the store: the new one is selected, whatever its place.
  std::exception_ptr error;
  ASSERT_TRUE(VXMPdfSigning::createSelfSignedIdentityWithName("First", "", "", 30, &error, store).is_object());
  m.newName = "  Ada Tester ";
  m.creating = true;
  int told = 0;
  m.changed = [&] { ++told; };
  m.createIdentity();
  ASSERT_TRUE(sign_model_created(m));
  EXPECT_EQ(m.errorText, "");
  EXPECT_FALSE(m.busy);
  EXPECT_FALSE(m.creating);
  ASSERT_EQ(m.info.identities.size(), 2u);
  EXPECT_EQ(m.selectedIdentity()->value("name", ""), "Ada Tester");
  EXPECT_TRUE(m.canSign());
  EXPECT_EQ(told, 2) << "busy, then done";
  // A listing that fails afterwards leaves the new ID alone in the list, selected.
  store.lockAfterCreation = true;
  m.newName = "Bea";
  m.createIdentity();
  ASSERT_TRUE(sign_model_created(m));
  ASSERT_EQ(m.info.identities.size(), 1u);
  EXPECT_EQ(m.identityIndex, 0);
  EXPECT_EQ(m.selectedIdentity()->value("name", ""), "Bea");
}

// The keyring may take as long as its user: the ID is made off the main
// thread, the model busy meanwhile (a second request ignored); an answer that
// arrives after the model has gone is dropped.
TEST(PdfSignModel, CreatingWaitsOffTheMainThreadAndALateAnswerIsDropped) {
  SignTestStore store;
  VXMPdfSignInfo info = sign_info();
  info.identities = json::array();
  {
    VXMPdfSignModel m(info, store);
    m.newName = "Ada";
    store.hold = true;
    m.createIdentity();
    EXPECT_TRUE(m.busy);
    EXPECT_FALSE(m.canCreate());
    EXPECT_FALSE(m.canSign());
    {
      std::unique_lock lock(store.mu);
      ASSERT_TRUE(store.cv.wait_for(lock, std::chrono::seconds(60), [&] { return store.putWaiting; }));
    }
    m.createIdentity();  // ignored while the first waits
    platform::MainQueue::shared().drain();
    EXPECT_TRUE(m.busy) << "still waiting for the store";
    store.release();
    ASSERT_TRUE(sign_model_created(m));
    EXPECT_EQ(m.info.identities.size(), 1u) << "one ID, not two";
    EXPECT_FALSE(m.showsCreateForm());
  }
  // Gone before the answer: nothing is told, nothing breaks.
  int told = 0;
  {
    VXMPdfSignModel m(info, store);
    m.newName = "Bea";
    m.changed = [&] { ++told; };
    store.hold = true;
    m.createIdentity();
    std::unique_lock lock(store.mu);
    ASSERT_TRUE(store.cv.wait_for(lock, std::chrono::seconds(60), [&] { return store.putWaiting; }));
  }
  EXPECT_EQ(told, 1) << "only the start";
  int listed = 0;
  {
    std::lock_guard lock(store.mu);
    listed = store.lists;
  }
  store.release();
  {
    // The creation's own look-up and the listing after it.
    std::unique_lock lock(store.mu);
    ASSERT_TRUE(store.cv.wait_for(lock, std::chrono::seconds(60), [&] { return store.lists >= listed + 2; }));
  }
  // The answer reaches the queue right after the listing.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (platform::MainQueue::shared().pending() == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  platform::MainQueue::shared().drain();
  EXPECT_EQ(told, 1) << "the late answer is dropped";
  std::vector<std::string> accounts;
  std::string error;
  store.inner->list(accounts, error);
  EXPECT_EQ(accounts.size(), 2u) << "the store keeps what it was given";
}

TEST(PdfSignModel, OptionsCarryOnlyWhatApplies) {
  const VXMPdfSignInfo info = sign_info();
  const struct {
    VXMPdfSignParams params;
    json expected;
  } cases[] = {
      {{"aa11", "", "", 0, "/lib/ink.png", true, true}, {{"identity", "aa11"}, {"signerName", "Ada"}}},
      {{"aa11", "Approval", "Paris", 0, std::nullopt, true, true},
       {{"identity", "aa11"}, {"signerName", "Ada"}, {"reason", "Approval"}, {"location", "Paris"}}},
      {{"aa11", "", "", 6, std::nullopt, true, true},
       {{"identity", "aa11"}, {"signerName", "Ada"}, {"fieldObject", 6}, {"line1", "Ada"}, {"line2", "NOW"}}},
      {{"aa11", "", "", 6, std::nullopt, false, false}, {{"identity", "aa11"}, {"signerName", "Ada"}, {"fieldObject", 6}}},
      {{"aa11", "", "", 6, "/lib/ink.png", false, true},
       {{"identity", "aa11"}, {"signerName", "Ada"}, {"fieldObject", 6}, {"imageURL", "/lib/ink.png"}, {"line2", "NOW"}}},
      {{"zz99", "", "", 0, std::nullopt, true, true}, {{"identity", "zz99"}, {"signerName", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(vxm::pdfui::signingOptions(info, c.params, "NOW"), c.expected);
}

}  // namespace
