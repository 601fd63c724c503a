// The AI settings: the engine switch on key changes, the key test against a
// loopback provider, and the pane through its widgets (keys only in the key
// store, the migration out of the user defaults, the prompt editor and the
// presets section).
#include "services/ai/ui/ai_pane.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/settings/prompt_presets.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "services/ai/ui/prompt_presets_section.h"
#include "tests/app/settings/isolated_folders.h"
#include "tests/app/settings/loopback_server.h"
#include "tests/services/ai_ui/ai_ui_test_app.h"
#include "tests/support/held_key_store.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using P = VXMAIPrefs::Provider;

fs::path tempFolder() {
  return fs::path(vxmtest::scratchFolder("vxm-ai-"));
}

// True when any file under folder holds the text.
bool anyFileHolds(const fs::path& folder, const std::string& text) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (bytes.str().find(text) != std::string::npos) return true;
  }
  return false;
}

struct AIPaneTest : ::testing::Test {
  fs::path folder = tempFolder();
  platform::UserDefaults defaults{(folder / "defaults.ini").string()};
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  VXMPromptPresetStore presets{defaults};
  std::unique_ptr<VXMAIPane> pane;

  void SetUp() override {
    vxmIsolateAppFolders();
    aiUiTestApp();
  }
  void TearDown() override {
    if (pane) settle();  // no write of the pane's queue outlives the stores
    fs::remove_all(folder);
  }
  // The pane, once the key store has answered its reading.
  VXMAIPane& open() {
    pane = std::make_unique<VXMAIPane>(keys.get(), &defaults, &presets);
    settle();
    return *pane;
  }
  // Waits for the key store's answers (its calls run off the main thread).
  void settle() {
    EXPECT_TRUE(QTest::qWaitFor([this] { return !pane->isWaitingForKeyStore(); }, 10000));
  }
  std::optional<std::string> stored(P p) {
    platform::KeyStoreResult got = keys->get(kVXMAIKeyService, VXMAIPrefs::keyItem(p));
    return got.ok() ? std::optional(got.secret) : std::nullopt;
  }
  // Types into a field as the user does (select all, then the text; "" clears).
  static void type(QLineEdit* field, const QString& text) {
    field->selectAll();
    if (text.isEmpty())
      QTest::keyClick(field, Qt::Key_Backspace);
    else
      QTest::keyClicks(field, text);
  }
};

}  // namespace

TEST(AIPrefs, EngineSwitchOnKeyChange) {
  struct Case {
    P current, row;
    const char *before, *after;
    P want;
  } cases[] = {
      {P::native, P::gemini, "", "AIzaKey", P::gemini},      // entered
      {P::gemini, P::gemini, "AIzaKey", "", P::native},      // removed from the chosen engine
      {P::openai, P::claude, "sk-ant-1", "", P::openai},     // removed from another engine
      {P::openai, P::openai, "sk-1", "sk-2", P::openai},     // replaced
      {P::native, P::claude, "", "   \n", P::native},        // blanks count as empty
      {P::claude, P::claude, " \t", "", P::claude},          // blank to empty is no removal
      {P::native, P::openai, "\n", " sk-9 ", P::openai},     // blank to a key is an entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
    EXPECT_EQ(vxmAIProviderAfterKeyChange(c.current, c.row, c.before, c.after), c.want);
  }
}

TEST(AIPrefs, ReadersAndLocalAnswers) {
  const fs::path folder = tempFolder();
  platform::UserDefaults defaults((folder / "defaults.ini").string());
  EXPECT_EQ(VXMAIPrefs::provider(defaults), P::native);
  defaults.set_string("VXMAIProvider", "Claude");
  EXPECT_EQ(VXMAIPrefs::provider(defaults), P::native);
  defaults.set_string("VXMAIProvider", "gemini");
  EXPECT_EQ(VXMAIPrefs::provider(defaults), P::gemini);
  EXPECT_TRUE(VXMAIPrefs::useSystemPrompt(defaults));
  EXPECT_EQ(VXMAIPrefs::basePrompt(defaults, "built in"), "built in");
  defaults.set_string("VXMAIBasePrompt", "  mine \n");
  EXPECT_EQ(VXMAIPrefs::basePrompt(defaults, "built in"), "mine");

  auto keys = platform::make_memory_key_store();
  keys->set(kVXMAIKeyService, "VXMAIKeyOpenAI", "VXMAIKeyOpenAI", "  sk-x\n");
  keys->set(kVXMAIKeyService, "VXMAIKeyGemini", "VXMAIKeyGemini", " \n ");
  EXPECT_EQ(VXMAIPrefs::apiKey(*keys, "VXMAIKeyOpenAI"), "sk-x");
  EXPECT_FALSE(VXMAIPrefs::apiKey(*keys, "VXMAIKeyGemini"));
  EXPECT_FALSE(VXMAIPrefs::apiKey(*keys, "VXMAIKeyAnthropic"));

  EXPECT_EQ(VXMAIPrefs::testKey(P::claude, " \n"), "Enter a key first.");
  EXPECT_EQ(VXMAIPrefs::testKey(P::native, "k"), "Native uses the server key \u2014 nothing to test here.");
  fs::remove_all(folder);
}

TEST(AIPrefs, KeyTestAgainstLoopbackProviders) {
  LoopbackServer server;
  for (P p : {P::claude, P::openai, P::gemini}) vxmSetAIProviderBase(p, server.base());

  // The request each provider gets, with the trimmed key.
  EXPECT_EQ(VXMAIPrefs::testKey(P::claude, "  sk-ant-1\n"), std::nullopt);
  EXPECT_EQ(VXMAIPrefs::testKey(P::openai, "sk-2"), std::nullopt);
  EXPECT_EQ(VXMAIPrefs::testKey(P::gemini, "AIza3"), std::nullopt);
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].path, "/v1/models");
  EXPECT_EQ(seen[0].headers.find("x-api-key")->second, "sk-ant-1");
  EXPECT_EQ(seen[0].headers.find("anthropic-version")->second, "2023-06-01");
  EXPECT_EQ(seen[1].path, "/v1/models");
  EXPECT_EQ(seen[1].headers.find("Authorization")->second, "Bearer sk-2");
  EXPECT_EQ(seen[2].path, "/v1beta/models");
  EXPECT_EQ(seen[2].headers.find("x-goog-api-key")->second, "AIza3");

  struct Case {
    int status;
    const char* body;
    const char* want;
  } cases[] = {
      {401, "", "Invalid or unauthorized key (HTTP 401)."},
      {403, "not json", "Invalid or unauthorized key (HTTP 403)."},
      {500, "", "HTTP 500."},
      {400, R"({"error":{"type":"x","message":"invalid x-api-key"}})", "invalid x-api-key"},
      {404, R"({"error":"no such thing"})", "no such thing"},
      {429, R"({"error":{"code":429}})", "HTTP 429."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    server.status = c.status;
    server.answer = c.body;
    EXPECT_EQ(VXMAIPrefs::testKey(P::openai, "sk"), c.want);
  }
  for (P p : {P::claude, P::openai, P::gemini}) vxmSetAIProviderBase(p, "");
}

TEST(AIPrefs, KeyTestReportsAnUnreachableProvider) {
  int port = 0;
  {
    LoopbackServer gone;
    port = gone.port;
  }
  vxmSetAIProviderBase(P::claude, "http://127.0.0.1:" + std::to_string(port));
  const std::optional<std::string> failure = VXMAIPrefs::testKey(P::claude, "sk-ant");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->rfind("Network error: could not reach 127.0.0.1 \u2014 ", 0), 0u) << *failure;
  vxmSetAIProviderBase(P::claude, "file:///etc/passwd#");
  EXPECT_EQ(VXMAIPrefs::testKey(P::claude, "sk-ant").value_or("").rfind("Network error", 0), 0u);
  vxmSetAIProviderBase(P::claude, "");
}

TEST_F(AIPaneTest, FreshPaneAndKeysOnlyInTheKeyStore) {
  VXMAIPane& p = open();
  EXPECT_EQ(p.engines()->checkedId(), int(P::native));
  for (P row : {P::claude, P::openai, P::gemini}) EXPECT_TRUE(p.keyRow(row)->field()->text().isEmpty());
  EXPECT_TRUE(p.systemPromptSwitch()->isChecked());
  EXPECT_TRUE(p.promptEditor()->editor()->toPlainText().isEmpty());

  // Entering a Gemini key chooses Gemini and stores the key in the key store only.
  const std::string secret = "AIzaSecret-0123456789";
  type(p.keyRow(P::gemini)->field(), QString::fromStdString(secret));
  settle();
  EXPECT_EQ(stored(P::gemini), secret);
  EXPECT_EQ(VXMAIPrefs::provider(defaults), P::gemini);
  EXPECT_EQ(p.engines()->checkedId(), int(P::gemini));
  EXPECT_FALSE(anyFileHolds(folder, "AIzaSecret"));
  // A Claude key chooses Claude; clearing the Gemini key then leaves Claude chosen.
  type(p.keyRow(P::claude)->field(), "sk-ant-1");
  EXPECT_EQ(VXMAIPrefs::provider(defaults), P::claude);
  type(p.keyRow(P::gemini)->field(), "");
  settle();
  EXPECT_EQ(VXMAIPrefs::provider(defaults), P::claude);
  EXPECT_FALSE(stored(P::gemini));
  // Clearing the chosen provider's key goes back to native.
  type(p.keyRow(P::claude)->field(), "");
  settle();
  EXPECT_EQ(VXMAIPrefs::provider(defaults), P::native);
  EXPECT_FALSE(stored(P::claude));
}

TEST_F(AIPaneTest, KeyInUserDefaultsMovesToTheKeyStore) {
  defaults.set_string("VXMAIKeyAnthropic", "sk-ant-old");
  VXMAIPane& p = open();
  EXPECT_EQ(p.keyRow(P::claude)->field()->text(), "sk-ant-old");
  EXPECT_EQ(stored(P::claude), "sk-ant-old");
  EXPECT_FALSE(defaults.contains("VXMAIKeyAnthropic"));
  EXPECT_FALSE(anyFileHolds(folder, "sk-ant-old"));
  // Showing a stored key is no edit: the engine stays.
  EXPECT_EQ(VXMAIPrefs::provider(defaults), P::native);
}

// The keys are read when the pane opens and written as they are typed, off
// the main thread: while a stalled keyring holds a call the main queue turns
// (the rows being read are disabled and the caption says what is awaited),
// and once it answers the pane shows and the store holds the keys as before.
TEST_F(AIPaneTest, AStalledKeyStoreHoldsNoMainThread) {
  keys->set(kVXMAIKeyService, VXMAIPrefs::keyItem(P::claude), "k", "sk-ant-kept");
  vxmtest::StalledKeyStore stalled(*keys);
  vxmtest::TurnsWhileHeld turns(stalled);
  pane = std::make_unique<VXMAIPane>(&stalled, &defaults, &presets);
  pane->show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return turns.count() >= 3; }, 2000)) << "the main thread waited (reading)";
  EXPECT_TRUE(pane->isWaitingForKeyStore());
  EXPECT_FALSE(pane->keyRow(P::claude)->isEnabled());
  EXPECT_TRUE(pane->keyStoreWait()->isVisible());
  EXPECT_EQ(pane->keyStoreWait()->text().toStdString(), "Reading the keys from the key store\u2026");
  stalled.open();
  settle();
  EXPECT_EQ(pane->keyRow(P::claude)->field()->text(), "sk-ant-kept");
  EXPECT_TRUE(pane->keyRow(P::claude)->isEnabled());
  EXPECT_FALSE(pane->keyStoreWait()->isVisible());

  stalled.close();
  turns.reset();
  type(pane->keyRow(P::gemini)->field(), "g-new");
  EXPECT_TRUE(QTest::qWaitFor([&] { return turns.count() >= 3; }, 2000)) << "the main thread waited (writing)";
  EXPECT_EQ(VXMAIPrefs::provider(defaults), P::gemini);
  stalled.open();
  settle();
  EXPECT_EQ(stored(P::gemini), "g-new");
  EXPECT_EQ(stalled.askedOnMain(), 0);
  EXPECT_TRUE(pane->keyStoreError()->isHidden());
  pane.reset();  // before the stalled store goes
}

TEST_F(AIPaneTest, KeyTestRowShowsTheOutcome) {
  LoopbackServer server;
  server.status = 401;
  server.answer = "";
  vxmSetAIProviderBase(P::openai, server.base());
  VXMAIKeyTestRow* row = open().keyRow(P::openai);
  pane->show();
  EXPECT_FALSE(row->testButton()->isEnabled());
  type(row->field(), "   ");
  EXPECT_FALSE(row->testButton()->isEnabled());
  type(row->field(), "sk-bad");
  ASSERT_TRUE(row->testButton()->isEnabled());
  QTest::mouseClick(row->testButton(), Qt::LeftButton);
  EXPECT_EQ(row->state(), VXMAIKeyTestRow::TestState::testing);
  EXPECT_FALSE(row->testButton()->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(row->state() == VXMAIKeyTestRow::TestState::fail, 5000);
  EXPECT_EQ(row->message()->text(), "Invalid or unauthorized key (HTTP 401).");
  EXPECT_TRUE(row->message()->isVisible());
  EXPECT_TRUE(row->mark()->isVisible());
  // Editing the key clears the outcome.
  QTest::keyClicks(row->field(), "x");
  EXPECT_EQ(row->state(), VXMAIKeyTestRow::TestState::idle);
  EXPECT_FALSE(row->message()->isVisible());
  EXPECT_FALSE(row->mark()->isVisible());
  server.status = 200;
  QTest::mouseClick(row->testButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(row->state() == VXMAIKeyTestRow::TestState::ok, 5000);
  EXPECT_EQ(row->message()->text(), "Key valid.");
  vxmSetAIProviderBase(P::openai, "");
}

TEST_F(AIPaneTest, SystemPromptSwitchAndBasePromptEditor) {
  VXMAIPane& p = open();
  const QString onText = p.systemPromptText()->text();
  QTest::mouseClick(p.systemPromptSwitch(), Qt::LeftButton);
  EXPECT_EQ(defaults.boolean("VXMAIUseSystemPrompt"), false);
  EXPECT_NE(p.systemPromptText()->text(), onText);
  EXPECT_TRUE(p.systemPromptText()->text().startsWith("The AI receives EXACTLY the Base prompt below"));

  VXMAIBasePromptEditor* e = p.promptEditor();
  EXPECT_FALSE(e->clearButton()->isEnabled());
  QTest::mouseClick(e->loadDefaultButton(), Qt::LeftButton);
  EXPECT_EQ(defaults.string("VXMAIBasePrompt"), vxmBuiltInBasePrompt());
  EXPECT_EQ(e->count()->text(), QString::number(QString::fromStdString(vxmBuiltInBasePrompt()).size()) + " chars");
  EXPECT_FALSE(e->loadDefaultButton()->isEnabled());
  e->editor()->setPlainText(QString::fromStdString("\n\n" + vxmBuiltInBasePrompt() + "\n  "));
  EXPECT_FALSE(e->loadDefaultButton()->isEnabled());
  e->editor()->setPlainText("   ");
  EXPECT_TRUE(e->loadDefaultButton()->isEnabled());
  EXPECT_TRUE(e->clearButton()->isEnabled());
  QTest::mouseClick(e->clearButton(), Qt::LeftButton);
  EXPECT_EQ(defaults.string("VXMAIBasePrompt"), "");
  EXPECT_EQ(e->count()->text(), "0 chars");
}

TEST_F(AIPaneTest, PresetsAreCreatedAppliedEditedAndDeleted) {
  VXMAIPane& p = open();
  VXMPromptPresetsSection* s = p.presets();
  EXPECT_EQ(s->list()->count(), 0);
  EXPECT_EQ(s->status()->text(), "Active base prompt: Default (built-in)");
  EXPECT_FALSE(s->saveCurrentButton()->isEnabled());

  // Save current with surrounding spaces: exact text, selected and active.
  p.promptEditor()->editor()->setPlainText("  draw owls  ");
  QTest::mouseClick(s->saveCurrentButton(), Qt::LeftButton);
  ASSERT_EQ(presets.userPresets().size(), 1u);
  EXPECT_EQ(presets.userPresets()[0].name, "My prompt");
  EXPECT_EQ(presets.userPresets()[0].text, "  draw owls  ");
  EXPECT_EQ(s->selectedID(), presets.userPresets()[0].id);
  EXPECT_EQ(s->status()->text(), "Active base prompt: My prompt");
  EXPECT_EQ(s->list()->count(), 2);  // "Your prompts" and the preset
  EXPECT_FALSE(s->applyButton()->isEnabled());

  // Editing the active preset's text rewrites the base prompt; it stays active.
  s->textEditor()->setPlainText("draw cats");
  EXPECT_EQ(defaults.string("VXMAIBasePrompt"), "draw cats");
  EXPECT_EQ(p.promptEditor()->editor()->toPlainText(), "draw cats");
  EXPECT_EQ(s->status()->text(), "Active base prompt: My prompt");

  // A new empty prompt cannot be applied; with text it can, and becomes active.
  QTest::mouseClick(s->newPromptButton(), Qt::LeftButton);
  ASSERT_EQ(presets.userPresets().size(), 2u);
  EXPECT_FALSE(s->applyButton()->isEnabled());
  s->textEditor()->setPlainText("draw dogs");
  s->nameField()->selectAll();
  QTest::keyClicks(s->nameField(), "Dogs");
  EXPECT_EQ(presets.userPresets()[1].name, "Dogs");
  QTest::mouseClick(s->applyButton(), Qt::LeftButton);
  EXPECT_EQ(defaults.string("VXMAIBasePrompt"), "draw dogs");
  EXPECT_EQ(p.promptEditor()->editor()->toPlainText(), "draw dogs");
  EXPECT_EQ(s->status()->text(), "Active base prompt: Dogs");

  // A cleared name lists as "Untitled" and its field stays empty.
  s->nameField()->selectAll();
  QTest::keyClick(s->nameField(), Qt::Key_Backspace);
  EXPECT_TRUE(s->list()->findItems("Untitled", Qt::MatchStartsWith).size() == 1);
  EXPECT_TRUE(s->nameField()->text().isEmpty());

  // The list persists in a new store.
  VXMPromptPresetStore reopened(defaults);
  EXPECT_EQ(reopened.userPresets(), presets.userPresets());

  // Deleting the active preset removes the base prompt.
  QTest::mouseClick(s->deleteButton(), Qt::LeftButton);
  EXPECT_FALSE(s->selectedID());
  EXPECT_FALSE(defaults.contains("VXMAIBasePrompt"));
  EXPECT_EQ(s->status()->text(), "Active base prompt: Default (built-in)");
  EXPECT_EQ(presets.userPresets().size(), 1u);

  // "Use default" with a hand-edited prompt.
  p.promptEditor()->editor()->setPlainText("by hand");
  EXPECT_EQ(s->status()->text(), "Active base prompt: Custom (edited by hand)");
  QTest::mouseClick(s->useDefaultButton(), Qt::LeftButton);
  EXPECT_EQ(s->status()->text(), "Active base prompt: Default (built-in)");
  EXPECT_TRUE(p.promptEditor()->editor()->toPlainText().isEmpty());
}
