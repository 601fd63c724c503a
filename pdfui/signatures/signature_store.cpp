/*
 * Keeps a folder of signature pictures and a JSON index that describes them, with the list held in
 * memory as items_. load() fills that list, and edits change it, rewrite the whole index through
 * save() and tell the watchers through changed(). New pictures are written to disk before their
 * item is appended. Rendering starts from the stored picture or a fresh profile drawing and tints
 * it when the item's ink allows. Thumbnails and tints are cached by item id alone, so code that
 * changes an ink or a picture must drop the cached entries.
 */
#include "pdfui/signatures/signature_store.h"

#include <QByteArray>
#include <QStringList>
#include <QUuid>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/controller/placed_image_data.h"
#include "models/pdf/pdf_model.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/common/raw_names.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"

namespace fs = std::filesystem;

namespace {

// 268,435,456 bytes, the limit passed for the index, for stored pictures and for files being
// imported.
constexpr uint64_t kStoreMaxFileBytes = uint64_t(256) << 20;
constexpr const char* kStoreIndexName = "signatures.json";

// The lambda takes unsigned char because std::tolower is undefined for negative char values, which
// bytes of non-ASCII text can be.
std::string storeLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// ---- the index's written form ----

std::string storeString(const std::string& text) {
  // Invalid UTF-8 is replaced by the replacement character; with the default handler dump would
  // throw and the save would fail. Other non-ASCII text is written as it is.
  std::string out = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string escaped;
  escaped.reserve(out.size());
  for (char c : out) {
    // Writes "a/b" as "a\/b", which a JSON parser reads back as the same text. dump leaves slashes
    // bare, so none is escaped twice.
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string storeNumber(double value) {
  // Whole numbers lose their decimal point, so 160.0 is written as 160, while 162.5 goes to
  // to_chars for its shortest exact form. The 1e15 bound keeps the cast within int64_t.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
    return std::to_string(int64_t(value));
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

using StoreFields = std::vector<std::pair<std::string, std::string>>;  // key, written value

// Keys are escaped here, but values must already be written JSON, which lets a nested object be
// passed as a value. The indent applies to the members and the closing brace; the caller places
// the opening brace.
void storeObject(std::string& out, const StoreFields& fields, const std::string& indent) {
  out += "{\n";
  for (size_t i = 0; i < fields.size(); ++i) {
    out += indent + "  " + storeString(fields[i].first) + " : " + fields[i].second;
    out += i + 1 < fields.size() ? ",\n" : "\n";
  }
  out += indent + "}";
}

// A missing key and a null both give none without complaint; a value of the wrong type also sets
// *bad. The flag is never cleared here, so one flag can gather the result of many calls.
std::optional<std::string> storeOptString(const nlohmann::json& obj, const char* key, bool* bad) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    *bad = true;
    return std::nullopt;
  }
  return it->get<std::string>();
}

// Follows the same contract as storeOptString, for integers and fractions alike.
std::optional<double> storeOptNumber(const nlohmann::json& obj, const char* key, bool* bad) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) {
    *bad = true;
    return std::nullopt;
  }
  return it->get<double>();
}

// Accepts the UUID form of 8-4-4-4-12 hex digits, with hyphens at 8, 13, 18 and 23. Either letter
// case passes, so callers upper-case the text before comparing ids.
bool storeValidID(const std::string& text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

std::string storeUpper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

void storeLogAdded(const VXMSignatureItem& item) {
  tolvendi::ALog.generic_log("Signatures (CO-1248): imported \u201C" + item.name + "\u201D as " + item.file,
                             tolvendi::tlog_level::debug);
}

// The one slot behind shared() and replaceShared(). As a static inside a function it is built at
// first use and starts out empty.
std::unique_ptr<VXMSignatureStore>& storeSharedSlot() {
  static std::unique_ptr<VXMSignatureStore> slot;
  return slot;
}

// The name is quoted in each sentence except the one for library, whose callers pass an empty
// name.
std::string storeImportDescription(VXMSignatureStore::ImportErrorKind kind, const std::string& name) {
  const std::string q = "\u201C" + name + "\u201D";
  switch (kind) {
    case VXMSignatureStore::ImportErrorKind::unreadable: return q + " could not be read.";
    case VXMSignatureStore::ImportErrorKind::unsupported:
      return q + " is not a signature this palette can hold. " +
             "Import a PNG or JPEG image (PNG with transparency works best), a raster " +
             "image (TIFF, GIF, HEIC, BMP, WebP \u2014 converted to PNG), or a vector PDF.";
    case VXMSignatureStore::ImportErrorKind::convert: return q + " could not be converted losslessly to PNG.";
    case VXMSignatureStore::ImportErrorKind::library: return "The signature library folder could not be created.";
  }
  return {};
}

// The stored names of the kinds and the sources.
using SigKind = VXMSignatureAssetKind;
using SigSource = VXMSignatureSource;
constexpr vxm::pdfui::VXMNamedValue<SigKind> kKindRaws[] = {
    {SigKind::signature, "signature"}, {SigKind::initials, "initials"}, {SigKind::profile, "profile"}};
constexpr vxm::pdfui::VXMNamedValue<SigSource> kSourceRaws[] = {
    {SigSource::drawn, "drawn"},       {SigSource::typed, "typed"},     {SigSource::photo, "photo"},
    {SigSource::imported, "imported"}, {SigSource::unknown, "unknown"}};

}  // namespace

// ---- kinds, sources, items ----

std::optional<SigKind> signatureKindFromRaw(std::string_view raw) { return vxm::pdfui::valueOfName(kKindRaws, raw); }
std::string signatureKindRaw(SigKind kind) { return vxm::pdfui::nameOfValue(kKindRaws, kind, "signature"); }

std::optional<SigSource> signatureSourceFromRaw(std::string_view raw) {
  return vxm::pdfui::valueOfName(kSourceRaws, raw);
}
std::string signatureSourceRaw(SigSource source) { return vxm::pdfui::nameOfValue(kSourceRaws, source, "unknown"); }

// A missing or unknown name counts as a signature. kindRaw itself is left alone, so an unknown
// name read from the index is written back unchanged at the next save.
VXMSignatureAssetKind VXMSignatureItem::kind() const {
  return kindRaw ? signatureKindFromRaw(*kindRaw).value_or(VXMSignatureAssetKind::signature)
                 : VXMSignatureAssetKind::signature;
}

// Unlike kind() and ink(), this has no default: an absent or unrecognised name gives none, while
// the stored name "unknown" gives VXMSignatureSource::unknown.
std::optional<VXMSignatureSource> VXMSignatureItem::source() const {
  return sourceRaw ? signatureSourceFromRaw(*sourceRaw) : std::nullopt;
}

// An unrecognised ink name falls back to original, so the picture is shown in its own colours.
VXMSignatureInk VXMSignatureItem::ink() const {
  return inkRaw ? signatureInkFromRaw(*inkRaw).value_or(VXMSignatureInk::original) : VXMSignatureInk::original;
}

// ---- the index ----

std::string signatureISODate(std::time_t when) {
  // The fields are taken in UTC, as the closing Z promises, and signatureDateFromISO turns them
  // back with timegm. A time of 0 is written as 1970-01-01T00:00:00Z.
  std::tm tm{};
  gmtime_r(&when, &tm);
  char buf[80];  // room for any year the fields can hold
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::optional<std::time_t> signatureDateFromISO(std::string_view text) {
  // Exactly yyyy-MM-ddTHH:mm:ssZ.
  static constexpr std::string_view shape = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != shape.size()) return std::nullopt;
  for (size_t i = 0; i < shape.size(); ++i) {
    // A 'd' in the shape stands for one digit, and every other character must match itself. Once
    // this loop is done, num can subtract '0' without further checks.
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
      return std::nullopt;
  }
  const auto num = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so 2024-03 is held as 124 and 2.
  tm.tm_year = num(0, 4) - 1900;
  tm.tm_mon = num(5, 2) - 1;
  tm.tm_mday = num(8, 2);
  tm.tm_hour = num(11, 2);
  tm.tm_min = num(14, 2);
  tm.tm_sec = num(17, 2);
  // Second 60 is let through for leap seconds. Days are checked against 31 only, and timegm
  // normalises the rest, so 2023-02-30 becomes 2 March.
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      tm.tm_sec > 60)
    return std::nullopt;
  return timegm(&tm);
}

// Item file names are joined to the library folder, so a name that could point elsewhere is
// refused: a slash would reach another folder, and "." and ".." name folders. A NUL would cut the
// path short in system calls.
bool signatureFileNameIsPlain(std::string_view file) {
  return !file.empty() && file != "." && file != ".." && file.find('/') == std::string_view::npos &&
         file.find('\0') == std::string_view::npos;
}

// Fields are written in alphabetical order of their keys and unset optional fields are left out,
// so the same items give the same text each time. Keep that order when adding a field, and read
// the new field in decodeSignatureIndex, or it is lost at the next load and save.
std::string encodeSignatureIndex(const std::vector<VXMSignatureItem>& items) {
  if (items.empty()) return "[\n\n]";
  std::string out = "[\n";
  for (size_t i = 0; i < items.size(); ++i) {
    const VXMSignatureItem& it = items[i];
    StoreFields f;
    f.emplace_back("addedAt", storeString(signatureISODate(it.addedAt)));
    f.emplace_back("defaultWidth", storeNumber(it.defaultWidth));
    f.emplace_back("file", storeString(it.file));
    f.emplace_back("id", storeString(it.id));
    if (it.inkRaw) f.emplace_back("inkRaw", storeString(*it.inkRaw));
    if (it.kindRaw) f.emplace_back("kindRaw", storeString(*it.kindRaw));
    if (it.lastFittedWidth) f.emplace_back("lastFittedWidth", storeNumber(*it.lastFittedWidth));
    if (it.monochrome) f.emplace_back("monochrome", *it.monochrome ? "true" : "false");
    f.emplace_back("name", storeString(it.name));
    if (it.profile) {
      std::string p;
      // The profile is a member of an item, whose members sit four spaces in, so its closing brace
      // does too and its own members sit at six.
      storeObject(p,
                  {{"company", storeString(it.profile->company)},
                   {"includeDate", it.profile->includeDate ? "true" : "false"},
                   {"name", storeString(it.profile->name)},
                   {"title", storeString(it.profile->title)}},
                  "    ");
      f.emplace_back("profile", p);
    }
    if (it.sourceRaw) f.emplace_back("sourceRaw", storeString(*it.sourceRaw));
    if (it.typedFace) f.emplace_back("typedFace", storeString(*it.typedFace));
    if (it.typedText) f.emplace_back("typedText", storeString(*it.typedText));
    // storeObject does not indent its opening brace, so that is done here.
    out += "  ";
    storeObject(out, f, "  ");
    out += i + 1 < items.size() ? ",\n" : "\n";
  }
  out += "]";
  return out;
}

// All or nothing: one malformed entry rejects the whole index, and load() then sets the file aside
// instead of keeping part of the list. Unknown keys are ignored, so the next save drops them.
std::optional<std::vector<VXMSignatureItem>> decodeSignatureIndex(const std::string& text) {
  // With exceptions turned off, broken JSON comes back as a discarded value, tested on the next
  // line.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return std::nullopt;
  std::vector<VXMSignatureItem> items;
  for (const nlohmann::json& obj : doc) {
    if (!obj.is_object()) return std::nullopt;
    bool bad = false;
    VXMSignatureItem it;
    const std::optional<std::string> added = storeOptString(obj, "addedAt", &bad);
    const std::optional<double> width = storeOptNumber(obj, "defaultWidth", &bad);
    const std::optional<std::string> file = storeOptString(obj, "file", &bad);
    const std::optional<std::string> id = storeOptString(obj, "id", &bad);
    const std::optional<std::string> name = storeOptString(obj, "name", &bad);
    // These five fields are required; null counts as missing. The fields read further down may be
    // absent, but must have the right type when present.
    if (bad || !added || !width || !file || !id || !name) return std::nullopt;
    const std::optional<std::time_t> when = signatureDateFromISO(*added);
    if (!when || !storeValidID(*id)) return std::nullopt;
    it.addedAt = *when;
    it.defaultWidth = *width;
    it.file = *file;
    // Ids are compared as plain text throughout the store, so they are brought to the upper-case
    // form that newItemID makes.
    it.id = storeUpper(*id);
    it.name = *name;
    it.inkRaw = storeOptString(obj, "inkRaw", &bad);
    it.kindRaw = storeOptString(obj, "kindRaw", &bad);
    it.lastFittedWidth = storeOptNumber(obj, "lastFittedWidth", &bad);
    it.sourceRaw = storeOptString(obj, "sourceRaw", &bad);
    it.typedFace = storeOptString(obj, "typedFace", &bad);
    it.typedText = storeOptString(obj, "typedText", &bad);
    if (auto m = obj.find("monochrome"); m != obj.end() && !m->is_null()) {
      if (!m->is_boolean()) return std::nullopt;
      it.monochrome = m->get<bool>();
    }
    if (auto p = obj.find("profile"); p != obj.end() && !p->is_null()) {
      it.profile = signerProfileFromJSON(*p);
      if (!it.profile) return std::nullopt;
    }
    // The flag is tested again because the optional fields were read after the first test.
    if (bad) return std::nullopt;
    items.push_back(std::move(it));
  }
  return items;
}

// ---- the store ----

VXMSignatureStore::ImportError::ImportError(ImportErrorKind k, std::string n)
    : kind(k), name(std::move(n)), description(storeImportDescription(k, name)) {}

// Hands out a reference to the hook, so assigning to it replaces the alert shown here. save()
// tests for an empty function, so the hook may also be cleared.
std::function<void(const std::string&, const std::string&)>& signatureIndexWriteFailed() {
  static std::function<void(const std::string&, const std::string&)> hook = [](const std::string& folder,
                                                                                 const std::string& reason) {
    vxm::pdfui::CommandAlert alert;
    alert.style = vxm::pdfui::CommandAlert::Style::warning;
    alert.message = "The signature library could not be saved";
    alert.informative = "Its index in \u201C" + folder + "\u201D could not be written (" + reason +
                        "). The pictures are still there; changes made since will be lost when vxm quits.";
    vxm::pdfui::runCommandAlert(alert);
  };
  return hook;
}

// The constructor does not read the disk, so load() is called here on first use. After
// replaceShared() with a null store, the next call builds a new one from the library folder.
VXMSignatureStore& VXMSignatureStore::shared() {
  std::unique_ptr<VXMSignatureStore>& slot = storeSharedSlot();
  if (!slot) {
    slot = std::make_unique<VXMSignatureStore>(libraryDirectory());
    slot->load();
  }
  return *slot;
}

// The given store is taken as it is, without a load(). The previous store is destroyed, so
// references obtained earlier from shared() must no longer be used.
void VXMSignatureStore::replaceShared(std::unique_ptr<VXMSignatureStore> store) { storeSharedSlot() = std::move(store); }

// Without a folder the store works in memory only: load() finds nothing, save() does nothing and
// writePicture() fails. The defaults pointer is not owned and must outlive the store; null selects
// the standard defaults.
VXMSignatureStore::VXMSignatureStore(std::optional<fs::path> folder, platform::UserDefaults* defaults)
    : folder_(std::move(folder)), defaults_(defaults) {}

platform::UserDefaults& VXMSignatureStore::defaults() const {
  return defaults_ ? *defaults_ : platform::UserDefaults::standard();
}

std::optional<fs::path> VXMSignatureStore::libraryDirectory() {
  const std::optional<fs::path> support = platform::app_folders().app_support;
  if (!support) return std::nullopt;
  fs::path folder = *support / "Signatures";
  std::error_code ec;
  if (!fs::exists(folder, ec)) platform::create_folders(folder);  // a failure shows at the first write
  return folder;
}

std::string VXMSignatureStore::initials(const std::string& name) {
  // The first letter of each piece between blanks, tabs and hyphens.
  const QString text = QString::fromStdString(name);
  QString out;
  // Stops once four letters are collected: "Mary-Jane van Dyke" gives "MJVD".
  for (qsizetype start = 0; start < text.size() && out.size() <= 3;) {
    qsizetype end = start;
    while (end < text.size() && text[end] != u' ' && text[end] != u'\t' && text[end] != u'-') ++end;
    // Skips leading marks and digits, so "(bob)" gives B. A piece without a letter, such as the
    // empty one between two blanks, adds nothing.
    for (qsizetype k = start; k < end; ++k)
      if (text[k].isLetter()) {
        out += text[k].toUpper();
        break;
      }
    start = end + 1;
  }
  return out.toStdString();
}

// Builds the path from the folder and the item's file name without looking at the disk, so a
// result does not mean that the picture exists.
std::optional<fs::path> VXMSignatureStore::fileURL(const VXMSignatureItem& item) const {
  if (!folder_ || !signatureFileNameIsPlain(item.file)) return std::nullopt;
  return *folder_ / item.file;
}

// Replaces the list in memory with what the index holds. A missing index is an ordinary empty
// library, while one that exists but cannot be read or decoded is moved away first, because the
// next save would overwrite it.
void VXMSignatureStore::load() {
  items_.clear();
  if (!folder_) return;
  const fs::path index = *folder_ / kStoreIndexName;
  std::error_code ec;
  if (!fs::exists(index, ec)) return;
  const std::optional<std::string> bytes = platform::read_regular_file(index, kStoreMaxFileBytes, ec);
  std::optional<std::vector<VXMSignatureItem>> decoded;
  if (bytes) decoded = decodeSignatureIndex(*bytes);
  if (!decoded) {
    // Set the index aside so that the next save cannot orphan every picture.
    const std::string stamp = std::to_string(int64_t(clock()));
    std::error_code moveError;
    // The callback does the move under each name it is offered. An empty result means that the
    // index is still in its old place.
    std::optional<fs::path> aside = platform::claim_fresh_name(
        *folder_, "signatures.unreadable-" + stamp, ".json",
        [&](const fs::path& to) { return platform::rename_noreplace(index, to); }, moveError);
    tolvendi::ALog.generic_log("Signatures: the library index " + index.string() + " could not be read" +
                                   (aside ? ", so it was set aside as " + aside->filename().string()
                                          : " and could not be set aside (" + moveError.message() + ")") +
                                   "; the library starts empty and no picture was touched.",
                               tolvendi::tlog_level::warning);
    // From here on this store behaves as one made without a folder, so imports fail and changes
    // are not written.
    if (!aside) folder_.reset();  // never write over an index that still holds the library
    return;
  }
  for (VXMSignatureItem& it : *decoded) {
    // An entry with an unusable file name or a missing picture is left out of the list. The index
    // on disk keeps it until the next save, which writes only the items in memory.
    if (!signatureFileNameIsPlain(it.file)) continue;
    if (fs::exists(*folder_ / it.file, ec)) items_.push_back(std::move(it));
  }
}

// Writes the full list each time and reports failure through the log and the hook instead of to
// the caller. The change stays in memory even when it could not be written.
void VXMSignatureStore::save() {
  if (!folder_) return;
  const fs::path index = *folder_ / kStoreIndexName;
  std::error_code ec = platform::write_file_atomic(index, encodeSignatureIndex(items_));
  // Leaves the index readable and writable by its owner alone. An error here is reported in the
  // same way as a failed write.
  if (!ec) fs::permissions(index, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  if (!ec) return;
  tolvendi::ALog.generic_log("Signatures: the library index " + index.string() + " could not be written: " +
                                 ec.message(),
                             tolvendi::tlog_level::warning);
  // The flag is shared by all stores in the process: each failure is logged, but the hook runs for
  // the first one only, so repeated edits do not raise repeated alerts.
  static bool alerted = false;
  if (alerted) return;
  alerted = true;
  if (signatureIndexWriteFailed()) signatureIndexWriteFailed()(folder_->string(), ec.message());
}

// Gives the 36-character form that storeValidID accepts. Upper case matters because
// decodeSignatureIndex upper-cases ids, and one kept in lower case would no longer match after a
// reload.
std::string VXMSignatureStore::newItemID() {
  return storeUpper(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
}

// Stores the bytes as id.extension and reports that name through fileName, which may be null. On
// false no new picture is in the list or named to the caller, and importers turn that into a
// library error.
bool VXMSignatureStore::writePicture(const std::string& id, const std::string& extension, const std::string& bytes,
                                     std::string* fileName) {
  if (!folder_) return false;
  std::error_code ec = platform::create_folders(*folder_);
  if (ec) return false;
  const std::string name = id + "." + extension;
  const fs::path path = *folder_ / name;
  if (fs::exists(path, ec)) return false;  // a file keeps its name for the life of its item
  ec = platform::write_file_atomic(path, bytes);
  if (ec) return false;
  // The picture is already stored, so an error in narrowing its permissions is not treated as a
  // failure.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  if (fileName) *fileName = name;
  return true;
}

// The picture must already be on disk, since load() drops entries without one. The log line reads
// items_.back() because item has been moved from, and it comes before changed(), whose callbacks
// may alter the list.
void VXMSignatureStore::append(VXMSignatureItem item) {
  items_.push_back(std::move(item));
  save();
  storeLogAdded(items_.back());
  changed();
}

void VXMSignatureStore::changed() {
  std::erase_if(watchers_, [](const auto& w) { return w.expired(); });
  // The loop runs over a copy because a callback may call watch(), and growing watchers_ would
  // invalidate the iteration. lock() keeps each callback alive while it runs.
  const auto watchers = watchers_;
  for (const auto& weak : watchers)
    if (auto w = weak.lock()) (*w)();
}

// The store holds just a weak reference, so the returned handle is what keeps the callback
// registered. Dropping the handle ends the watch, and ignoring the result ends it at once.
std::shared_ptr<void> VXMSignatureStore::watch(std::function<void()> onChange) {
  auto w = std::make_shared<std::function<void()>>(std::move(onChange));
  watchers_.push_back(w);
  return w;
}

// The pointer leads into items_ and is valid only until an item is added or removed. Callers use
// it at once or look the item up again.
VXMSignatureItem* VXMSignatureStore::find(const std::string& id) {
  for (VXMSignatureItem& it : items_)
    if (it.id == id) return &it;
  return nullptr;
}

// Returns a copy, which stays valid but does not follow later edits.
std::optional<VXMSignatureItem> VXMSignatureStore::itemWithID(const std::string& id) const {
  for (const VXMSignatureItem& it : items_)
    if (it.id == id) return it;
  return std::nullopt;
}

// Filters by kind(), so items with a missing or unknown kind name appear among the signatures. The
// order is that of the index.
std::vector<VXMSignatureItem> VXMSignatureStore::items(VXMSignatureAssetKind kind) const {
  std::vector<VXMSignatureItem> out;
  for (const VXMSignatureItem& it : items_)
    if (it.kind() == kind) out.push_back(it);
  return out;
}

// Finds the item behind a picture path by comparing text; the disk is not read and symbolic links
// are not resolved. With the folder /a/Signatures, the path /a/Signatures/x.png is looked up as
// x.png.
std::optional<VXMSignatureItem> VXMSignatureStore::item(const std::string& fileURL) const {
  if (!folder_) return std::nullopt;
  const std::string base = fs::path(*folder_).lexically_normal().string();
  const std::string path = fs::path(fileURL).lexically_normal().string();
  // The closing slash keeps a sibling such as /a/Signatures2 from matching. It is added only when
  // missing, because normalising keeps one that is already there.
  const std::string prefix = base.ends_with('/') ? base : base + "/";
  if (!path.starts_with(prefix)) return std::nullopt;
  const std::string rest = path.substr(prefix.size());
  if (!signatureFileNameIsPlain(rest)) return std::nullopt;
  for (const VXMSignatureItem& it : items_)
    if (it.file == rest) return it;
  return std::nullopt;
}

// Prefers the item last used for this kind and otherwise takes the newest. A remembered id that is
// malformed, removed or of another kind is passed over.
std::optional<VXMSignatureItem> VXMSignatureStore::preferredItem(VXMSignatureAssetKind kind) const {
  const std::vector<VXMSignatureItem> list = items(kind);
  if (list.empty()) return std::nullopt;
  if (std::optional<std::string> last = defaults().string("VXMSignatureLastUsed." + signatureKindRaw(kind))) {
    const std::string wanted = storeUpper(*last);
    if (storeValidID(wanted))
      for (const VXMSignatureItem& it : list)
        if (it.id == wanted) return it;
  }
  const VXMSignatureItem* newest = &list.front();
  // The strict comparison keeps the earlier item when two have the same time.
  for (const VXMSignatureItem& it : list)
    if (it.addedAt > newest->addedAt) newest = &it;
  return *newest;
}

// The choice is kept per kind in the user defaults, not in the index, so there is no save() and
// watchers are not told.
void VXMSignatureStore::markLastUsed(const VXMSignatureItem& item) {
  defaults().set_string("VXMSignatureLastUsed." + signatureKindRaw(item.kind()), storeUpper(item.id));
}

// An empty file counts as unreadable, so callers never receive empty bytes.
std::optional<std::string> VXMSignatureStore::readPicture(const VXMSignatureItem& item) const {
  const std::optional<fs::path> path = fileURL(item);
  if (!path) return std::nullopt;
  std::error_code ec;
  std::optional<std::string> bytes = platform::read_regular_file(*path, kStoreMaxFileBytes, ec);
  if (!bytes || bytes->empty()) return std::nullopt;
  return bytes;
}

// Gives the remembered answer when there is one; otherwise it decodes the picture and stores the
// result in the index. None means that the id is unknown or the picture could not be read.
std::optional<bool> VXMSignatureStore::monochrome(const std::string& id) {
  VXMSignatureItem* it = find(id);
  if (!it) return std::nullopt;
  if (signatureFileIsPDF(it->file)) return false;
  if (it->monochrome) return it->monochrome;
  const std::optional<std::string> bytes = readPicture(*it);
  if (!bytes) return std::nullopt;
  const VXMMonochrome answer = signatureIsMonochrome(*bytes);
  // An unreadable picture is not remembered, so the next call tries again.
  if (answer == VXMMonochrome::unreadable) return std::nullopt;
  it->monochrome = answer == VXMMonochrome::yes;
  save();
  return it->monochrome;
}

// Gives the sentence to show, or none when the ink may change. An unknown id also gives none, so a
// caller that must tell the two apart looks the item up first, as setInk does.
std::optional<std::string> VXMSignatureStore::inkRefusal(const std::string& id) {
  VXMSignatureItem* it = find(id);
  if (!it) return std::nullopt;
  const bool pdf = signatureFileIsPDF(it->file);
  const std::optional<bool> mono = pdf ? std::optional<bool>(false) : monochrome(id);
  // Turns the optional answer back into three states: none is unreadable, true is yes and false is
  // no.
  const VXMMonochrome answer = !mono ? VXMMonochrome::unreadable : *mono ? VXMMonochrome::yes : VXMMonochrome::no;
  return inkRecolourRefusal(answer, pdf);
}

// Gives the picture as it should be placed, in its ink where that is allowed. When tinting is
// refused or fails, the untinted picture is returned, so none means that no picture could be drawn
// or read.
std::optional<std::string> VXMSignatureStore::renderedImageData(const VXMSignatureItem& given) {
  const VXMSignatureItem* current = find(given.id);
  // The caller's copy may be older than the list, so the store's own version wins. An item that is
  // not in the list is used as given.
  const VXMSignatureItem item = current ? *current : given;
  const std::optional<VXMInkColor> color = signatureInkColor(item.ink());
  if (item.kind() == VXMSignatureAssetKind::profile && item.profile) {
    // A profile is drawn anew with the present time instead of being read from its file. The
    // stored picture below is the fallback when drawing fails.
    if (std::optional<std::string> drawn = renderSignerProfile(*item.profile, clock(), 2)) {
      if (!color || inkRefusal(item.id)) return drawn;
      if (std::optional<std::string> tinted = recolourSignaturePNG(*drawn, *color)) return tinted;
      return drawn;
    }
  }
  const std::optional<std::string> bytes = readPicture(item);
  if (!bytes) return std::nullopt;
  if (!color) return bytes;
  if (inkRefusal(item.id)) return bytes;
  // The key does not include the ink, so this entry is right only because setInk and updateProfile
  // erase it. Fresh profile drawings return earlier and do not use this cache.
  if (auto hit = tintCache_.find(item.id); hit != tintCache_.end()) return hit->second;
  std::optional<std::string> tinted = recolourSignaturePNG(*bytes, *color);
  if (!tinted) return bytes;
  tintCache_[item.id] = *tinted;
  return tinted;
}

// A cached image is returned before the given item's ink is looked at, so whatever changes the
// look of an item has to erase its entry. Failures are not cached and are tried again.
std::optional<QImage> VXMSignatureStore::thumbnail(const VXMSignatureItem& item) {
  if (auto hit = thumbCache_.find(item.id); hit != thumbCache_.end()) return hit->second;
  // Qt loads raster pictures directly, while a PDF first goes through the PDF model, which
  // supplies a PNG thumbnail of page 0.
  const auto fromBytes = [](const std::string& bytes, bool pdf) -> std::optional<QImage> {
    if (pdf) {
      VXMPdfModelError error{};
      std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(bytes, &error);
      if (!model) return std::nullopt;
      const std::optional<std::string> png = model->pageThumbnailPNG(0, 512);
      if (!png) return std::nullopt;
      QImage image;
      if (!image.loadFromData(QByteArray(png->data(), qsizetype(png->size())), "PNG")) return std::nullopt;
      return image;
    }
    QImage image;
    if (!image.loadFromData(QByteArray(bytes.data(), qsizetype(bytes.size())))) return std::nullopt;
    return image;
  };
  // If the tinted picture cannot be produced or loaded, control falls through to the stored file.
  if (item.ink() != VXMSignatureInk::original) {
    if (std::optional<std::string> bytes = renderedImageData(item))
      if (std::optional<QImage> image = fromBytes(*bytes, signatureFileIsPDF(item.file))) {
        thumbCache_[item.id] = *image;
        return image;
      }
  }
  // A profile in its original ink also comes here, so its thumbnail shows the stored picture and
  // not a new drawing.
  const std::optional<std::string> bytes = readPicture(item);
  if (!bytes) return std::nullopt;
  std::optional<QImage> image = fromBytes(*bytes, signatureFileIsPDF(item.file));
  if (image) thumbCache_[item.id] = *image;
  return image;
}

// The extension alone chooses the branch: PDF bytes are kept, PNG and JPEG are prepared where
// possible, and the listed raster types must become PNG. Failures are thrown as ImportError before
// anything joins the list.
VXMSignatureItem VXMSignatureStore::importFile(const std::string& pathText) {
  const fs::path path(pathText);
  const std::string lastComponent = path.filename().string();
  std::error_code ec;
  const std::optional<std::string> bytes = platform::read_regular_file(path, kStoreMaxFileBytes, ec);
  if (!bytes || bytes->empty()) throw ImportError(ImportErrorKind::unreadable, lastComponent);
  std::string ext = path.extension().string();
  // Drops the dot and the letter case, so "Scan.JPEG" gives "jpeg".
  if (!ext.empty()) ext = storeLower(ext.substr(1));
  std::string name = signatureTrimmed(path.stem().string());
  if (path.extension().empty()) name = signatureTrimmed(lastComponent);
  if (name.empty()) name = "Signature";
  const std::string id = newItemID();

  std::string storedBytes, storedExt;
  static const std::vector<std::string> converted = {"tif", "tiff", "gif", "heic", "heif", "bmp", "webp"};
  if (ext == "pdf") {
    storedBytes = *bytes;
    storedExt = "pdf";
  } else if (ext == "png" || ext == "jpg" || ext == "jpeg") {
    if (std::optional<VXMPlaceableRaster> raster = vxmPreparePlaceableRaster(*bytes, ext)) {
      storedBytes = std::move(raster->data);
      storedExt = raster->kind;
    } else {
      // When preparation fails, the file's own bytes are stored, with jpeg shortened to jpg. The
      // types in the next branch have no such fallback, because they are stored only as PNG.
      storedBytes = *bytes;
      storedExt = ext == "jpeg" ? "jpg" : ext;
    }
  } else if (std::find(converted.begin(), converted.end(), ext) != converted.end()) {
    std::optional<VXMPlaceableRaster> raster = vxmPreparePlaceableRaster(*bytes, ext);
    if (!raster || raster->kind != "png") throw ImportError(ImportErrorKind::convert, lastComponent);
    storedBytes = std::move(raster->data);
    storedExt = "png";
  } else {
    throw ImportError(ImportErrorKind::unsupported, lastComponent);
  }
  std::string file;
  // The picture is written first, so a failure here leaves no index entry without a file.
  if (!writePicture(id, storedExt, storedBytes, &file)) throw ImportError(ImportErrorKind::library, "");
  VXMSignatureItem item;
  item.id = id;
  item.name = name;
  item.file = file;
  item.defaultWidth = 160;
  item.addedAt = std::time(nullptr);
  item.sourceRaw = "imported";
  append(item);
  return item;
}

// Takes a picture that is already in memory and stores it as PNG. There is no path to name it by,
// so a blank name becomes "Signature".
VXMSignatureItem VXMSignatureStore::importImage(const QImage& image, const std::string& name) {
  if (image.isNull()) throw ImportError(ImportErrorKind::convert, name);
  std::optional<std::string> png = trimToInkPNG(image, 0);  // alpha 0 keeps the whole picture
  if (!png) throw ImportError(ImportErrorKind::convert, name);
  const std::string id = newItemID();
  std::string file;
  if (!writePicture(id, "png", *png, &file)) throw ImportError(ImportErrorKind::library, "");
  VXMSignatureItem item;
  item.id = id;
  item.name = signatureTrimmed(name).empty() ? "Signature" : signatureTrimmed(name);
  item.file = file;
  item.addedAt = std::time(nullptr);
  item.sourceRaw = "imported";
  append(item);
  return item;
}

// Keeps both the profile's data and a picture of it. renderedImageData draws from the data, and
// the picture serves thumbnails and acts as the fallback.
VXMSignatureItem VXMSignatureStore::addProfile(const VXMSignerProfile& profile) {
  if (profile.isEmpty()) throw ImportError(ImportErrorKind::convert, "Signer Profile");
  const std::optional<std::string> png = renderSignerProfile(profile, clock(), 2);
  if (!png) throw ImportError(ImportErrorKind::convert, profile.displayName());
  const std::string id = newItemID();
  std::string file;
  if (!writePicture(id, "png", *png, &file)) throw ImportError(ImportErrorKind::library, "");
  VXMSignatureItem item;
  item.id = id;
  item.name = signatureTrimmed(profile.displayName()).empty() ? "Signer Profile" : signatureTrimmed(profile.displayName());
  item.file = file;
  item.defaultWidth = 180;
  item.addedAt = std::time(nullptr);
  item.sourceRaw = "typed";
  // Without this name kind() would report a signature, and updateProfile would ignore the item.
  item.kindRaw = "profile";
  item.profile = profile;
  append(item);
  return item;
}

// Does nothing for an unknown id, an item of another kind or an unchanged profile, which spares a
// save and a round of notices. An empty profile is recorded, but the old picture stays on disk.
void VXMSignatureStore::updateProfile(const std::string& id, const VXMSignerProfile& profile) {
  VXMSignatureItem* it = find(id);
  if (!it || it->kind() != VXMSignatureAssetKind::profile) return;
  if (it->profile && *it->profile == profile) return;
  it->profile = profile;
  it->name = profile.displayName();
  if (!profile.isEmpty()) {
    if (std::optional<std::string> png = renderSignerProfile(profile, clock(), 2))
      if (std::optional<fs::path> path = fileURL(*it)) {
        // The picture is replaced under its existing name, which writePicture would refuse.
        // write_file_atomic returns an error code that is false on success, so the remembered
        // answer is dropped only once the new picture is in place.
        if (!platform::write_file_atomic(*path, *png)) it->monochrome.reset();  // the picture changed
      }
  }
  // Both caches are cleared before changed(), because a watcher may ask for the thumbnail straight
  // away.
  thumbCache_.erase(id);
  tintCache_.erase(id);
  save();
  changed();
}

// Changes only the name shown to the user; the file is named after the id and stays put. Blank
// names and names equal to the present one are ignored.
void VXMSignatureStore::rename(const std::string& id, const std::string& name) {
  const std::string trimmed = signatureTrimmed(name);
  VXMSignatureItem* it = find(id);
  if (trimmed.empty() || !it || trimmed == it->name) return;
  it->name = trimmed;
  save();
  changed();
}

// Deletes the picture and then its entry. The user defaults may still name this id as last used,
// which does no harm because preferredItem searches only the items still listed.
void VXMSignatureStore::remove(const std::string& id) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const VXMSignatureItem& i) { return i.id == id; });
  if (it == items_.end()) return;
  if (std::optional<fs::path> path = fileURL(*it)) {
    std::error_code ec;
    fs::remove(*path, ec);  // a failure leaves an orphan picture, nothing worse
  }
  thumbCache_.erase(id);
  items_.erase(it);
  save();
  changed();
}

void VXMSignatureStore::setInk(VXMSignatureInk ink, const std::string& id) {
  if (!find(id)) return;
  // Going back to original is always allowed; another ink needs a picture that passes inkRefusal.
  // That call may itself fill in the item's monochrome answer and save the index.
  if (ink != VXMSignatureInk::original && inkRefusal(id)) return;
  VXMSignatureItem* it = find(id);
  if (it->ink() == ink) return;
  // Original is stored as no value at all, so encodeSignatureIndex leaves inkRaw out.
  if (ink == VXMSignatureInk::original)
    it->inkRaw.reset();
  else
    it->inkRaw = signatureInkRaw(ink);
  // Cached images are still in the old ink, so they must go before watchers are told.
  thumbCache_.erase(id);
  tintCache_.erase(id);
  changed();
  save();
}

void VXMSignatureStore::setDefaultWidth(double width, const std::string& id) {
  VXMSignatureItem* it = find(id);
  // NaN has to be stopped here because std::clamp would return it unchanged. Infinity is fine and
  // becomes 600.
  if (!it || std::isnan(width)) return;
  const double clamped = std::clamp(width, 24.0, 600.0);
  // Setting the same width again still has an effect when a fitted width is stored, because an
  // explicit choice clears it.
  if (clamped == it->defaultWidth && !it->lastFittedWidth) return;
  it->defaultWidth = clamped;
  it->lastFittedWidth.reset();
  save();
  changed();
}

void VXMSignatureStore::setLastFittedWidth(double width, const std::string& id) {
  // Written as a negation so that NaN is refused as well. A width of 1.5 passes and is raised to
  // 24 by the clamp below.
  if (!(width > 1)) return;
  VXMSignatureItem* it = find(id);
  if (!it) return;
  const double clamped = std::clamp(width, 24.0, 600.0);
  if (it->lastFittedWidth && *it->lastFittedWidth == clamped) return;
  // defaultWidth is left as it was; the fitted width is kept beside it until setDefaultWidth
  // clears it.
  it->lastFittedWidth = clamped;
  save();
  changed();
}
