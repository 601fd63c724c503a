// What the cloud hands the application: records as the server stores them,
// the cross-app catalogue kept of them, and links to cloud documents. The
// first byte chooses which; the rest is the text.
// - Records: a JSON array of rows {"type", "name", "zone", "fields"} (the
//   fields as the server stores them, one object a key) or one such row.
//   Every field that reads writes and reads back as itself, an asset's size
//   never negative. A document record (or a content record) read from the
//   fields writes into a record that reads back as the same document, its
//   size never negative; its catalogue entry's JSON reads back as that entry.
//   Applied to the catalogue (following two app keys), the entries of the
//   followed zones' documents are kept, and a catalogue made again over the
//   same folder reads them back from its files.
// - Catalogue file: a list that reads writes and reads back as itself.
// - Link: a text is taken exactly when it is a "quirnelapp" link to the host
//   "quendrix-doc", and taking it opens at most one cloud document (never
//   when the text is no such link).
#include <unistd.h>

#include <QCoreApplication>
#include <QString>
#include <QUrl>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/check.h"
#include "platform/cloud/cloud_client.h"
#include "platform/cloud/cloud_types.h"
#include "platform/core/unified_log.h"
#include "sync/app/quendrix_sync.h"
#include "sync/documents/catalog_entry.h"
#include "sync/documents/docs_schema.h"
#include "sync/documents/document_catalog.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace vsync;

const std::set<std::string> kRecordsAppKeys = {"Quirnel", "Other"};

// The run's folder (removed at exit) with a core application, the settings
// folders inside it and the log quiet.
const fs::path& records_folder() {
  static const fs::path folder = [] {
    std::string tmpl = (fs::temp_directory_path() / "vxm-fuzz-cloud-XXXXXX").string();
    const fs::path made = ::mkdtemp(tmpl.data());
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
      ::setenv(var, (made / var).c_str(), 1);
    static int argc = 1;
    static char name[] = "fuzz_cloud_records";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    // The process log keeps every line: memory an input would leave behind.
    for (platform::LogType type : {platform::LogType::debug, platform::LogType::info, platform::LogType::standard,
                                   platform::LogType::error, platform::LogType::fault})
      platform::UnifiedLog::shared().set_enabled(type, false);
    static const fs::path* const removed = new fs::path(made);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(*removed, ec);
    });
    return made;
  }();
  return folder;
}

bool same_value(const cloud::Value& a, const cloud::Value& b) {
  return std::visit(
      [&b](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        const T* y = std::get_if<T>(&b);
        if (!y) return false;
        if constexpr (std::is_same_v<T, cloud::Asset>)
          return x.size == y->size && x.sha256 == y->sha256 && x.fileURL == y->fileURL;
        else
          return x == *y;
      },
      a);
}

// The dates of the catalogue's JSON are counted from 2001: written and read
// back, a date may move by its last bits.
bool same_date(double a, double b) { return a == b || std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a)); }

bool same_entry(QuendrixCatalogEntry a, const QuendrixCatalogEntry& b) {
  if (!same_date(a.modifiedAt.since1970, b.modifiedAt.since1970)) return false;
  a.modifiedAt = b.modifiedAt;
  return a == b;
}

void check_document(const cloud::Record& record) {
  if (const std::optional<QDDocumentRecord> doc = QDDocumentRecord::fromRecord(record)) {
    FUZZ_CHECK_MSG(doc->byteSize >= 0, std::to_string(doc->byteSize));
    if (doc->thumb) FUZZ_CHECK(doc->thumb->size >= 0);
    cloud::Record written(record.recordType(), record.recordID());
    doc->write(written);
    const std::optional<QDDocumentRecord> again = QDDocumentRecord::fromRecord(written);
    FUZZ_CHECK(again && *again == *doc);
    const QuendrixCatalogEntry entry = QuendrixCatalogEntry::fromRecord(*doc, "Quirnel", std::nullopt);
    const std::string text = entry.jsonText();
    const std::optional<QuendrixCatalogEntry> read = QuendrixCatalogEntry::fromJSON(text);
    FUZZ_CHECK_MSG(read && same_entry(*read, entry), text);
  }
  if (const std::optional<QDDocumentBytesRecord> bytes = QDDocumentBytesRecord::fromRecord(record)) {
    if (bytes->content) FUZZ_CHECK(bytes->content->size >= 0);
    cloud::Record written(record.recordType(), record.recordID());
    bytes->write(written);
    const std::optional<QDDocumentBytesRecord> again = QDDocumentBytesRecord::fromRecord(written);
    FUZZ_CHECK(again && again->id == bytes->id && again->contentHash == bytes->contentHash &&
               again->content.has_value() == bytes->content.has_value());
    if (bytes->content) FUZZ_CHECK(again->content->size == bytes->content->size);
  }
}

std::shared_ptr<QuendrixDocumentCatalog> make_catalogue(const fs::path& folder) {
  return QuendrixDocumentCatalog::make(kRecordsAppKeys, folder, "cloud.fuzz.docs", SyncEntitlementCheck::automatic,
                                       [](const std::string&) {});
}

void records(const std::string& text) {
  const json rows = json::parse(text, nullptr, false);
  if (rows.is_discarded()) return;
  std::vector<cloud::Record> read;
  for (const json& row : rows.is_array() ? rows : json::array({rows})) {
    if (!row.is_object()) continue;
    const auto str = [&](const char* key) {
      const auto it = row.find(key);
      return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    cloud::Record record(str("type"), cloud::RecordID{str("name"), cloud::ZoneID{str("zone")}});
    if (const auto fields = row.find("fields"); fields != row.end() && fields->is_object())
      for (const auto& [key, stored] : fields->items()) {
        const std::optional<cloud::Value> value = cloud::decodeStoredValue(stored);
        if (!value) continue;
        if (const auto* a = std::get_if<cloud::Asset>(&*value)) FUZZ_CHECK_MSG(a->size >= 0, stored.dump());
        const std::optional<cloud::Value> again = cloud::decodeStoredValue(cloud::encodeStoredValue(*value));
        FUZZ_CHECK_MSG(again && same_value(*again, *value), stored.dump());
        record.set(key, *value);
      }
    record.clearChangedKeys();
    check_document(record);
    read.push_back(std::move(record));
    if (read.size() == 16) break;
  }

  // The catalogue over a fresh folder, then made again over it.
  const fs::path folder = records_folder() / "catalogue";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  std::map<std::string, std::vector<QuendrixCatalogEntry>> kept;
  {
    const std::shared_ptr<QuendrixDocumentCatalog> catalogue = make_catalogue(folder);
    catalogue->applyFetchedRecords(read, cloud::DatabaseScope::privateScope);
    catalogue->waitForSaves();
    for (const std::string& key : kRecordsAppKeys) kept[key] = catalogue->entries(key);
  }
  std::set<UUID> documents;
  for (const cloud::Record& r : read) {
    const std::optional<std::string> key = QuendrixDocsSchema::appKey(r.recordID().zone.name);
    if (!key || !kRecordsAppKeys.count(*key) || QuendrixDocsSchema::isBytesZoneName(r.recordID().zone.name)) continue;
    if (const auto doc = QDDocumentRecord::fromRecord(r)) documents.insert(doc->id);
  }
  size_t listed = 0;
  for (const auto& [key, entries] : kept) {
    listed += entries.size();
    for (const QuendrixCatalogEntry& e : entries) {
      FUZZ_CHECK(e.appKey == key && documents.count(e.id) && e.byteSize >= 0);
      FUZZ_CHECK(!e.thumbnailURL || e.thumbnailURL->parent_path() == folder / "thumbs");
    }
  }
  FUZZ_CHECK(listed <= documents.size());
  const std::shared_ptr<QuendrixDocumentCatalog> again = make_catalogue(folder);
  for (const std::string& key : kRecordsAppKeys) {
    const std::vector<QuendrixCatalogEntry> back = again->entries(key);
    FUZZ_CHECK_MSG(back.size() == kept[key].size(), key);
    for (size_t i = 0; i < back.size(); ++i) FUZZ_CHECK_MSG(same_entry(back[i], kept[key][i]), back[i].jsonText());
  }
}

void catalogue_file(const std::string& text) {
  if (const auto entries = QuendrixCatalogEntry::fromJSONArray(text)) {
    const std::string written = QuendrixCatalogEntry::jsonArray(*entries);
    const auto again = QuendrixCatalogEntry::fromJSONArray(written);
    FUZZ_CHECK_MSG(again && again->size() == entries->size(), written);
    for (size_t i = 0; i < entries->size(); ++i) FUZZ_CHECK_MSG(same_entry((*again)[i], (*entries)[i]), written);
  }
  if (const auto entry = QuendrixCatalogEntry::fromJSON(text)) {
    const auto again = QuendrixCatalogEntry::fromJSON(entry->jsonText());
    FUZZ_CHECK(again && same_entry(*again, *entry));
  }
}

void link(const std::string& text) {
  static int* opened = [] {
    static int count = 0;
    // No synced folder: opening a cloud document only shows the cloud
    // documents' window, here counted.
    VXMQuendrixSync::resetShared(VXMQuendrixSync::Environment{});
    VXMQuendrixSync::cloudDocumentsWindowShower() = [] { ++count; };
    return &count;
  }();
  const int before = *opened;
  const bool taken = VXMQuendrixSync::handleCloudDocumentLink(text);
  const QUrl url(QString::fromStdString(text));
  FUZZ_CHECK_MSG(taken == (url.scheme().toLower() == "quirnelapp" && url.host().toLower() == "quendrix-doc"), text);
  FUZZ_CHECK(*opened - before <= (taken ? 1 : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  (void)records_folder();
  const std::string text = vxmfuzz::bytes(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      records(text);
      break;
    case 1:
      catalogue_file(text);
      break;
    default:
      link(text);
      break;
  }
  return 0;
}
