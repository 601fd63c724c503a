// The signature library: the user's pictures of signatures, initials and
// signer-profile blocks, one file each in the folder "Signatures" of the
// application-support folder (mode 0700, files 0600), listed in order of
// addition in its index "signatures.json". The store hands out the picture
// to place for an item (its ink applied, a profile drawn with the day's
// date), the picture to show, and remembers the last item used of each kind.
// One shared instance; main thread.
#pragma once

#include <QImage>
#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfui/signatures/signature_inks.h"
#include "pdfui/signatures/signature_text.h"

namespace platform {
class UserDefaults;
}

enum class VXMSignatureAssetKind { signature, initials, profile };
inline constexpr VXMSignatureAssetKind kVXMSignatureAssetKinds[] = {
    VXMSignatureAssetKind::signature, VXMSignatureAssetKind::initials, VXMSignatureAssetKind::profile};
std::optional<VXMSignatureAssetKind> signatureKindFromRaw(std::string_view raw);
std::string signatureKindRaw(VXMSignatureAssetKind kind);

enum class VXMSignatureSource { drawn, typed, photo, imported, unknown };
std::optional<VXMSignatureSource> signatureSourceFromRaw(std::string_view raw);
std::string signatureSourceRaw(VXMSignatureSource source);

// One entry of the library.
struct VXMSignatureItem {
  std::string id;    // upper-case UUID text, also the stem of `file`
  std::string name;  // shown in the palette and the walk
  std::string file;  // the picture's file name inside the library folder
  double defaultWidth = 160;  // points; placed at this width without a fitted one
  std::time_t addedAt = 0;    // whole seconds
  std::optional<std::string> sourceRaw;  // "drawn", "typed", "photo", "imported"
  std::optional<std::string> kindRaw;    // "signature", "initials", "profile"
  std::optional<std::string> typedText;
  std::optional<std::string> typedFace;  // PostScript name
  std::optional<VXMSignerProfile> profile;
  std::optional<std::string> inkRaw;     // absent: the picture's own colours
  std::optional<bool> monochrome;        // the single-colour answer, once known
  std::optional<double> lastFittedWidth; // last width fitted into a signing spot
  bool operator==(const VXMSignatureItem&) const = default;

  // An absent or unknown kind counts as a signature.
  VXMSignatureAssetKind kind() const;
  std::optional<VXMSignatureSource> source() const;
  // An absent or unknown ink counts as the picture's own colours.
  VXMSignatureInk ink() const;
};

// The index's written form (two-space indent, sorted keys, " : ") and its
// read form (any layout, unknown keys ignored, null as absent). Reading
// answers none when the file is not a list of valid entries.
std::string encodeSignatureIndex(const std::vector<VXMSignatureItem>& items);
std::optional<std::vector<VXMSignatureItem>> decodeSignatureIndex(const std::string& json);
// "yyyy-MM-ddTHH:mm:ssZ" in UTC, and back (other forms answer none).
std::string signatureISODate(std::time_t when);
std::optional<std::time_t> signatureDateFromISO(std::string_view text);
// True for a file name that stays inside the folder: not empty, ".", ".."
// and without "/" or NUL.
bool signatureFileNameIsPlain(std::string_view file);

class VXMSignatureStore {
 public:
  enum class ImportErrorKind { unreadable, unsupported, convert, library };
  struct ImportError : std::exception {
    ImportErrorKind kind;
    std::string name;  // the file or item name the text quotes
    std::string description;
    ImportError(ImportErrorKind kind, std::string name);
    const char* what() const noexcept override { return description.c_str(); }
  };

  // The shared store, whose index is read at first use. An index that cannot
  // be read never wipes the library: it is set aside as
  // "signatures.unreadable-<stamp>.json" (a warning logged, no picture
  // touched) and the library starts empty; when it cannot be set aside the
  // store writes nothing this run.
  static VXMSignatureStore& shared();
  // Tests: a store of their own in place of the shared one (none: made
  // again from the environment at the next use).
  static void replaceShared(std::unique_ptr<VXMSignatureStore> store);

  // A store over a folder (none: no folder), its last-used ids in the
  // defaults (none: the standard defaults). Reads nothing until load().
  explicit VXMSignatureStore(std::optional<std::filesystem::path> folder, platform::UserDefaults* defaults = nullptr);

  // "Signatures" in the application-support folder, made (0700) when missing;
  // none without an application-support folder.
  static std::optional<std::filesystem::path> libraryDirectory();
  // Up to four capital letters from a name's words.
  static std::string initials(const std::string& name);

  const std::optional<std::filesystem::path>& folder() const { return folder_; }
  const std::vector<VXMSignatureItem>& items() const { return items_; }
  // The item's picture file (none without a folder).
  std::optional<std::filesystem::path> fileURL(const VXMSignatureItem& item) const;

  void load();
  void save();
  // Adds an item whose picture is already written into the folder: saved,
  // logged and announced.
  void append(VXMSignatureItem item);
  // Writes a new picture file (0600) named by the id and extension; false
  // when it cannot be written.
  bool writePicture(const std::string& id, const std::string& extension, const std::string& bytes,
                    std::string* fileName);
  static std::string newItemID();

  std::vector<VXMSignatureItem> items(VXMSignatureAssetKind kind) const;
  std::optional<VXMSignatureItem> item(const std::string& fileURL) const;
  std::optional<VXMSignatureItem> itemWithID(const std::string& id) const;
  std::optional<VXMSignatureItem> preferredItem(VXMSignatureAssetKind kind) const;
  void markLastUsed(const VXMSignatureItem& item);

  std::optional<std::string> renderedImageData(const VXMSignatureItem& item);
  std::optional<QImage> thumbnail(const VXMSignatureItem& item);

  VXMSignatureItem importFile(const std::string& path);  // throws ImportError
  VXMSignatureItem importImage(const QImage& image, const std::string& name);
  VXMSignatureItem addProfile(const VXMSignerProfile& profile);
  void updateProfile(const std::string& id, const VXMSignerProfile& profile);
  void rename(const std::string& id, const std::string& name);
  void remove(const std::string& id);
  void setInk(VXMSignatureInk ink, const std::string& id);
  std::optional<bool> monochrome(const std::string& id);
  // The refusal an ink change would meet (none: allowed).
  std::optional<std::string> inkRefusal(const std::string& id);
  void setDefaultWidth(double width, const std::string& id);
  void setLastFittedWidth(double width, const std::string& id);

  // Told after every change of the list; the watch ends with the token.
  std::shared_ptr<void> watch(std::function<void()> onChange);

  // The date of placements and new profile pictures (tests set their own).
  std::function<std::time_t()> clock = [] { return std::time(nullptr); };

 private:
  VXMSignatureItem* find(const std::string& id);
  void changed();
  platform::UserDefaults& defaults() const;
  std::optional<std::string> readPicture(const VXMSignatureItem& item) const;

  std::optional<std::filesystem::path> folder_;
  platform::UserDefaults* defaults_ = nullptr;
  std::vector<VXMSignatureItem> items_;
  std::map<std::string, QImage> thumbCache_;
  std::map<std::string, std::string> tintCache_;
  std::vector<std::weak_ptr<std::function<void()>>> watchers_;
  bool alertedWriteFailure_ = false;
};

// Told once a run when the index cannot be written: the folder and the
// reason (an alert by default; tests install their own).
std::function<void(const std::string& folder, const std::string& reason)>& signatureIndexWriteFailed();
