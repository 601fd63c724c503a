/*
 * Supplies the default behaviour of the collaborator interfaces and turns a record's system fields
 * into bytes and back. The defaults lead to the methods an application must write itself: a server
 * version from a conflict is delivered like a fetched record, and a saved or forgotten record ends
 * in setChangeTag. The archive is written front to back and read in the same order through a
 * cursor whose failure flag stays set, so unarchive can read on and judge the result at the end. A
 * change of layout has to touch writer, reader and version byte together.
 */
#include "sync/core/sync_contracts.h"

#include <cstring>

namespace vsync {

bool SyncActivity::operator==(const SyncActivity& o) const {
  if (kind != o.kind || problem != o.problem) return false;
  // Fields that do not belong to the kind are left out: two failed activities with the same text
  // and problem are equal even when their last sync dates differ.
  switch (kind) {
    case Kind::sending: return count == o.count;
    case Kind::idle: return lastSyncDate == o.lastSyncDate;
    case Kind::failed: return message == o.message;
    default: return true;
  }
}

SyncConflictResolution SyncDownstreamApplying::resolveConflict(const SyncSaveConflict& conflict,
                                                               cloud::DatabaseScope scope) {
  if (const auto* changed = std::get_if<SyncSaveConflict::ServerRecordChanged>(&conflict.value)) {
    if (changed->serverRecord) applyFetchedRecords({*changed->serverRecord}, scope);
  }
  return SyncConflictResolution::retry;
}

void SyncStateStore::recordWasSaved(const cloud::Record& record) {
  setChangeTag(record.recordChangeTag, record.recordID());
}

void SyncStateStore::forgetRecord(const cloud::RecordID& id) { setChangeTag(std::nullopt, id); }

namespace {

// Layout, version 1: the magic "VXSF", one version byte, then length-prefixed
// texts (record type, record name, zone name, zone owner), a presence byte and
// text for the change tag, and presence bytes and 8-byte doubles for the
// creation and modification dates. Integers are little-endian.
constexpr char kSystemFieldsMagic[] = "VXSF";
constexpr unsigned char kSystemFieldsVersion = 1;

void systemFieldsPutU32(std::string& out, std::uint32_t v) {
  // Shifting instead of copying memory fixes the byte order on any machine: 258 is written as 02
  // 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void systemFieldsPutText(std::string& out, const std::string& s) {
  systemFieldsPutU32(out, static_cast<std::uint32_t>(s.size()));
  out += s;
}

void systemFieldsPutDate(std::string& out, const std::optional<cloud::Date>& d) {
  out.push_back(d ? 1 : 0);
  if (d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d->since1970, 8);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  }
}

struct SystemFieldsReader {
  const std::string& in;
  std::size_t at = 0;
  bool ok = true;
  bool need(std::size_t n) {
    // at stays within the input, so the subtraction cannot wrap, however large a damaged length n
    // is. After one failure the later reads give zero or empty and move nothing.
    if (!ok || in.size() - at < n) ok = false;
    return ok;
  }
  std::uint8_t byte() {
    if (!need(1)) return 0;
    return static_cast<std::uint8_t>(in[at++]);
  }
  std::uint32_t u32() {
    if (!need(4)) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at++])) << (8 * i);
    return v;
  }
  std::string text() {
    const std::uint32_t n = u32();
    // The length is checked before the copy, so a damaged length allocates nothing.
    if (!need(n)) return {};
    std::string s = in.substr(at, n);
    at += n;
    return s;
  }
  std::optional<cloud::Date> date() {
    const std::uint8_t present = byte();
    // After a failed read byte gives 0, which reads as an absent date; ok already records the
    // failure.
    if (present > 1) ok = false;
    if (!present || !need(8)) return std::nullopt;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at++])) << (8 * i);
    double v;
    std::memcpy(&v, &bits, 8);
    return cloud::Date{v};
  }
};

}  // namespace

std::string SyncSystemFields::archive(const cloud::Record& record) {
  std::string out(kSystemFieldsMagic, 4);
  out.push_back(static_cast<char>(kSystemFieldsVersion));
  systemFieldsPutText(out, record.recordType());
  systemFieldsPutText(out, record.recordID().name);
  systemFieldsPutText(out, record.recordID().zone.name);
  systemFieldsPutText(out, record.recordID().zone.owner);
  out.push_back(record.recordChangeTag ? 1 : 0);
  if (record.recordChangeTag) systemFieldsPutText(out, *record.recordChangeTag);
  systemFieldsPutDate(out, record.creationDate);
  systemFieldsPutDate(out, record.modificationDate);
  return out;
}

std::optional<cloud::Record> SyncSystemFields::unarchive(const std::string& bytes) {
  if (bytes.size() < 5 || bytes.compare(0, 4, kSystemFieldsMagic, 4) != 0 ||
      static_cast<unsigned char>(bytes[4]) != kSystemFieldsVersion)
    return std::nullopt;
  SystemFieldsReader r{bytes, 5};
  std::string type = r.text();
  cloud::RecordID id;
  id.name = r.text();
  id.zone.name = r.text();
  id.zone.owner = r.text();
  std::optional<std::string> tag;
  const std::uint8_t hasTag = r.byte();
  if (hasTag > 1) return std::nullopt;
  if (hasTag) tag = r.text();
  auto created = r.date();
  auto modified = r.date();
  // Bytes left over count as damage too, and a record without a type or a name is refused even if
  // the layout was sound.
  if (!r.ok || r.at != bytes.size() || type.empty() || id.name.empty()) return std::nullopt;
  cloud::Record record(std::move(type), std::move(id));
  record.recordChangeTag = std::move(tag);
  record.creationDate = created;
  record.modificationDate = modified;
  return record;
}

}  // namespace vsync
