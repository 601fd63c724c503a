// The security report and its change as one undoable step, saved through
// the full rebuild.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/pdf/model_test_util.h"
#include "pdf/pdf_test_tools.h"

namespace {

nlohmann::json report(VXMPdfModel& m) { return nlohmann::json::parse(m.securityInfoJSON()); }

}  // namespace

// The step's label depends on the state before the change: the first encryption, a change to it
// and its removal each have their own.
TEST(PdfModelSecurity, EncryptChangeRemoveAndUndo) {
  auto model = modeltest::open(modeltest::pages_pdf(2));
  std::vector<std::string> labels;
  model->onModelChanged = [&](const std::string& l, bool) { labels.push_back(l); };
  nlohmann::json r = report(*model);
  // Checked before any lookup, because operator[] on a non-const JSON object adds a missing key
  // and would change the size.
  EXPECT_EQ(r.size(), 11u);
  EXPECT_FALSE(r["encrypted"]);
  EXPECT_TRUE(r["allowPrint"]);
  EXPECT_EQ(r["method"], "");

  // Refused for an unencrypted document: text that is not JSON, JSON that is not an object,
  // encryption without a password, and "encrypt" false. Further down, "encrypt" 0 succeeds once
  // there is encryption to remove.
  for (const char* bad : {"", "nonsense", "[1]", "{\"encrypt\":true}", "{\"encrypt\":false}"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(model->applySecurityJSON(bad));
  }
  EXPECT_TRUE(labels.empty());

  ASSERT_TRUE(model->applySecurityJSON(R"({"ownerPassword":"owner-secret","allowPrint":false})"));
  EXPECT_EQ(labels.back(), "Encrypt Document");
  r = report(*model);
  EXPECT_TRUE(r["encrypted"]);
  EXPECT_TRUE(r["authored"]);
  EXPECT_EQ(r["R"], 6);
  EXPECT_EQ(r["V"], 5);
  EXPECT_EQ(r["method"], "AES-256");
  // An owner password alone does not stop the file from being opened, which is why the saved copy
  // can be reopened below without one.
  EXPECT_FALSE(r["requiresOpenPassword"]);
  EXPECT_FALSE(r["allowPrint"]);
  EXPECT_TRUE(r["allowCopy"]);
  EXPECT_EQ(model->securityInfoJSON().find("owner-secret"), std::string::npos);

  // The save is the full rebuild, encrypted as asked.
  std::string error;
  const std::string saved = model->assembleDataWithError(&error);
  ASSERT_FALSE(saved.empty()) << error;
  if (pdftest::have_tool("qpdf")) {
    EXPECT_EQ(pdftest::qpdf_check(saved, "owner-secret"), 0);
  }
  auto reopened = modeltest::open(saved);
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(report(*reopened)["encrypted"]);
  EXPECT_FALSE(report(*reopened)["allowPrint"]);

  ASSERT_TRUE(model->applySecurityJSON(R"({"ownerPassword":"o2","userPassword":"u"})"));
  EXPECT_EQ(labels.back(), "Change Permissions");
  EXPECT_TRUE(report(*model)["requiresOpenPassword"]);
  ASSERT_TRUE(model->applySecurityJSON(R"({"encrypt":0})"));
  EXPECT_EQ(labels.back(), "Remove Encryption");
  EXPECT_FALSE(report(*model)["encrypted"]);

  // Three undos for the three accepted changes. Had a refused request left a step behind, these
  // would not reach the original state.
  ASSERT_TRUE(model->undo());
  ASSERT_TRUE(model->undo());
  ASSERT_TRUE(model->undo());
  EXPECT_FALSE(report(*model)["authored"]);
  EXPECT_FALSE(report(*model)["encrypted"]);
}
