// Handoff between the computers of one cloud account, the rules without Qt:
// what an open PDF document publishes (its user info, the inline copy of a
// small unedited file), how a continued activity is read back into a
// payload, what that payload opens here, and the continuation stream's two
// ends over a transport of chunks (the cloud's stream rows).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vsync {

inline constexpr const char* kHandoffActivityType = "com.qnl.doc.editing";
// The key a synced document's cloud link is published under.
inline constexpr const char* kHandoffDocumentURLKey = "NSUserActivityDocumentURLKey";

struct VXMHandoffBytes {
  std::string data;
  bool operator==(const VXMHandoffBytes&) const = default;
};
struct VXMHandoffURL {
  std::string url;  // "file:///…" or a cloud link
  bool operator==(const VXMHandoffURL&) const = default;
};
using VXMHandoffValue = std::variant<std::string, bool, std::int64_t, VXMHandoffBytes, VXMHandoffURL>;
using VXMHandoffUserInfo = std::map<std::string, VXMHandoffValue>;

// A published activity as it travels: type, title, user info and whether
// its publisher answers continuation requests.
struct VXMHandoffActivity {
  std::string type = kHandoffActivityType;
  std::string title;
  VXMHandoffUserInfo userInfo;
  bool supportsContinuationStreams = true;
  bool operator==(const VXMHandoffActivity&) const = default;
};

struct VXMHandoffRules {
  static constexpr std::size_t kInlineMaxFileBytes = 131072;
  static constexpr std::size_t kInlineMaxCompressedBytes = 2048;
  static constexpr std::size_t kStreamChunkBytes = std::size_t(1) << 20;
  static constexpr std::uint64_t kStreamMaxBytes = std::uint64_t(512) << 20;
  static constexpr double kStreamSeconds = 60;

  // "%PDF" within the first 1,024 bytes.
  static bool isPDFData(std::string_view bytes);
  // A PDF whose last 1,024 bytes hold "%%EOF": what a stream that was not
  // cut short delivers.
  static bool isWholePDFData(std::string_view bytes);
  // Raw DEFLATE; none for empty input or a failure.
  static std::optional<std::string> compressInline(std::string_view bytes);
  // The inverse; none when it does not inflate whole or inflates past the
  // sender's limit of 131,072 bytes.
  static std::optional<std::string> decompressInline(std::string_view bytes);
  // "vxm_dirty, vxm_len, vxm_name, vxm_page=2, vxm_path, vxm_pdfz(1873B)".
  static std::string describeUserInfo(const VXMHandoffUserInfo& info);

  // Trimmed, a ".pdf" extension dropped, NFC, lower case.
  static std::string nameKey(std::string_view name);
  // The title of a document made from received bytes.
  static std::string untitledTitle(std::string_view name);
  // The path of a file URL ("file:///a%20b" or a plain absolute path); none otherwise.
  static std::optional<std::string> filePath(std::string_view url);
  static std::string fileURL(const std::filesystem::path& path);
  static bool sameFile(std::string_view a, std::string_view b);
  // A file URL naming a readable regular file here whose first 1,024 bytes
  // hold "%PDF": nothing else on this computer opens for a peer.
  static bool isReachableHere(std::string_view url);

  // The longest title, name or device name another device's activity may
  // carry, in bytes (a menu item and a window title show them whole): the
  // cloud's own bound of 2,000 characters of four bytes each.
  static constexpr std::size_t kMaxPeerNameBytes = 8000;
  // Why another device's activity is refused whole, or none: a title, name
  // or device name past kMaxPeerNameBytes, or an inline copy whose declared
  // length ("vxm_len") is not the length it inflates to.
  static std::optional<std::string> refusal(const VXMHandoffActivity& activity, std::string_view deviceName = {});
  // Whether a file URL's path, its links resolved, lies inside one of the
  // folders (their links resolved too).
  static bool isInsideFolders(std::string_view url, const std::vector<std::filesystem::path>& folders);

  // The user info as JSON (bytes in Base64) and back; none for junk.
  static std::string encodeUserInfo(const VXMHandoffUserInfo& info);
  static std::optional<VXMHandoffUserInfo> decodeUserInfo(std::string_view json);
};

// What a document publishes. cloudLink answers the link of a file that is
// one of the synced documents (published under kHandoffDocumentURLKey) and
// none for any other file.
struct VXMHandoffPublish {
  std::string name;
  std::optional<std::filesystem::path> file;
  bool dirty = false;
  std::optional<std::int64_t> page;
  std::function<std::optional<std::string>(const std::filesystem::path&)> cloudLink;
};

class VXMHandoff {
 public:
  VXMHandoff(std::function<std::optional<std::string>()> content, std::function<void(VXMHandoffActivity&)> willSave);

  VXMHandoffActivity& makeActivity(const std::string& title);
  // Builds the user info anew and replaces the activity's; writes the
  // "published" line when the key set, name, path or edited flag changed.
  // Answers whether the state changed.
  static bool publish(VXMHandoffActivity& activity, const VXMHandoffPublish& state);
  // A new shown page; answers whether the activity needs saving (always,
  // unless there is no activity or the page is negative).
  bool setPage(std::int64_t page);
  void stop();
  // The platform is about to save the activity: runs willSave.
  void userActivityWillSave();

  std::optional<VXMHandoffActivity>& activity() { return activity_; }
  const std::function<std::optional<std::string>()>& content() const { return content_; }

 private:
  std::function<std::optional<std::string>()> content_;
  std::function<void(VXMHandoffActivity&)> willSave_;
  std::optional<VXMHandoffActivity> activity_;
};

// ---- receiving ------------------------------------------------------------------

// The largest page index a payload takes (a page past any document's last).
inline constexpr std::int64_t kMaxHandoffPage = 1 << 30;

struct VXMHandoffPayload {
  std::string name;
  std::optional<std::string> url;
  std::optional<std::string> pdf;
  bool dirty = false;
  std::optional<std::int64_t> page;

  static VXMHandoffPayload read(const VXMHandoffActivity& activity);
};

struct VXMHandoffTarget {
  enum class Kind { file, content, nothing };
  Kind kind = Kind::nothing;
  std::string url;    // file
  std::string bytes;  // content
};

struct VXMHandoffReceiving {
  // Whether the live bytes must be asked for: no inline copy, and the file
  // is not reachable here or the sender had unsaved edits.
  static bool wantsStream(const VXMHandoffPayload& payload, bool supportsStreams,
                          const std::function<bool(std::string_view)>& reachable = VXMHandoffRules::isReachableHere);
  static VXMHandoffTarget chooseTarget(const VXMHandoffPayload& payload,
                                       const std::function<bool(std::string_view)>& reachable =
                                           VXMHandoffRules::isReachableHere);

  // An open document as the matching sees it.
  struct OpenDocument {
    bool isPdf = false;
    std::optional<std::string> fileURL;
    std::string displayName;
    std::function<std::optional<std::string>()> handoffPDFData;
    bool hasPdfModel = false;
    // The model's current bytes, or none with the error's text.
    std::function<std::optional<std::string>(std::string* error)> assemble;
  };
  struct Match {
    std::size_t index = 0;
    std::string reason;
  };
  static std::optional<Match> findOpenDocument(const VXMHandoffPayload& payload,
                                               const std::vector<OpenDocument>& documents,
                                               const std::function<bool(std::string_view)>& reachable =
                                                   VXMHandoffRules::isReachableHere);
  // "%@ could not be opened here: …" with the name (or "The document").
  static std::string notAvailableText(const std::string& name);
};

// ---- the continuation stream ---------------------------------------------------------

// The writer's side of a transport: chunks in order, then the end mark.
struct VXMHandoffStreamSink {
  virtual ~VXMHandoffStreamSink() = default;
  virtual bool append(std::int64_t sequence, std::string_view chunk) = 0;
  virtual bool finish() = 0;
};

// The reader's side: the next chunk, the end, nothing yet, or a failure.
struct VXMHandoffStreamSource {
  struct Poll {
    enum class Kind { chunk, end, waiting, failed } kind = Kind::waiting;
    std::string bytes;  // chunk
    std::string error;  // failed
  };
  virtual ~VXMHandoffStreamSource() = default;
  virtual Poll next() = 0;
};

struct VXMHandoffStream {
  // The time and the wait between polls (tests give a clock they move).
  struct Clock {
    std::function<double()> now;
    std::function<void(double seconds)> wait;
  };
  static Clock steadyClock();

  // Sends the bytes in chunks of 1 MiB and the end mark; logs the requested
  // and sent lines. Answers the bytes that went out.
  static std::uint64_t write(std::string_view bytes, VXMHandoffStreamSink& sink);
  // Reads to the end within 60 s and at most 512 MiB; the PDF, else none
  // with the warning of what went wrong.
  static std::optional<std::string> read(VXMHandoffStreamSource& source, const Clock& clock = steadyClock(),
                                         std::uint64_t maxBytes = VXMHandoffRules::kStreamMaxBytes);
  // The bytes when they are a whole PDF (debug line), else none (warning):
  // bytes that do not begin as a PDF, or whose last 1,024 bytes hold no
  // "%%EOF" (the stream ended before the document did).
  static std::optional<std::string> acceptStreamedData(std::string data);
};

}  // namespace vsync
