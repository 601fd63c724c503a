// The sample documents: copied from the resource folder into the user's
// Documents folder and opened from there; untouched copies follow newer
// resources, copies the user changed are kept. Nothing here reaches the user
// as an alert: failures are logged and the operation ends.
#include <QCryptographicHash>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/controller/doc_manager.h"
#include "app/shell/url_utility.h"
#include "models/vector/skia_model.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"

namespace fs = std::filesystem;
using tolvendi::ALog;
using tolvendi::tlog_level;

namespace {

// The catalogue's filename is appended, so each copy has its own record, for example
// "VXMSampleCopySHA.Yosemite - Visitor Guide.pdf". Changing the prefix or a filename loses the
// link to records already stored.
constexpr const char* kSampleDigestKey = "VXMSampleCopySHA.";
constexpr const char* kMainSampleResource = "SampleDocument";

// Looked up at each call, so a store put into sampleDefaults() takes effect at once; null means
// the standard defaults.
platform::UserDefaults& samples_defaults() {
  platform::UserDefaults* d = VXMDocManager::sampleDefaults();
  return d ? *d : platform::UserDefaults::standard();
}

// None means missing, not a regular file or unreadable. An empty file still gives an empty string:
// inserting nothing sets the fail bit of s alone, and the last test looks at in.
std::optional<std::string> samples_read(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

std::string samples_digest(const std::string& bytes) {
  // fromRawData does not copy: bytes has to stay alive until the hash is done, which it does
  // within this one expression. The result is 64 lower-case hex digits, compared elsewhere as
  // plain text.
  return QCryptographicHash::hash(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())),
                                  QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

// The resource of that name and extension; none when it is not there.
std::optional<std::string> samples_bundle_url(const std::string& resource, const std::string& extension) {
  const std::string& folder = vxm_resource_folder();
  // With an empty folder the path would be relative and would be looked up in the working
  // directory.
  if (folder.empty()) return std::nullopt;
  const fs::path path = fs::path(folder) / (resource + "." + extension);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  return path.string();
}

// done receives the error's text, or none on success. Without an opener it is called before this
// function returns; otherwise it is handed over to the opener.
void samples_open(const std::string& path, std::function<void(std::optional<std::string>)> done) {
  VXMDocManager::SampleFileOpener& opener = VXMDocManager::sampleFileOpener();
  if (!opener) return done(std::string("no document controller"));
  opener(path, std::move(done));
}

}  // namespace

// The order matters: the first entry is the one open_sample_document opens, and its resource has
// to stay equal to kMainSampleResource. The list is static, so references into it stay valid.
const std::vector<VXMDocManager::SampleDoc>& VXMDocManager::sampleCatalogue() {
  static const std::vector<SampleDoc> catalogue = {
      {"SampleDocument", "Yosemite - The Granite Cathedral.pdf", "The Granite Cathedral",
       "Eight pages: text, illustrations, charts, a review round and a live form.", "doc.richtext"},
      {"TrailSignage", "Yosemite - Trail Signage.pdf", "Trail Signage",
       "Pictograms and a distance table, approved and signed.", "signpost.right"},
      {"VisitorGuide", "Yosemite - Visitor Guide.pdf", "Visitor Guide",
       "Five illustrated pages with highlights, notes and an internal link.", "book"},
  };
  return catalogue;
}

// Entries are compared with samples_digest's result as text, so they have to be lower-case hex.
// While the list is empty, no copy matches it.
const std::vector<std::string>& VXMDocManager::builtInSampleDigests() {
  static const std::vector<std::string> digests;
  return digests;
}

// Returned by reference so that the application can install its opener by assignment; it is empty
// until then, which samples_open tests.
VXMDocManager::SampleFileOpener& VXMDocManager::sampleFileOpener() {
  static SampleFileOpener opener;
  return opener;
}

std::function<bool()>& VXMDocManager::sampleUntitledOpener() {
  static std::function<bool()> opener;
  return opener;
}

// A borrowed pointer, never deleted here: the store it points to has to outlive its use.
platform::UserDefaults*& VXMDocManager::sampleDefaults() {
  static platform::UserDefaults* defaults = nullptr;
  return defaults;
}

std::optional<std::string> VXMDocManager::sampleDigestOfFile(const std::string& path) {
  std::optional<std::string> bytes = samples_read(path);
  if (!bytes) return std::nullopt;
  return samples_digest(*bytes);
}

void VXMDocManager::open_sample_document() {
  const SampleDoc& main = sampleCatalogue().front();
  // Both a missing resource and a failed copy fall through to the SVG sample. Once a copy exists
  // the PDF is final: a failure to open it is logged, without the fallback.
  if (std::optional<std::string> bundle = samples_bundle_url(kMainSampleResource, "pdf")) {
    if (std::optional<std::string> copy = copySampleIntoDocuments(*bundle, main.filename)) {
      // Captured by value, because the opener may call back after this method has returned.
      const std::string name = main.filename;
      samples_open(*copy, [name](std::optional<std::string> error) {
        if (error) ALog.log_warn("open_sample_document: opening " + name + " failed \u2014 " + *error);
      });
      return;
    }
  }
  ALog.log_warn("open_sample_document: bundled SampleDocument.pdf unavailable \u2014 falling back to the legacy SVG "
                "sample");
  openLegacySVGSample();
}

void VXMDocManager::open_sample(const SampleDoc& sample) {
  std::optional<std::string> bundle = samples_bundle_url(sample.resource, "pdf");
  // No resource and no copy end alike, in the log; unlike the main sample, there is no SVG to fall
  // back on.
  std::optional<std::string> copy = bundle ? copySampleIntoDocuments(*bundle, sample.filename) : std::nullopt;
  if (!copy) {
    ALog.log_warn("open_sample: la risorsa " + sample.resource + ".pdf non e' disponibile");
    return;
  }
  const std::string name = sample.filename;
  samples_open(*copy, [name](std::optional<std::string> error) {
    if (error) ALog.log_warn("open_sample: apertura di " + name + " fallita \u2014 " + *error);
  });
}

std::optional<std::string> VXMDocManager::copySampleIntoDocuments(const std::string& bundle,
                                                                  const std::string& filename) {
  const std::optional<fs::path> documents = VXMURLUtility::documentsURL();
  if (!documents) return std::nullopt;
  std::error_code ec;
  fs::create_directories(*documents, ec);  // a failure shows in the copy below
  const fs::path copy = *documents / filename;
  // symlink_status does not follow links, so even a link whose target is gone counts as present
  // and nothing is copied over it.
  if (fs::exists(fs::symlink_status(copy, ec))) {
    refreshSampleCopyIfStale(copy.string(), bundle, filename);
    return copy.string();
  }
  // The check above may leave ec at "not found"; from here on it has to speak for the copy alone.
  ec.clear();
  // Without options copy_file refuses an existing target, so a file that appeared since the check
  // is not overwritten.
  fs::copy_file(bundle, copy, ec);
  if (ec) {
    if (filename == sampleCatalogue().front().filename) {
      ALog.log_warn("open_sample_document: cannot copy the sample into Documents \u2014 " + ec.message());
    } else {
      ALog.log_warn("open_sample: non riesco a copiare " + filename + " in Documenti \u2014 " + ec.message());
    }
    return std::nullopt;
  }
  // The digest is read back from the copy itself; refreshSampleCopyIfStale compares later contents
  // with it to tell an untouched copy from a changed one.
  if (std::optional<std::string> digest = sampleDigestOfFile(copy.string()))
    samples_defaults().set_string(kSampleDigestKey + filename, *digest);
  return copy.string();
}

// Compares three digests: resource, copy and record. With record A, copy A and resource B, the
// copy is untouched and is replaced, and the record becomes B. With record A, copy C and resource
// B, it was changed and stays.
void VXMDocManager::refreshSampleCopyIfStale(const std::string& copy, const std::string& bundle,
                                             const std::string& filename) {
  const std::optional<std::string> bundleDigest = sampleDigestOfFile(bundle);
  const std::optional<std::string> copyDigest = sampleDigestOfFile(copy);
  // An unreadable file on either side leaves the copy alone, and equal digests need no write.
  if (!bundleDigest || !copyDigest || *bundleDigest == *copyDigest) return;
  platform::UserDefaults& defaults = samples_defaults();
  const std::string key = kSampleDigestKey + filename;
  if (std::optional<std::string> recorded = defaults.string(key)) {
    if (*recorded != *copyDigest) return;  // the user changed the copy
  } else {
    const std::vector<std::string>& earlier = builtInSampleDigests();
    if (std::find(earlier.begin(), earlier.end(), *copyDigest) == earlier.end()) {
      defaults.set_string(key, *copyDigest);  // the user's copy becomes the baseline
      return;
    }
  }
  // Replace the untouched copy: the resource through a temporary file.
  std::error_code ec;
  // From here ec carries the first failure through the steps, and each later step is skipped once
  // it is set.
  const std::optional<fs::path> folder = platform::make_private_temp_folder("sample", ec);
  const fs::path temporary = folder ? *folder / filename : fs::path();
  if (folder) fs::copy_file(bundle, temporary, fs::copy_options::overwrite_existing, ec);
  std::optional<std::string> bytes = ec ? std::nullopt : samples_read(temporary.string());
  // Also covers a missing folder that came without an error code: the empty path cannot be read.
  // Past this line a clear ec means bytes has a value, which the write relies on.
  if (!ec && !bytes) ec = std::make_error_code(std::errc::io_error);
  if (!ec) ec = platform::write_file_atomic(copy, *bytes);
  // A separate code, so that a failed clean-up neither hides a write error nor turns a good write
  // into a failure. The folder is removed before ec is examined, hence on both outcomes.
  std::error_code ignored;
  if (folder) fs::remove_all(*folder, ignored);
  if (ec) {
    ALog.log_warn("sample: non riesco a rinfrescare " + filename + " \u2014 " + ec.message());
    return;
  }
  // Only after the write succeeded: recorded earlier, a failed write would leave record B beside
  // copy A, and the untouched copy would pass for a changed one from then on.
  defaults.set_string(key, *bundleDigest);
  ALog.generic_log("sample: la copia intatta di " + filename + " era stantia \u2014 rifatta dal bundle",
                   tlog_level::base);
}

void VXMDocManager::refreshSampleCopies() {
  const std::optional<fs::path> documents = VXMURLUtility::documentsURL();
  if (!documents) return;
  for (const SampleDoc& sample : sampleCatalogue()) {
    std::optional<std::string> bundle = samples_bundle_url(sample.resource, "pdf");
    const fs::path copy = *documents / sample.filename;
    std::error_code ec;
    // Only copies already there are refreshed; none is created. exists follows links here, so a
    // link without its target is skipped.
    if (bundle && fs::exists(copy, ec)) refreshSampleCopyIfStale(copy.string(), *bundle, sample.filename);
  }
}

void VXMDocManager::openLegacySVGSample() {
  std::optional<std::string> bundle = samples_bundle_url(kMainSampleResource, "svg");
  std::optional<std::string> text = bundle ? samples_read(*bundle) : std::nullopt;
  if (!text || text->empty()) {
    ALog.log_warn("open_sample_document: bundled SampleDocument.svg not found \u2014 skipping first-launch sample");
    return;
  }
  // Set before the opener runs, so that the text is already in place when the untitled document is
  // opened.
  setPendingSVG(*text);
  std::function<bool()>& opener = sampleUntitledOpener();
  if (!opener || !opener()) {
    // An opener that is unset or returns false leaves no document for the text, so it is withdrawn
    // rather than kept pending.
    setPendingSVG(std::nullopt);
    ALog.log_warn("open_sample_document: openUntitledDocumentAndDisplay failed");
  }
}
