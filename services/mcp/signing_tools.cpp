// The signing group: pictures of a signature placed into the detected
// signing spots or one box (page content, one step each), what signing can
// use, and a certificate-signed copy of the document, verified back. The
// signing tools work on a private snapshot of the document, never on its
// own file, and never change the model.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "gfx/codec.h"
#include "gfx/data.h"
#include "models/pdf/pdf_model.h"
#include "pdf/sign/facade.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "services/mcp/args.h"
#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;

namespace signing_tools {

// The largest picture file a signature tool reads.
constexpr std::uint64_t kMaxPictureBytes = std::uint64_t(256) << 20;

// A signature ready to place. Width and height are used only as a ratio, so PDF points and image
// pixels can share the same fields. defaultWidth caps the placed width; a picture read from a path
// keeps the 160 set here, a library item brings its own.
struct Picture {
  std::string bytes;
  bool isPDF = false;
  double width = 0, height = 0;
  std::string name;
  double defaultWidth = 160;
};

std::string lowered(const std::string& text) { return asciiLowered(text); }

// Folds every kind other than "initials" and "profile" into "signature", so an item with an empty
// or unfamiliar kind can still be chosen as a signature.
std::string kindOf(const SignatureLibraryItem& item) {
  return item.kind == "initials" || item.kind == "profile" ? item.kind : "signature";
}

// The library is reached through a callback that may be unset; the list is then empty and the
// callers treat it like a library with no items.
std::vector<SignatureLibraryItem> libraryItems(VXMMCPServer& server) {
  std::vector<SignatureLibraryItem> items;
  if (server.signatureLibrary.items) items = server.signatureLibrary.items();
  return items;
}

// An exact name in any letter case first, else the first name that holds it.
std::optional<SignatureLibraryItem> findLibrarySignature(const std::vector<SignatureLibraryItem>& items,
                                                         const std::string& name) {
  // Two passes keep an exact match ahead of a partial one: with "Ann Lee" before "Ann", asking for
  // "ann" returns "Ann", though "Ann Lee" comes first and contains it. Within a pass the list
  // order decides. The item is returned as a copy, so it outlives the list that was searched.
  const std::string wanted = lowered(name);
  for (const SignatureLibraryItem& item : items)
    if (lowered(item.name) == wanted) return item;
  for (const SignatureLibraryItem& item : items)
    if (lowered(item.name).find(wanted) != std::string::npos) return item;
  return std::nullopt;
}

// Gets the picture either from `signature_path` or from the library, then measures it, so that a
// returned Picture has non-empty bytes and a positive width and height. fitSignaturePicture
// divides by both sizes and relies on this. Every failure is a ToolError, raised before anything
// is placed for this picture.
Picture resolveSignaturePicture(const json& args, std::initializer_list<const char*> nameKeys, const std::string& kind,
                                VXMMCPServer& server) {
  Picture picture;
  // A non-empty path is looked at first and shuts out the library names altogether; an empty one
  // counts as not given.
  if (const auto path = stringArg(args, "signature_path"); path && !path->empty()) {
    const std::string expanded = expandTilde(*path);
    const std::filesystem::path source = server.readablePath(expanded, "signature_path");
    std::error_code ec;
    // Only a regular file is read: a folder, a FIFO or a device is refused.
    auto bytes = server.readAllowedFile(source, kMaxPictureBytes, ec);
    if (!bytes) throw ToolError("Cannot read " + expanded + ". " + kSandboxReachable);
    picture.bytes = std::move(*bytes);
    picture.name = std::filesystem::path(expanded).filename().string();
  } else {
    const std::vector<SignatureLibraryItem> items = libraryItems(server);
    std::optional<SignatureLibraryItem> item;
    std::optional<std::string> requested;
    // The first key with a non-empty name wins, so the order of nameKeys is a priority:
    // sign_all_spots looks at `identity` before `signature`, signature_appearance the other way
    // round.
    for (const char* key : nameKeys)
      if (const auto name = stringArg(args, key); name && !name->empty()) {
        requested = name;
        break;
      }
    if (requested) {
      item = findLibrarySignature(items, *requested);
      if (!item) throw ToolError("No signature named \"" + *requested + "\" in the Signatures library.");
    } else {
      // With no name given, the loop runs on without a break, so the last item of the wanted kind
      // is taken. In a library of signature A, initials B and signature C, the kind "signature"
      // gives C.
      for (const SignatureLibraryItem& candidate : items)
        if (kindOf(candidate) == kind) item = candidate;
      if (!item && items.empty())
        throw ToolError("The Signatures library is empty. Add one in the Signatures palette, or pass "
                        "`signature_path`. Nothing was placed.");
      if (!item) {
        // Reached only when the library has items but none of this kind; their names are listed so
        // that the caller can ask for one by name.
        std::string names;
        for (const SignatureLibraryItem& i : items) names += (names.empty() ? "" : ", ") + i.name;
        throw ToolError("The Signatures library holds no " + kind + ". Library: " + names + ". Nothing was placed.");
      }
    }
    // With no render callback, or no data from it, the bytes stay empty and the test below turns
    // that into an error.
    if (server.signatureLibrary.renderedImageData)
      picture.bytes = server.signatureLibrary.renderedImageData(*item).value_or("");
    picture.name = item->name;
    picture.defaultWidth = item->defaultWidth;
  }
  if (picture.bytes.empty()) throw ToolError("The signature picture is empty. Nothing was placed.");
  // The kind of picture is told from its first four bytes, not from a file extension. compare
  // clamps to the length of the string, so data shorter than four bytes simply does not match.
  if (picture.bytes.compare(0, 4, "%PDF") == 0) {
    picture.isPDF = true;
    const auto size = pdfFirstPageSize(picture.bytes);
    // Written as !(size > 0) so that a NaN size is refused along with zero and negative ones; a
    // plain `<= 0` would let NaN through.
    if (!size || !(size->first > 0) || !(size->second > 0))
      throw ToolError(picture.name + " is a PDF with no readable first page.");
    picture.width = size->first;
    picture.height = size->second;
  } else {
    // The codec is made only to learn whether the data can be read and how large the picture is;
    // the encoded bytes themselves are what gets placed later.
    const std::unique_ptr<gfx::Codec> codec =
        gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(picture.bytes.data(), picture.bytes.size()));
    if (!codec || codec->width() <= 0 || codec->height() <= 0)
      throw ToolError(picture.name + " is not a PNG/JPEG/PDF picture this lane can place.");
    picture.width = codec->width();
    picture.height = codec->height();
  }
  return picture;
}

// Turns a box drawn right to left or bottom to top into the same area with positive sizes: x 100
// with width -30 becomes x 70 with width 30.
Rect normalised(Rect box) {
  if (box.width < 0) {
    box.x += box.width;
    box.width = -box.width;
  }
  if (box.height < 0) {
    box.y += box.height;
    box.height = -box.height;
  }
  return box;
}

// The picture fitted into the box, aspect kept, centred; none when too small.
std::optional<Rect> fitSignaturePicture(Rect box, const Picture& picture) {
  // For a 200×50 box and a 400×100 picture with a default width of 160: the margin is min(4, 2) =
  // 2, leaving 196×46; the width is 160 and the height 40, which fits, so the picture lands 20
  // from the left and 5 from the top of the box.
  box = normalised(box);
  // The margin is 8% of the shorter side but at most 2, so a small box does not lose much of its
  // room: a 10×10 box gives up 0.8 on each side.
  const double margin = std::min(std::min(box.width, box.height) * 0.08, 2.0);
  const double aw = box.width - 2 * margin, ah = box.height - 2 * margin;
  double w = std::min(aw, picture.defaultWidth);
  double h = picture.height * w / picture.width;
  // When the height is the tighter limit, the width is worked out again from it. A 400×100 picture
  // in a 200×30 box has 26 of height left, so 160×40 becomes 104×26.
  if (h > ah) {
    h = ah;
    w = picture.width * ah / picture.height;
  }
  // Also catches a box so thin that the space inside the margins is nearly nothing. The callers
  // turn the empty result into the tooSmall message.
  if (w <= 0.5 || h <= 0.5) return std::nullopt;
  return Rect{box.x + box.width / 2 - w / 2, box.y + box.height / 2 - h / 2, w, h};
}

// The one place where a picture enters the page. PDF data goes in as vector content and everything
// else as an image, according to the isPDF flag set by resolveSignaturePicture; a refusal by the
// model becomes a ToolError.
void placePicture(VXMPdfModel& m, std::int64_t page, const Picture& picture, const Rect& at) {
  const pdfp::LayoutRect rect{at.x, at.y, at.width, at.height};
  const bool placed =
      picture.isPDF ? m.placeVectorPDFData(picture.bytes, page, rect) : m.placeImageData(picture.bytes, page, rect);
  if (!placed)
    throw ToolError("Page " + std::to_string(page) +
                    " refused the signature picture (see the write-back's reason in the log); that page is unchanged.");
}

// Asks for the spots in a square reaching from -1e9 to 1e9 on both axes, which stands for the
// whole document, whatever its layout.
std::vector<VXMPdfSignatureSpot> everySpot(VXMPdfModel& m) {
  return m.signatureSpotsInWorldRect({-1e9, -1e9, 2e9, 2e9});
}

std::string tooSmall(std::int64_t page) {
  return "The box on page " + std::to_string(page) + " is too small to hold a signature.";
}

// The spots and the signature picture are settled before the first placement, so a document
// without spots or an unusable picture leaves the pages alone. After that each spot is its own
// step, and an error in the middle does not take back the earlier ones.
std::string signAllSpots(const json& args, VXMMCPServer& server) {
  VXMPdfModel& m = server.requireModel();
  const std::vector<VXMPdfSignatureSpot> spots = everySpot(m);
  if (spots.empty())
    throw ToolError("No signing spots were found in this document — nothing was placed. (A scanned page has no text, "
                    "so it honestly finds none.)");
  const Picture signature = resolveSignaturePicture(args, {"identity", "signature"}, "signature", server);
  std::optional<Picture> initials;
  // contains must come first, since operator[] on a const json needs the key to exist. An empty
  // string still enters here and picks the library's last initials; a missing or null value leaves
  // every spot to the signature.
  if (args.contains("initials") && args["initials"].is_string()) {
    try {
      initials = resolveSignaturePicture(args, {"initials"}, "initials", server);
    } catch (const ToolError&) {
      // Initials spots then take the signature.
    }
  }
  std::int64_t placed = 0;
  for (const VXMPdfSignatureSpot& spot : spots) {
    // A client that gave up stops the placing between two spots; those
    // placed stay, each its own step (as after a refusal).
    if (server.cancelRequested())
      throw ToolError("sign_all_spots was cancelled after " + std::to_string(placed) +
                      " signing spot(s); each placed stays as its own undoable step.");
    // Initials are used only where the spot asks for them and a picture for them was found; every
    // other spot gets the signature.
    const Picture& picture = spot.initials && initials ? *initials : signature;
    const auto at = fitSignaturePicture({spot.pageRect.x, spot.pageRect.y, spot.pageRect.width, spot.pageRect.height},
                                        picture);
    if (!at) throw ToolError(tooSmall(spot.page));
    placePicture(m, spot.page, picture, *at);
    // Counted only after placePicture has returned, so the number in the cancel message and in the
    // reply is that of pictures really on the pages.
    ++placed;
  }
  return "Placed \"" + signature.name + "\" into " + std::to_string(placed) +
         " signing spot(s), one undoable step each. These are PICTURES of a signature (page content), not digital "
         "signatures — use sign_document for a certificate-based one.";
}

// Checks the page and the box before the picture is looked up, then fits the picture into the box.
// The rectangle in the reply is the fitted one, which is usually smaller than the box that was
// passed.
std::string placeSignatureAppearance(const json& args, VXMMCPServer& server) {
  VXMPdfModel& m = server.requireModel();
  const auto page = intArg(args, "page");
  if (!page) throw ToolError("signature_appearance requires a 0-based `page`.");
  requirePage(*page, m.pageCount());
  const auto rect = rectArgument(args);
  // A missing rect becomes an empty box here, and the size test below then reports it in the same
  // words as a box that is too small. Negative sizes are turned round first, so they are accepted.
  const Rect box = normalised(rect.value_or(Rect{}));
  if (!rect || !(box.width > 1) || !(box.height > 1))
    throw ToolError("signature_appearance requires `rect` {x,y,width,height} in page-local points (top-left origin).");
  const Picture picture = resolveSignaturePicture(args, {"signature", "identity"}, "signature", server);
  const auto at = fitSignaturePicture(box, picture);
  if (!at) throw ToolError(tooSmall(*page));
  placePicture(m, *page, picture, *at);
  char text[600];
  std::snprintf(text, sizeof text,
                "Placed \"%s\" on page %lld at [%.1f, %.1f, %.1f×%.1f] — one undoable step. A picture of a signature, "
                "not a digital signature.",
                picture.name.c_str(), static_cast<long long>(*page), at->x, at->y, at->width, at->height);
  return text;
}

// ---- Digital signing ----

json keychainDigitalIDs(VXMMCPServer& server) {
  // No store at all counts as having no digital IDs, not as a failure; only a search that did not
  // return a list ends in an error.
  if (!server.digitalIdStore) return json::array();
  std::exception_ptr error;
  json ids = VXMPdfSigning::availableIdentitiesWithError(&error, server.digitalIdStore());
  if (ids.is_array()) return ids;
  std::string reason = "unknown error";
  // An exception_ptr can be read only by throwing it again, so this is done locally to get at the
  // text. With a null pointer the text stays "unknown error".
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    reason = e.what();
  }
  throw ToolError("The keyring could not be searched for digital IDs: " + reason);
}

// Builds a random version 4 UUID, which gives each snapshot file a name of its own.
std::string randomUUID() {
  std::random_device random;
  unsigned char b[16];
  for (unsigned char& c : b) c = static_cast<unsigned char>(random() & 0xFF);
  // The top bits of these two bytes carry the UUID version and variant, the rest stays random:
  // 0xA7 becomes 0x47 in byte 6, and 0xFF becomes 0xBF in byte 8.
  b[6] = (b[6] & 0x0F) | 0x40;
  b[8] = (b[8] & 0x3F) | 0x80;
  char text[40];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

// The document's current bytes (unsaved edits included) in a file of its
// own: made exclusively (no existing file or link is followed), owner-only,
// and removed when this goes.
class SigningSnapshot {
 public:
  // Either leaves a complete file at path() or throws. The document is assembled first, so a
  // failure there has no folder to clear away.
  explicit SigningSnapshot(VXMPdfModel& m) {
    VXMPdfModelError error;
    const std::optional<std::string> bytes = m.assembleDataWithError(&error);
    if (!bytes) throw ToolError("The document could not be prepared for signing: " + error.description);
    std::error_code ec;
    const std::optional<std::filesystem::path> folder = platform::make_private_temp_folder("mcp-sign", ec);
    std::optional<std::filesystem::path> made;
    if (folder) {
      folder_ = *folder;
      made = platform::write_fresh_file(folder_, "vxm-mcp-sign-" + randomUUID(), ".pdf", *bytes, ec);
    }
    if (!made) {
      // The message is taken before the cleanup, because remove_all writes its own result into the
      // same ec.
      const std::string why = ec.message();
      // The destructor does not run for an object whose constructor throws, so the folder has to
      // be removed here.
      if (folder) std::filesystem::remove_all(*folder, ec);
      throw ToolError("The document could not be prepared for signing: " + why);
    }
    path_ = *made;
  }
  ~SigningSnapshot() {
    // The overload with an error_code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  // The object owns its folder; a copy would remove it while the other one still hands out the
  // path.
  SigningSnapshot(const SigningSnapshot&) = delete;
  SigningSnapshot& operator=(const SigningSnapshot&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
};

// This and the two readers below treat a missing key and a value of the wrong type alike: both
// give the fallback. Records from the signing layer can therefore be read without checking their
// shape first.
std::string textOr(const json& record, const char* key, const std::string& fallback = "") {
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool boolOr(const json& record, const char* key, bool fallback) {
  const auto it = record.find(key);
  return it != record.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Takes any JSON number, and a fraction is cut off: 3.7 gives 3.
std::int64_t intOr(const json& record, const char* key, std::int64_t fallback) {
  const auto it = record.find(key);
  return it != record.end() && it->is_number() ? it->get<std::int64_t>() : fallback;
}

// The result has four numbers in every case, with 0 for what is missing, so callers may index 0 to
// 3 unchecked, as the overlap test in chooseDeclaredSignatureField does.
json rectList(const json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_object()) return json::array({0, 0, 0, 0});
  const auto n = [&](const char* k) { return it->contains(k) && (*it)[k].is_number() ? (*it)[k].get<double>() : 0.0; };
  return json::array({n("x"), n("y"), n("width"), n("height")});
}

std::string signingInfo(VXMMCPServer& server) {
  VXMPdfModel& m = server.requireModel();
  json ids;
  // A keyring that cannot be searched must not hide the fields, the library and the spots, so here
  // the failure becomes an empty list. signDocument lets the same error through.
  try {
    ids = keychainDigitalIDs(server);
  } catch (const ToolError&) {
    ids = json::array();
  }
  // The search for fields reads a file, so it is given the snapshot, which also holds edits not
  // yet saved.
  const SigningSnapshot snapshot(m);
  json fields = json::array();
  for (const json& f : VXMPdfSigning::emptySignatureFieldsInFileAtURL(snapshot.path()))
    fields.push_back({{"name", textOr(f, "fieldName")},
                      {"object", intOr(f, "fieldObject", 0)},
                      {"page", intOr(f, "page", -1)},
                      {"pdfRect", rectList(f, "rect")}});
  json identities = json::array();
  for (const json& id : ids)
    identities.push_back({{"name", textOr(id, "name")},
                          {"fingerprint", textOr(id, "fingerprint")},
                          {"issuer", textOr(id, "issuer")},
                          {"whyNot", textOr(id, "whyNot")},
                          {"selfSigned", boolOr(id, "selfSigned", false)},
                          {"usable", boolOr(id, "usable", false)}});
  json library = json::array();
  for (const SignatureLibraryItem& item : libraryItems(server))
    library.push_back({{"name", item.name}, {"kind", kindOf(item)}});
  json spots = json::array();
  for (const VXMPdfSignatureSpot& s : everySpot(m))
    spots.push_back({{"page", s.page},
                     {"kind", s.kind},
                     {"label", s.label},
                     {"initials", s.initials},
                     {"rect", json::array({s.pageRect.x, s.pageRect.y, s.pageRect.width, s.pageRect.height})}});
  const json reply{
      {"emptySignatureFields", fields}, {"identities", identities}, {"library", library}, {"signingSpots", spots}};
  return compactJson(reply).value_or("{}");
}

// One declared, empty signature field. The defaults, object 0 and page -1, are also what a record
// without these entries gives.
struct ChosenField {
  std::int64_t object = 0;
  std::string name;
  std::int64_t page = -1;
};

// Narrows the declared fields step by step: an explicit `field` decides alone, then `page`
// filters, then `rect` picks among those left on that page. Anything still ambiguous is an error,
// so a signature does not land in a field the caller did not single out.
ChosenField chooseDeclaredSignatureField(VXMPdfModel& m, const std::filesystem::path& snapshot, const json& args) {
  const json fields = VXMPdfSigning::emptySignatureFieldsInFileAtURL(snapshot);
  std::vector<ChosenField> all;
  std::string declared;
  for (const json& f : fields) {
    // Every record is added, in order, so an index into `all` is also valid for `fields`; the
    // overlap test below depends on that.
    ChosenField c{intOr(f, "fieldObject", 0), textOr(f, "fieldName"), intOr(f, "page", -1)};
    declared += (declared.empty() ? "" : ", ") + ("\"" + c.name + "\" (page " + std::to_string(c.page) + ")");
    all.push_back(c);
  }
  if (all.empty())
    throw ToolError("A visible digital signature goes only into a signature field the document DECLARES, and this one "
                    "declares none. Sign invisibly (visible:false), or place a picture with signature_appearance. "
                    "Nothing was signed.");
  std::optional<std::string> field;
  // `field` may be a name or an object number, sent as text or as a number; all are brought to
  // text, so 12 and "12" select alike. Other types, null included, count as not given.
  if (const auto it = args.find("field"); it != args.end()) {
    if (it->is_string()) field = it->get<std::string>();
    else if (it->is_number_integer()) field = std::to_string(it->get<std::int64_t>());
    else if (it->is_number()) field = formatDouble(it->get<double>());
  }
  if (field) {
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].name == *field || std::to_string(all[i].object) == *field) return all[i];
    throw ToolError("No empty signature field \"" + *field + "\". Declared: " + declared + ". Nothing was signed.");
  }
  std::vector<std::size_t> candidates;
  const auto page = intArg(args, "page");
  // Without `page` every field stays a candidate, and a document with a single field needs no
  // further argument.
  for (std::size_t i = 0; i < all.size(); ++i)
    if (!page || all[i].page == *page) candidates.push_back(i);
  const auto rect = rectArgument(args);
  if (page && rect && candidates.size() >= 2) {
    double pageHeight = 0;
    if (const auto chrome = m.pageChromeList(); chrome && *page >= 0 && std::size_t(*page) < chrome->size())
      pageHeight = (*chrome)[std::size_t(*page)].h;
    const Rect box = normalised(*rect);
    // The argument counts y down from the top of the page, the field rectangles count it up from
    // the bottom. On a page 792 high, a box at y 700 with height 50 has its lower edge at 792 -
    // 750 = 42.
    const double bx = box.x, by = pageHeight - (box.y + box.height), bw = box.width, bh = box.height;
    const auto overlap = [&](std::size_t i) {
      const json r = rectList(fields[i], "rect");
      const double x0 = std::max(bx, r[0].get<double>()), y0 = std::max(by, r[1].get<double>());
      const double x1 = std::min(bx + bw, r[0].get<double>() + r[2].get<double>());
      const double y1 = std::min(by + bh, r[1].get<double>() + r[3].get<double>());
      // The shared area. Each side is held at 0 or more before multiplying, since two negative
      // sides would otherwise make a positive area for boxes that do not touch.
      return std::max(0.0, x1 - x0) * std::max(0.0, y1 - y0);
    };
    // Largest overlap first; the stable sort keeps the declared order among equals, so the first
    // declared field wins a tie.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](std::size_t a, std::size_t b) { return overlap(a) > overlap(b); });
    candidates.resize(1);
  }
  if (candidates.size() == 1) return all[candidates.front()];
  if (candidates.empty())
    throw ToolError("No declared signature field on that page. Declared: " + declared + ". Nothing was signed.");
  throw ToolError("Several declared signature fields match; name one with `field` (or give `page` + `rect`). "
                  "Declared: " +
                  declared + ".");
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  // Text of nothing but white space has no first position to cut from, and it comes back empty,
  // which signDocument then treats as a missing identity.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

std::string signDocument(const json& args, VXMMCPServer& server) {
  VXMPdfModel& m = server.requireModel();
  const std::string path =
      expandTilde(nonEmptyStringArg(args, "path", "sign_document requires `path` (the output .pdf of the signed copy)."));
  // The target is checked before the keyring is searched or the document assembled, so a path that
  // may not be written fails early.
  const WriteTarget output = server.writablePath(path, "path", FileKind::pdf);
  const std::string wanted = trimmed(stringArg(args, "identity").value_or(""));
  if (wanted.empty())
    throw ToolError("sign_document requires `identity` — a digital ID's name or fingerprint (see signing_info).");
  const json ids = keychainDigitalIDs(server);
  const std::string wantedLower = lowered(wanted);
  const json* chosen = nullptr;
  // A full fingerprint goes before a full name, and both before a partial name. `chosen` points
  // into `ids`, which is const and must live as long as the pointer is used.
  for (const json& id : ids)
    if (!chosen && lowered(textOr(id, "fingerprint")) == wantedLower) chosen = &id;
  for (const json& id : ids)
    if (!chosen && lowered(textOr(id, "name")) == wantedLower) chosen = &id;
  if (!chosen) {
    // Part of a name is enough only when it fits exactly one ID. "ann" with "Ann Lee" and "Anna
    // Roy" in the keyring counts two, so neither is used and the error lists the names.
    const json* only = nullptr;
    int containing = 0;
    for (const json& id : ids)
      if (lowered(textOr(id, "name")).find(wantedLower) != std::string::npos) {
        only = &id;
        ++containing;
      }
    if (containing == 1) chosen = only;
  }
  if (!chosen) {
    if (ids.empty())
      throw ToolError("There is no digital ID in the keyring, so nothing was signed. Create one in File ▸ Digitally "
                      "Sign… (\"Create a New Digital ID…\").");
    std::string names;
    for (const json& id : ids) names += (names.empty() ? "" : ", ") + textOr(id, "name");
    throw ToolError("No digital ID named \"" + wanted + "\" in the keyring, so nothing was signed. Available: " + names +
                    ".");
  }
  if (!boolOr(*chosen, "usable", true))
    throw ToolError("The digital ID \"" + textOr(*chosen, "name", wanted) +
                    "\" cannot sign: " + textOr(*chosen, "whyNot", "unusable") + ". Nothing was signed.");
  // The signature is appended to the snapshot; where the snapshot's
  // assembly rebuilds the file (planned so, or found so by the assembly as
  // the save finds it), the earlier signatures no longer verify in the copy.
  std::string brokenJson = m.signaturesBrokenBySaveJSON(1, nullptr);
  const SigningSnapshot snapshot(m);
  // This has to follow the snapshot, whose constructor runs the assembly that the report is about.
  if (m.lastSaveReport().starts_with("tier=3")) brokenJson = m.signaturesBrokenByNewFileJSON();
  const std::string signer = textOr(*chosen, "name");
  // The signer is told the fingerprint and not the name the caller typed, because several IDs may
  // share a name.
  json options{{"identity", textOr(*chosen, "fingerprint")}, {"signerName", signer}};
  for (const char* key : {"reason", "location"})
    if (const auto v = stringArg(args, key); v && !v->empty()) options[key] = *v;
  std::string appearance = "invisible (no mark on any page)";
  if (boolArg(args, "visible").value_or(false)) {
    const ChosenField field = chooseDeclaredSignatureField(m, snapshot.path(), args);
    options["fieldObject"] = field.object;
    options["line1"] = signer;
    options["line2"] = mediumDateNow(true);
    if (const auto name = stringArg(args, "signature"); name && !name->empty()) {
      // A picture is optional, but one that was asked for and cannot be found stops the signing
      // instead of being left out. The library folder is needed too, since the option passes a
      // file path and not bytes.
      const auto item = findLibrarySignature(libraryItems(server), *name);
      std::optional<std::filesystem::path> folder;
      if (item && server.signatureLibrary.libraryDirectory) folder = server.signatureLibrary.libraryDirectory();
      if (!item || !folder)
        throw ToolError("No signature named \"" + *name + "\" in the Signatures library. Nothing was signed.");
      options["imageURL"] = (*folder / item->file).string();
    }
    appearance = "visible, in the declared field \"" + field.name + "\" on page " + std::to_string(field.page);
  }
  // Signed into a private folder, checked there, then written where asked.
  const PrivateFolder scratch;
  const std::filesystem::path signedCopy = scratch.path() / "signed.pdf";
  std::exception_ptr failure;
  // From here to the write, a failure leaves the requested path untouched, and the messages can
  // say that it was not written.
  if (!VXMPdfSigning::signFileAtURL(snapshot.path(), signedCopy, options, &failure, server.digitalIdStore())) {
    std::string reason = "the signed document could not be written";
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      reason = e.what();
    }
    throw ToolError("The document was NOT signed and " + path + " was not written: " + reason);
  }
  std::error_code read;
  const std::optional<std::string> signedBytes = platform::read_file(signedCopy, read);
  if (!signedBytes)
    throw ToolError("The document was NOT signed and " + path + " was not written: the signed copy could not be read "
                    "back (" + read.message() + ").");
  // Checked on the private copy whose bytes have just been read. The outcome does not decide
  // whether the file is written; it is passed on in the reply as verdict and summary.
  const json verified = VXMPdfSigning::verifySignaturesInFileAtURL(signedCopy);
  if (const std::error_code ec = server.writeFile(output, *signedBytes))
    throw ToolError("Could not write " + path + ": " + ec.message() + ". " + kSandboxPathsWritable);
  // The last record is taken as that of the new signature. With no records an empty object stands
  // in, and the verdict reads "not-checked".
  const json last = verified.is_array() && !verified.empty() ? verified.back() : json::object();
  // Parsing with exceptions off gives a discarded value for bad text; that is not an array, so the
  // reply still carries a list.
  json broken = json::parse(brokenJson, nullptr, false);
  if (!broken.is_array()) broken = json::array();
  const std::string brokenNote = brokenSignaturesNote(
      brokenJson, "The signed copy rebuilt the file, so these earlier signatures no longer verify in it");
  const json reply{{"signedCopy", path},
                   {"signer", signer},
                   {"appearance", appearance},
                   {"verdict", textOr(last, "verdict", "not-checked")},
                   {"summary", textOr(last, "summary")},
                   {"signaturesInFile", verified.is_array() ? verified.size() : 0},
                   {"brokenSignatures", broken},
                   {"note", "Signed a COPY; the open document is unchanged. Signing is not an undo step." + brokenNote}};
  return compactJson(reply).value_or("{}");
}

}  // namespace signing_tools

// An empty result means that the name is not one of this group; a tool that fails throws ToolError
// instead, so the two cannot be confused.
std::optional<std::string> handleSigningTool(const std::string& name, const json& args, VXMMCPServer& server) {
  using namespace signing_tools;
  if (name == "signing_info") return signingInfo(server);
  if (name == "sign_document") return signDocument(args, server);
  if (name == "sign_all_spots") return signAllSpots(args, server);
  if (name == "signature_appearance") return placeSignatureAppearance(args, server);
  return std::nullopt;
}

}  // namespace mcp
