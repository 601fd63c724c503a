/*
 * Holds the changed-key bookkeeping of records, the wording and retry class of cloud errors, and
 * the checks that turn loose numbers and change tags into exact ones. A record keeps its values
 * and the set of keys touched since apart, so a removal can still be reported after its value is
 * gone. An error is built from its code, which fixes the readable text, while the server's own
 * words travel beside it and are joined on only when explained. The number and tag helpers answer
 * none or false for input that does not fit rather than rounding or throwing.
 */
#include "platform/cloud/cloud_types.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace cloud {

// The pointer leads into the record's own storage, so it must not be kept past a removal of that
// key or the record's end.
const Value* Record::get(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

// The key counts as changed even when the new value equals the old one.
void Record::set(const std::string& key, Value value) {
  values_[key] = std::move(value);
  changed_.insert(key);
}

// Marks the key even if it held no value. A key that is changed but has no value is how a removal
// shows, so changedKeys can name keys that allKeys does not.
void Record::remove(const std::string& key) {
  values_.erase(key);
  changed_.insert(key);
}

std::vector<std::string> Record::allKeys() const {
  std::vector<std::string> keys;
  keys.reserve(values_.size());
  for (const auto& [k, v] : values_) keys.push_back(k);
  return keys;
}

std::vector<std::string> Record::changedKeys() const { return {changed_.begin(), changed_.end()}; }

const char* describe(ErrorCode code) {
  switch (code) {
    case ErrorCode::internalError: return "The server reported an internal error.";
    case ErrorCode::partialFailure: return "Some items failed.";
    case ErrorCode::networkUnavailable: return "The cloud server cannot be reached.";
    case ErrorCode::networkFailure: return "The connection to the cloud server was lost.";
    case ErrorCode::serviceUnavailable: return "The cloud service is unavailable.";
    case ErrorCode::requestRateLimited: return "Too many requests; try again later.";
    case ErrorCode::permissionFailure: return "Permission denied.";
    case ErrorCode::unknownItem: return "The record does not exist.";
    case ErrorCode::serverRecordChanged: return "The record was changed on the server.";
    case ErrorCode::serverRejectedRequest: return "The server rejected the request.";
    case ErrorCode::operationCancelled: return "The operation was cancelled.";
    case ErrorCode::changeTokenExpired: return "The change token has expired.";
    case ErrorCode::batchRequestFailed: return "The batch failed because another item failed.";
    case ErrorCode::zoneBusy: return "The zone is busy; try again.";
    case ErrorCode::quotaExceeded: return "The cloud storage is full.";
    case ErrorCode::zoneNotFound: return "The zone does not exist.";
    case ErrorCode::limitExceeded: return "The request is too large.";
    case ErrorCode::userDeletedZone: return "The user deleted this zone.";
    case ErrorCode::serverOutOfResources: return "The cloud server has no room for it now; it is tried again.";
    case ErrorCode::serverEndedStatement:
      return "The cloud server ended the request before it finished (its time-out, or its administrator); it is "
             "tried again.";
    case ErrorCode::assetBytesRefused: return "The cloud server holds other bytes than the file declares.";
  }
  // Reached only by a value outside the listed codes.
  return "Unknown cloud error.";
}

bool isTransient(ErrorCode code) {
  switch (code) {
    case ErrorCode::networkUnavailable:
    case ErrorCode::networkFailure:
    case ErrorCode::serviceUnavailable:
    case ErrorCode::requestRateLimited:
    case ErrorCode::zoneBusy:
    case ErrorCode::serverOutOfResources:
    case ErrorCode::serverEndedStatement:
      return true;
    // A code not listed above counts as lasting. partialFailure does too, since the errors of its
    // items are not seen here.
    default:
      return false;
  }
}

CloudError CloudError::make(ErrorCode code, std::string serverMessage) {
  CloudError e;
  e.code = code;
  e.localizedDescription = describe(code);
  e.userInfo = std::move(serverMessage);
  return e;
}

std::string CloudError::explained() const {
  if (userInfo.empty()) return localizedDescription;
  // Cut on the bytes measured (a cut inside a character shows as one
  // replacement character at most, never as a longer text).
  constexpr std::size_t kMost = 300;
  std::string said = userInfo.size() <= kMost ? userInfo : userInfo.substr(0, kMost) + "\u2026";
  return localizedDescription + " The server said: " + said;
}

std::optional<std::int64_t> wholeNumber(double value, std::int64_t least, std::int64_t most) {
  if (!std::isfinite(value) || value != std::trunc(value)) return std::nullopt;
  // Compared as doubles first: a double at or past 2^63 has no int64 to cast to.
  if (value < static_cast<double>(least) || value > static_cast<double>(most)) return std::nullopt;
  // With most at the int64 maximum, its double rounds up to 2^63, so a value of exactly 2^63
  // passes the comparison above and must stop here, before the cast.
  if (value >= 9223372036854775808.0) return std::nullopt;
  const auto whole = static_cast<std::int64_t>(value);
  // Compared again as integers because large bounds round as doubles: a least of 2^53 + 1 becomes
  // 2^53 there and lets 2^53 through.
  if (whole < least || whole > most) return std::nullopt;
  return whole;
}

std::optional<std::int64_t> wholeNumber(std::int64_t value, std::int64_t least, std::int64_t most) {
  if (value < least || value > most) return std::nullopt;
  return value;
}

namespace {

std::optional<std::uint64_t> changeTagPosition(const std::string& tag) {
  std::uint64_t position = 0;
  const char* end = tag.data() + tag.size();
  const auto [ptr, ec] = std::from_chars(tag.data(), end, position, 16);
  // The whole tag must be hexadecimal digits that fit 64 bits: "1f" gives 31, while "0x1f" stops
  // at the x and gives none.
  if (tag.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return position;
}

}  // namespace

// Compares by number, not as text: "9" precedes "10" (9 < 16). False also covers equal or
// unreadable tags, so it does not prove the reverse order.
bool changeTagPrecedes(const std::string& tag, const std::string& than) {
  const auto a = changeTagPosition(tag);
  const auto b = changeTagPosition(than);
  return a && b && *a < *b;
}

}  // namespace cloud
