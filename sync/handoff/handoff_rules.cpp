/*
 * Holds the rules both ends of a Handoff follow: packing a document's state into an activity,
 * reading a received one, choosing what to open, and streaming the bytes. VXMHandoff::publish()
 * fills the user info, encodeUserInfo() turns it into JSON and decodeUserInfo() reads it back on
 * the other device. There refusal() checks sizes, VXMHandoffPayload::read() takes the values, and
 * VXMHandoffReceiving weighs an open document, a file, the inline copy and a stream. Values are
 * checked for their type before use, because a key from another device can hold any kind of value.
 */
#include "sync/handoff/handoff_rules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/text.h"
#include "scene/core/base64.h"

namespace vsync {
namespace {

using tolvendi::ALog;
using tolvendi::tlog_level;

void handoffLog(const std::string& text, tlog_level level) { ALog.generic_log("handoff: " + text, level); }

// Steps by code points, not UTF-16 units: char32At gives the whole character even at the second
// half of a pair, and U16_LENGTH moves past both halves. With dots set, " ..a. " becomes "a".
icu::UnicodeString handoffTrimmed(const icu::UnicodeString& s, bool dots) {
  int32_t start = 0, end = s.length();
  auto drop = [dots](UChar32 c) { return u_isUWhiteSpace(c) || c == 0x85 || (dots && c == '.'); };
  while (start < end) {
    const UChar32 c = s.char32At(start);
    if (!drop(c)) break;
    start += U16_LENGTH(c);
  }
  while (end > start) {
    const UChar32 c = s.char32At(end - 1);
    if (!drop(c)) break;
    end -= U16_LENGTH(c);
  }
  return icu::UnicodeString(s, start, end - start);
}

std::string handoffUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Composes before lowering, so that "é" stored as one character equals "e" followed by an accent.
// If ICU cannot normalize, the text is lowered as it stands.
icu::UnicodeString handoffNFCLower(const icu::UnicodeString& s) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString out = U_SUCCESS(status) ? nfc->normalize(s, status) : s;
  if (U_FAILURE(status)) out = s;
  out.toLower();
  return out;
}

// The extension of the last path component (after its last "."), as the
// platform's path rules have it: none when the dot starts the component.
std::optional<std::size_t> handoffExtensionDot(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  // "a/b.pdf" gives 3, while ".pdf", "a." and "a.b/c" give none. Callers can cut at the dot and
  // keep a non-empty name.
  if (dot == std::string::npos || dot <= start || dot + 1 >= name.size()) return std::nullopt;
  return dot;
}

// weakly_canonical resolves links in the part of the path that exists, so a missing file still
// gets a comparable path. On an error the purely textual form is used. Closing slashes go, except
// for "/" itself.
std::string handoffStandardized(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::path(path).lexically_normal();
  const auto real = std::filesystem::weakly_canonical(p, ec);
  std::string out = ec ? p.string() : real.string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

// ---- bytes ------------------------------------------------------------------------

bool VXMHandoffRules::isWholePDFData(std::string_view bytes) {
  // The end marker is looked for in the last 1024 bytes alone, so one left by an earlier save in
  // the middle of a cut-off file does not count. Shorter data is searched whole.
  const std::string_view tail = bytes.substr(bytes.size() > 1024 ? bytes.size() - 1024 : 0);
  return isPDFData(bytes) && tail.find("%%EOF") != std::string_view::npos;
}

// The header may stand anywhere in the first 1024 bytes, so a PDF with some bytes before it is
// still accepted.
bool VXMHandoffRules::isPDFData(std::string_view bytes) {
  return bytes.substr(0, 1024).find("%PDF") != std::string_view::npos;
}

// Makes raw deflate data: -15 means a 32 KiB window with no zlib header or checksum.
// decompressInline() must use the same value, or it cannot read the result.
std::optional<std::string> VXMHandoffRules::compressInline(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  // With deflateBound's size the whole output fits, so a single deflate call can finish the
  // stream.
  std::string out(deflateBound(&z, uLong(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

// Gives none for empty, damaged or cut-off input, for an empty result and for one over
// kInlineMaxFileBytes. Memory use stays bounded whatever size the data would inflate to.
std::optional<std::string> VXMHandoffRules::decompressInline(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  // One byte of room past the limit tells an oversized copy from a full one.
  std::string out(kInlineMaxFileBytes + 1, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  // Output over the limit either fills the spare byte or fails to reach Z_STREAM_END for lack of
  // room; both are turned down below.
  const int rc = inflate(&z, Z_FINISH);
  const std::size_t made = z.total_out;
  inflateEnd(&z);
  if (rc != Z_STREAM_END || made > kInlineMaxFileBytes || made == 0) return std::nullopt;
  out.resize(made);
  return out;
}

// ---- user info --------------------------------------------------------------------

std::string VXMHandoffRules::describeUserInfo(const VXMHandoffUserInfo& info) {
  std::vector<std::string> parts;
  for (const auto& [key, value] : info) {
    if (key == kHandoffDocumentURLKey) parts.push_back("NSUserActivityDocumentURLKey");
    else if (key == "vxm_pdfz" && std::holds_alternative<VXMHandoffBytes>(value))
      parts.push_back("vxm_pdfz(" + std::to_string(std::get<VXMHandoffBytes>(value).data.size()) + "B)");
    else if (key == "vxm_page" && std::holds_alternative<std::int64_t>(value))
      parts.push_back("vxm_page=" + std::to_string(std::get<std::int64_t>(value)));
    else parts.push_back(key);
  }
  // Sorted so that the text does not depend on the container's order. Page 3 reads "vxm_page=3"
  // and a packed copy shows its size; the other keys appear without their values.
  std::sort(parts.begin(), parts.end());
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
  return out;
}

// Bytes and URLs become objects with one member, such as {"url": "…"}, because as plain JSON
// strings decodeUserInfo() could not tell them from text. The other kinds are stored as plain JSON
// values.
std::string VXMHandoffRules::encodeUserInfo(const VXMHandoffUserInfo& info) {
  nlohmann::json o = nlohmann::json::object();
  for (const auto& [key, value] : info) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, VXMHandoffBytes>) o[key] = {{"bytes", tolvendi::to_base64(v.data)}};
          else if constexpr (std::is_same_v<T, VXMHandoffURL>) o[key] = {{"url", v.url}};
          else o[key] = v;
        },
        value);
  }
  return o.dump();
}

std::optional<VXMHandoffUserInfo> VXMHandoffRules::decodeUserInfo(std::string_view json) {
  // With exceptions off, broken JSON comes back as a discarded value. That and a top level other
  // than an object give none, which makes offers() skip the row.
  const nlohmann::json o = nlohmann::json::parse(json, nullptr, false);
  if (o.is_discarded() || !o.is_object()) return std::nullopt;
  VXMHandoffUserInfo out;
  for (const auto& [key, v] : o.items()) {
    // The order of the tests matters: is_number_integer is true for unsigned numbers too, so those
    // above INT64_MAX are skipped first, before the conversion could turn them negative. A
    // fraction such as 1.5 matches no test and is left out.
    if (v.is_string()) out[key] = v.get<std::string>();
    else if (v.is_boolean()) out[key] = v.get<bool>();
    else if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) continue;
    else if (v.is_number_integer()) out[key] = v.get<std::int64_t>();
    else if (v.is_object() && v.size() == 1 && v.contains("bytes") && v["bytes"].is_string()) {
      bool ok = false;
      std::string bytes = svgscene::base64_decode(v["bytes"].get<std::string>(), ok);  // binary: any bytes
      // Broken base64 rejects the whole user info, unlike a value of unknown shape, which costs
      // its own key alone.
      if (!ok) return std::nullopt;
      out[key] = VXMHandoffBytes{std::move(bytes)};
    } else if (v.is_object() && v.size() == 1 && v.contains("url") && v["url"].is_string()) {
      out[key] = VXMHandoffURL{v["url"].get<std::string>()};
    }
    // Anything else is no value of ours: left out.
  }
  return out;
}

// ---- names and files --------------------------------------------------------------

std::string VXMHandoffRules::nameKey(std::string_view name) {
  // Builds the key by which two document names count as equal: trimmed, without a "pdf" extension
  // in any case, composed and lowered. " Report.PDF " gives "report", while "notes.txt" keeps its
  // extension.
  icu::UnicodeString s = handoffTrimmed(icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), int32_t(name.size()))), false);
  std::string trimmed = handoffUtf8(s);
  if (const auto dot = handoffExtensionDot(trimmed)) {
    std::string ext = trimmed.substr(*dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "pdf") trimmed.resize(*dot);
  }
  return handoffUtf8(handoffNFCLower(icu::UnicodeString::fromUTF8(trimmed)));
}

std::string VXMHandoffRules::untitledTitle(std::string_view name) {
  // Turns a document name into a title without path separators: "a/b:c.pdf" loses its extension
  // and becomes "a-b-c".
  std::string base(name);
  if (const auto dot = handoffExtensionDot(base)) base.resize(*dot);
  std::string joined;
  std::string piece;
  std::vector<std::string> pieces;
  for (char c : base) {
    if (c == '/' || c == ':' || c == '\\' || c == '\0') {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  pieces.push_back(piece);
  for (std::size_t i = 0; i < pieces.size(); ++i) joined += (i ? "-" : "") + pieces[i];
  icu::UnicodeString t = handoffTrimmed(icu::UnicodeString::fromUTF8(joined), true);
  // A name made of nothing but spaces and dots is empty after trimming and gets this fixed title.
  if (t.isEmpty()) return "Handoff";
  // The limit counts characters. moveIndex32 turns 120 of them into a UTF-16 offset, so a pair is
  // not cut in half.
  if (t.countChar32() > 120) t.truncate(t.moveIndex32(0, 120));
  return handoffUtf8(t);
}

std::optional<std::string> VXMHandoffRules::filePath(std::string_view url) {
  // A plain absolute path is taken as it is, without percent decoding: "/a%20b" keeps its "%20".
  if (!url.empty() && url[0] == '/') return std::string(url);
  static constexpr std::string_view kScheme = "file://";
  if (url.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  std::string_view rest = url.substr(kScheme.size());
  // Removes the 9 letters of "localhost" and leaves the slash, which the next test needs. Any
  // other host fails that test and gives none.
  if (rest.substr(0, 10) == "localhost/") rest.remove_prefix(9);
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
      out.push_back(char(std::stoi(std::string(rest.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(rest[i]);
    }
  }
  // "%00" would decode to a zero byte, at which system calls end the path, so they would open
  // another file than the one named.
  if (out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

// Works on the bytes of the path, so "é" in UTF-8 becomes "%C3%A9". filePath() decodes this form
// back to the same bytes.
std::string VXMHandoffRules::fileURL(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') out.push_back(char(c));
    else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Compares the resolved paths exactly, then composed and lowered, so paths differing in case or in
// the form of their accents count as the same file. Text that filePath() does not accept matches
// nothing.
bool VXMHandoffRules::sameFile(std::string_view a, std::string_view b) {
  const auto pa = filePath(a), pb = filePath(b);
  if (!pa || !pb) return false;
  const std::string sa = handoffStandardized(*pa), sb = handoffStandardized(*pb);
  if (sa == sb) return true;
  return handoffNFCLower(icu::UnicodeString::fromUTF8(sa)) == handoffNFCLower(icu::UnicodeString::fromUTF8(sb));
}

bool VXMHandoffRules::isReachableHere(std::string_view url) {
  const auto path = filePath(url);
  if (!path) return false;
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer. The type is then checked on
  // the open descriptor, so the check and the read concern the same file.
  const int fd = ::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    char head[1024];
    std::size_t got = 0;
    // read() may return less than asked for, so it is repeated until the buffer is full, the file
    // ends or an error comes.
    while (got < sizeof head) {
      const ssize_t n = ::read(fd, head + got, sizeof head - got);
      if (n <= 0) break;
      got += std::size_t(n);
    }
    ok = isPDFData(std::string_view(head, got));
  }
  ::close(fd);
  return ok;
}

// ---- publishing -------------------------------------------------------------------

VXMHandoff::VXMHandoff(std::function<std::optional<std::string>()> content,
                       std::function<void(VXMHandoffActivity&)> willSave)
    : content_(std::move(content)), willSave_(std::move(willSave)) {}

// Replaces the current activity. The reference leads into activity_, so it ends with the next
// makeActivity() or stop().
VXMHandoffActivity& VXMHandoff::makeActivity(const std::string& title) {
  activity_ = VXMHandoffActivity{};
  activity_->title = title;
  return *activity_;
}

namespace {

// The inline copy of a small, unedited, stored PDF, or none.
std::optional<std::pair<std::string, std::int64_t>> handoffInlineCopy(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  // The size is checked before anything is read, so a large file costs no memory here.
  if (ec || size < 1 || size > VXMHandoffRules::kInlineMaxFileBytes) return std::nullopt;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes(std::size_t(size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += std::size_t(n);
  }
  ::close(fd);
  // A file that shrank after its size was taken yields fewer bytes and gives no copy, instead of
  // one padded with zeros.
  if (got != bytes.size() || !VXMHandoffRules::isPDFData(bytes)) return std::nullopt;
  auto packed = VXMHandoffRules::compressInline(bytes);
  // A second limit for the packed form: a file within the first limit that compresses badly is not
  // sent inline.
  if (!packed || packed->size() > VXMHandoffRules::kInlineMaxCompressedBytes) return std::nullopt;
  // The number beside the packed bytes is the unpacked size. publish() stores it as vxm_len, and
  // refusal() compares it on the other device.
  return std::make_pair(std::move(*packed), std::int64_t(bytes.size()));
}

// Returns the link or path an earlier publish() stored, link first. publish() sets newPath by the
// same choice, so the two can be compared.
std::optional<std::string> handoffPublishedPath(const VXMHandoffUserInfo& info) {
  if (const auto it = info.find(kHandoffDocumentURLKey); it != info.end()) {
    if (const auto* u = std::get_if<VXMHandoffURL>(&it->second)) return u->url;
  }
  if (const auto it = info.find("vxm_path"); it != info.end()) {
    if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
  }
  return std::nullopt;
}

}  // namespace

// Replaces the user info each time and returns whether the change is worth announcing: another set
// of keys, name, path or dirty state. Moving from page 3 to page 4 returns false, though the new
// page is stored; a page appearing for the first time adds a key and returns true.
bool VXMHandoff::publish(VXMHandoffActivity& activity, const VXMHandoffPublish& state) {
  activity.title = state.name;
  VXMHandoffUserInfo info;
  info["vxm_name"] = state.name;
  info["vxm_dirty"] = state.dirty;
  if (state.page && *state.page >= 0) info["vxm_page"] = *state.page;
  std::optional<std::string> link;
  std::optional<std::string> newPath;
  if (state.file) {
    if (state.cloudLink) link = state.cloudLink(*state.file);
    // A document with a cloud link is published by the link alone; the path and the inline copy
    // are for files without one.
    if (link) {
      info[kHandoffDocumentURLKey] = VXMHandoffURL{*link};
      newPath = *link;
    } else {
      const std::string path = state.file->lexically_normal().string();
      info["vxm_path"] = path;
      newPath = path;
      // With unsaved edits the file on disk is out of date, so no copy is attached. The receiver
      // then finds no inline PDF and, where streams are supported, wantsStream() asks for the live
      // bytes.
      if (!state.dirty) {
        if (auto copy = handoffInlineCopy(*state.file)) {
          info["vxm_pdfz"] = VXMHandoffBytes{std::move(copy->first)};
          info["vxm_len"] = copy->second;
        }
      }
    }
  }
  // A reference into the activity, so all comparisons with it must be done before the new info is
  // moved in below.
  const VXMHandoffUserInfo& old = activity.userInfo;
  std::set<std::string> oldKeys, newKeys;
  for (const auto& kv : old) oldKeys.insert(kv.first);
  for (const auto& kv : info) newKeys.insert(kv.first);
  bool unchanged = oldKeys == newKeys;
  if (unchanged) {
    const auto n = old.find("vxm_name");
    // The type is tested before std::get, which would throw if the old entry held another kind of
    // value.
    unchanged = n != old.end() && std::holds_alternative<std::string>(n->second) &&
                std::get<std::string>(n->second) == state.name;
  }
  if (unchanged) unchanged = handoffPublishedPath(old) == newPath;
  if (unchanged) {
    const auto d = old.find("vxm_dirty");
    unchanged = d != old.end() && std::holds_alternative<bool>(d->second) && std::get<bool>(d->second) == state.dirty;
  }
  activity.userInfo = std::move(info);
  if (unchanged) return false;
  const char* reason = !state.file ? "never saved (no file)"
                       : link      ? "synced folder item: system URL key set"
                                   : "not in the synced folder: no system URL key, path under vxm_path";
  handoffLog("published «" + state.name + "» — keys [" + VXMHandoffRules::describeUserInfo(activity.userInfo) +
                 "] — " + reason,
             tlog_level::base);
  return true;
}

// Returns whether the page was accepted, not whether it changed: the same page again gives true.
// Without an activity, or with a negative page, nothing is stored. An entry of another type is
// replaced.
bool VXMHandoff::setPage(std::int64_t page) {
  if (!activity_ || page < 0) return false;
  auto& info = activity_->userInfo;
  const auto it = info.find("vxm_page");
  if (it == info.end() || !std::holds_alternative<std::int64_t>(it->second) ||
      std::get<std::int64_t>(it->second) != page)
    info["vxm_page"] = page;
  return true;
}

void VXMHandoff::stop() { activity_.reset(); }

void VXMHandoff::userActivityWillSave() {
  // Lets the owner bring the activity up to date just before it is saved; without an activity or a
  // callback nothing happens.
  if (activity_ && willSave_) willSave_(*activity_);
}

// ---- receiving ------------------------------------------------------------------------

VXMHandoffPayload VXMHandoffPayload::read(const VXMHandoffActivity& activity) {
  // A missing entry or one of the wrong type leaves its field at the default, so a damaged value
  // does not cost the rest of the payload.
  VXMHandoffPayload p;
  const auto& info = activity.userInfo;
  const auto get = [&](const char* key) -> const VXMHandoffValue* {
    const auto it = info.find(key);
    return it == info.end() ? nullptr : &it->second;
  };
  // The activity's title stands in for a name that is missing or not a string.
  if (const auto* v = get("vxm_name"); v && std::holds_alternative<std::string>(*v)) p.name = std::get<std::string>(*v);
  else p.name = activity.title;
  if (const auto* v = get("vxm_dirty"); v && std::holds_alternative<bool>(*v)) p.dirty = std::get<bool>(*v);
  // A page index another device sent: from 0 up to kMaxHandoffPage, else none.
  if (const auto* v = get("vxm_page"); v && std::holds_alternative<std::int64_t>(*v) &&
                                        std::get<std::int64_t>(*v) >= 0 && std::get<std::int64_t>(*v) <= kMaxHandoffPage)
    p.page = std::get<std::int64_t>(*v);
  // The link has precedence over the path, in keeping with publish(). The path becomes a file URL,
  // with its special characters escaped so that filePath() gets them back.
  if (const auto* v = get(kHandoffDocumentURLKey); v && std::holds_alternative<VXMHandoffURL>(*v))
    p.url = std::get<VXMHandoffURL>(*v).url;
  else if (const auto* s = get("vxm_path"); s && std::holds_alternative<std::string>(*s) &&
                                            !std::get<std::string>(*s).empty())
    p.url = VXMHandoffRules::fileURL(std::get<std::string>(*s));
  // The copy is kept if it unpacks within the limit and has a PDF header. Otherwise pdf stays
  // empty, and the receiver goes on with the file or a stream.
  if (const auto* v = get("vxm_pdfz"); v && std::holds_alternative<VXMHandoffBytes>(*v)) {
    if (auto inflated = VXMHandoffRules::decompressInline(std::get<VXMHandoffBytes>(*v).data)) {
      if (VXMHandoffRules::isPDFData(*inflated)) {
        p.pdf = std::move(*inflated);
      } else {
        handoffLog("inline content (" + std::to_string(inflated->size()) + " bytes) is not a PDF — ignored",
                   tlog_level::warning);
      }
    }
  }
  return p;
}

// Returns the reason for leaving the activity out, or none if it may be offered. The name limits
// count bytes, so accented letters use up more than one each.
std::optional<std::string> VXMHandoffRules::refusal(const VXMHandoffActivity& activity, std::string_view deviceName) {
  const auto tooLong = [](const char* what, std::size_t bytes) {
    return std::string(what) + " of " + std::to_string(bytes) + " bytes (at most " + std::to_string(kMaxPeerNameBytes) +
           ")";
  };
  if (activity.title.size() > kMaxPeerNameBytes) return tooLong("a title", activity.title.size());
  if (deviceName.size() > kMaxPeerNameBytes) return tooLong("a device name", deviceName.size());
  const auto& info = activity.userInfo;
  if (const auto it = info.find("vxm_name"); it != info.end())
    if (const auto* name = std::get_if<std::string>(&it->second); name && name->size() > kMaxPeerNameBytes)
      return tooLong("a name", name->size());
  const auto len = info.find("vxm_len");
  const auto packed = info.find("vxm_pdfz");
  // The two are compared when both are present with the right types. A copy that declares 500
  // bytes but unpacks to 400 is refused; one that does not unpack passes here and is dropped by
  // read().
  if (len != info.end() && packed != info.end()) {
    const auto* declared = std::get_if<std::int64_t>(&len->second);
    const auto* bytes = std::get_if<VXMHandoffBytes>(&packed->second);
    if (declared && bytes) {
      const auto inflated = decompressInline(bytes->data);
      if (inflated && std::int64_t(inflated->size()) != *declared)
        return "an inline copy of " + std::to_string(inflated->size()) + " bytes that declares " +
               std::to_string(*declared);
    }
  }
  return std::nullopt;
}

bool VXMHandoffRules::isInsideFolders(std::string_view url, const std::vector<std::filesystem::path>& folders) {
  const auto path = filePath(url);
  if (!path) return false;
  std::error_code ec;
  // Links and ".." are resolved before comparing. As plain text "/home/ann/../bob/a.pdf" would
  // begin with "/home/ann/" although it lies in bob's folder.
  const std::filesystem::path file = std::filesystem::weakly_canonical(*path, ec);
  if (ec) return false;
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    const std::filesystem::path root = std::filesystem::weakly_canonical(folder, ec);
    // A folder that cannot be resolved is passed over, and the others are still tried.
    if (ec || root.empty()) continue;
    // By whole names: "/home/ann" holds "/home/ann/a.pdf", not "/home/anna/a.pdf".
    std::string prefix = root.string();
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    // The path must be longer than the prefix, so the folder itself does not count as inside.
    if (file.string().size() > prefix.size() && file.string().starts_with(prefix)) return true;
  }
  return false;
}

bool VXMHandoffReceiving::wantsStream(const VXMHandoffPayload& payload, bool supportsStreams,
                                      const std::function<bool(std::string_view)>& reachable) {
  // An inline copy already brings the content, so no stream is asked for.
  if (payload.pdf || !supportsStreams) return false;
  const bool here = payload.url && reachable(*payload.url);
  // With no copy, the bytes are wanted when the file cannot be opened here, or when it can but
  // lacks the other device's unsaved edits.
  return !here || payload.dirty;
}

// Picks the inline copy, the file or neither. With neither, the target is returned as it was
// built.
VXMHandoffTarget VXMHandoffReceiving::chooseTarget(const VXMHandoffPayload& payload,
                                                   const std::function<bool(std::string_view)>& reachable) {
  VXMHandoffTarget t;
  const bool file = payload.url && reachable(*payload.url);
  // With both a copy and a reachable file, the copy is taken if the other device had unsaved
  // edits; otherwise the file is opened, so that later saves go to it.
  if (payload.pdf && (payload.dirty || !file)) {
    t.kind = VXMHandoffTarget::Kind::content;
    t.bytes = *payload.pdf;
    return t;
  }
  if (!file) return t;
  t.kind = VXMHandoffTarget::Kind::file;
  t.url = *payload.url;
  return t;
}

// Looks for an open PDF to bring forward. A match by file decides at once; matches by name are
// collected and tried after the loop. The index in Match refers to the list passed in and holds
// while that list is unchanged.
std::optional<VXMHandoffReceiving::Match> VXMHandoffReceiving::findOpenDocument(
    const VXMHandoffPayload& payload, const std::vector<OpenDocument>& documents,
    const std::function<bool(std::string_view)>& reachable) {
  std::vector<std::size_t> candidates;
  const bool here = payload.url && reachable(*payload.url);
  const std::string key = VXMHandoffRules::nameKey(payload.name);
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const OpenDocument& d = documents[i];
    if (!d.isPdf) continue;
    if (payload.url && d.fileURL && VXMHandoffRules::sameFile(*payload.url, *d.fileURL)) {
      const std::string reason = "same file " + std::filesystem::path(*VXMHandoffRules::filePath(*d.fileURL)).filename().string();
      // The same file may show other content here than the edited copy. It matches if its live
      // bytes equal the copy; otherwise the search ends with none, without trying the names, and
      // live data that cannot be had counts as different.
      if (payload.pdf && payload.dirty) {
        const auto live = d.handoffPDFData ? d.handoffPDFData() : std::nullopt;
        if (live && *live == *payload.pdf) return Match{i, reason};
        handoffLog("«" + payload.name + "» is open here but the other device has unsaved edits — opening them as a new document",
                   tlog_level::base);
        return std::nullopt;
      }
      return Match{i, reason};
    }
    // Names count when the payload's file cannot be opened here. If it can, a document of that
    // name elsewhere is another file. An empty key matches nothing, so two nameless documents are
    // not paired.
    if (!here && !key.empty() && key == VXMHandoffRules::nameKey(d.displayName)) candidates.push_back(i);
  }
  for (std::size_t i : candidates) {
    // Without a copy there are no bytes to compare, so the first document of that name is taken.
    if (!payload.pdf) return Match{i, "same name, same content"};
    const OpenDocument& d = documents[i];
    if (!d.hasPdfModel || !d.assemble) continue;
    std::string error;
    // Assembled after the name has matched, so unrelated documents are not built. A failure is
    // logged and the next candidate is tried.
    const auto bytes = d.assemble(&error);
    if (!bytes) {
      handoffLog("the live PDF could not be assembled — " + error, tlog_level::warning);
      continue;
    }
    if (*bytes == *payload.pdf) return Match{i, "same name, same content"};
  }
  return std::nullopt;
}

std::string VXMHandoffReceiving::notAvailableText(const std::string& name) {
  const std::string who = name.empty() ? "The document" : "“" + name + "”";
  return who + " could not be opened here: it is not in the Cloud folder, and it could not be sent directly "
               "from your other device.";
}

// ---- the stream -----------------------------------------------------------------------

VXMHandoffStream::Clock VXMHandoffStream::steadyClock() {
  // The steady clock does not jump when the system time is set, so the deadline in read() is
  // neither cut short nor stretched.
  Clock c;
  c.now = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  c.wait = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
  return c;
}

// Cuts the bytes into chunks numbered from 0 and returns how many bytes went out; fewer than
// bytes.size() means an append failed. Empty input sends the end mark alone.
std::uint64_t VXMHandoffStream::write(std::string_view bytes, VXMHandoffStreamSink& sink) {
  handoffLog("continuation stream requested, sending " + std::to_string(bytes.size()) + " bytes", tlog_level::debug);
  std::uint64_t sent = 0;
  std::int64_t sequence = 0;
  bool ok = true;
  while (sent < bytes.size()) {
    // substr stops at the end of the data, so the last chunk is simply shorter.
    const std::string_view chunk = bytes.substr(std::size_t(sent), VXMHandoffRules::kStreamChunkBytes);
    if (!sink.append(sequence++, chunk)) {
      handoffLog("continuation stream write error", tlog_level::warning);
      ok = false;
      break;
    }
    sent += chunk.size();
  }
  // The end mark follows a complete transfer. After a failed chunk it is left out, so that the
  // reader does not take the part that arrived for the whole.
  if (ok) sink.finish();
  handoffLog("continuation stream sent " + std::to_string(sent) + "/" + std::to_string(bytes.size()) + " bytes",
             tlog_level::debug);
  return sent;
}

// Collects chunks until the end mark, and gives none on a time-out, a failure or too much data; a
// partial document is not returned.
std::optional<std::string> VXMHandoffStream::read(VXMHandoffStreamSource& source, const Clock& clock,
                                                  std::uint64_t maxBytes) {
  std::string data;
  // One deadline for the whole stream, not renewed by arriving chunks. It is checked between
  // polls, so a poll already running can go past it.
  const double deadline = clock.now() + VXMHandoffRules::kStreamSeconds;
  for (;;) {
    if (clock.now() >= deadline) {
      handoffLog("continuation stream timed out after " + std::to_string(data.size()) + " bytes — discarded",
                 tlog_level::warning);
      return std::nullopt;
    }
    VXMHandoffStreamSource::Poll poll = source.next();
    switch (poll.kind) {
      case VXMHandoffStreamSource::Poll::Kind::chunk:
        // Tested before appending, so data stays within maxBytes; a stream of exactly maxBytes is
        // accepted.
        if (data.size() + poll.bytes.size() > maxBytes) {
          handoffLog("continuation stream over " + std::to_string(maxBytes >> 20) + " MiB — discarded",
                     tlog_level::warning);
          return std::nullopt;
        }
        data += poll.bytes;
        break;
      case VXMHandoffStreamSource::Poll::Kind::end:
        return acceptStreamedData(std::move(data));
      case VXMHandoffStreamSource::Poll::Kind::failed:
        handoffLog("continuation stream failed — " + poll.error, tlog_level::warning);
        return std::nullopt;
      case VXMHandoffStreamSource::Poll::Kind::waiting:
        // Waits 50 ms when there is nothing new; chunks that are already there are fetched one
        // after another without a pause.
        clock.wait(0.05);
        break;
    }
  }
}

// Last check on a finished stream. A header without an end marker is a document cut short, and
// data without a header is no PDF; the two are told apart for the log, and both give none.
std::optional<std::string> VXMHandoffStream::acceptStreamedData(std::string data) {
  if (VXMHandoffRules::isPDFData(data) && !VXMHandoffRules::isWholePDFData(data)) {
    handoffLog("continuation stream ended after " + std::to_string(data.size()) +
                   " bytes, before the end of its document — discarded",
               tlog_level::warning);
    return std::nullopt;
  }
  if (VXMHandoffRules::isPDFData(data)) {
    handoffLog("continuation stream received " + std::to_string(data.size()) + " bytes", tlog_level::debug);
    return data;
  }
  handoffLog("continuation stream delivered " + std::to_string(data.size()) + " bytes that are not a PDF — ignored",
             tlog_level::warning);
  return std::nullopt;
}

}  // namespace vsync
