// What the sync engine reads that it did not write just now: the server's
// refusal texts and the state it kept in its store. The first byte chooses
// which; the rest is the text.
// - Refusal: the fields a refusal names are names of letters, digits and
//   "_", each found in the text, with record types of the same letters;
//   reading the text twice over names the same fields, the copies joined by
//   ".\n" (a refusal cut short after "in record" takes the next word as its
//   record type, the next refusal's opening too: what joins them must end
//   the first); closing them writes one advice line per record type. Time and
//   stack stay in proportion to the text (no backtracking matcher).
// - Cloud engine state: the serialization an engine starts from reads back
//   as the one it writes (an unreadable one, or one whose version is not the
//   number 1, as an empty state).
// - Engine's stored state: the wrapper of the cloud engine's serialization
//   and the explicit fetch's tokens read back, once written, as themselves.
// - Meta list: a list of the synchroniser's store (deletions held, queued,
//   deferred) reads back, once written, as itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/check.h"
#include "platform/cloud/sync_engine.h"
#include "sync/core/schema_field_gate.h"
#include "sync/core/sync_engine.h"
#include "sync/synchroniser/document_sync.h"

namespace {

bool sync_state_name(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

void refusal(const std::string& text) {
  vsync::SchemaFieldGate::Configuration config;
  config.strippableRecordTypes = {"QDDocument", "QDDocumentBytes"};
  config.fieldGroups = {{"QDDocument", {"thumb", "companionOf"}}};
  int lines = 0;
  vsync::SchemaFieldGate gate(config, [&lines](const std::string&) { ++lines; });
  const auto fields = gate.refusedFields(text);
  for (const auto& f : fields) {
    FUZZ_CHECK_MSG(sync_state_name(f.name), f.name);
    if (f.recordType) FUZZ_CHECK_MSG(sync_state_name(*f.recordType), *f.recordType);
  }
  // Each is named in the text, or is of a group a named one belongs to.
  for (const auto& f : fields)
    FUZZ_CHECK_MSG(text.find(f.name) != std::string::npos || f.name == "thumb" || f.name == "companionOf", f.name);
  const auto twice = gate.refusedFields(text + ".\n" + text);
  for (const auto& f : fields)
    FUZZ_CHECK_MSG(std::find(twice.begin(), twice.end(), f) != twice.end(), f.description());
  const auto closed = gate.close(fields);
  FUZZ_CHECK(closed.size() == fields.size());
  std::set<std::string> types;
  for (const auto& f : fields) types.insert(f.recordType.value_or("?"));
  FUZZ_CHECK(lines == static_cast<int>(types.size()));
  FUZZ_CHECK(gate.close(fields).empty());
}

void cloud_engine_state(const std::string& text) {
  const cloud::SyncEngineState::Serialization once = cloud::SyncEngineState::normalized({text});
  const cloud::SyncEngineState::Serialization again = cloud::SyncEngineState::normalized(once);
  FUZZ_CHECK_SAME(once.data, again.data);
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  const auto version = j.is_object() ? j.find("version") : j.end();
  if (version == j.end() || *version != 1)
    FUZZ_CHECK_SAME(once.data, cloud::SyncEngineState::normalized({""}).data);
}

void engine_stored_state(const std::string& text) {
  if (const auto serialization = vsync::QuendrixSyncEngine::storedSerialization(text)) {
    const std::string written = vsync::QuendrixSyncEngine::storedSerializationBytes(*serialization);
    const auto back = vsync::QuendrixSyncEngine::storedSerialization(written);
    FUZZ_CHECK(back.has_value());
    // (Text that is not UTF-8 is written with replacement characters.)
    FUZZ_CHECK_SAME(vsync::QuendrixSyncEngine::storedSerializationBytes(*back), written);
  }
  const std::map<std::string, cloud::ChangeToken> tokens = vsync::QuendrixSyncEngine::storedFetchTokens(text);
  const std::string written = vsync::QuendrixSyncEngine::storedFetchTokensBytes(tokens);
  const auto back = vsync::QuendrixSyncEngine::storedFetchTokens(written);
  FUZZ_CHECK(back.size() == tokens.size());
  FUZZ_CHECK_SAME(vsync::QuendrixSyncEngine::storedFetchTokensBytes(back), written);
}

void meta_list(const std::string& text) {
  const std::vector<std::string> list = vsync::QuendrixDocumentSync::metaList(text);
  const std::string written = vsync::QuendrixDocumentSync::metaListBytes(list);
  const std::vector<std::string> back = vsync::QuendrixDocumentSync::metaList(written);
  FUZZ_CHECK(back.size() == list.size());
  FUZZ_CHECK_SAME(vsync::QuendrixDocumentSync::metaListBytes(back), written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text = vxmfuzz::bytes(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      refusal(text);
      break;
    case 1:
      cloud_engine_state(text);
      break;
    case 2:
      engine_stored_state(text);
      break;
    default:
      meta_list(text);
      break;
  }
  return 0;
}
