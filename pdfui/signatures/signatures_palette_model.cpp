/*
 * Runs the signature palette: it chooses the texts and section order to show, and carries new,
 * imported and removed items to the store while keeping the selection in step. Drawn, typed and
 * photographed pictures are gathered in a Made and go through addMade, which writes the picture,
 * appends the item and selects it. The selection is held as an id and looked up in the store when
 * needed. Whether a signing spot is waiting is asked of the shared VXMSignSpotRequest each time,
 * and it changes the wording, the order and what a click on a tile does. Import errors end in the
 * alert hook.
 */
#include "pdfui/signatures/signatures_palette_model.h"

#include <cmath>
#include <filesystem>

#include "app/controller/doc_manager.h"
#include "app/controller/menu_services.h"
#include "pdfui/common/raw_names.h"
#include "pdfui/signatures/signature_text.h"
#include "platform/tolvendi/logger.h"

namespace {

// A kind not listed here falls back to "Signature" in paletteKindWord.
constexpr vxm::pdfui::VXMNamedValue<VXMSignatureAssetKind> kPaletteKindWords[] = {
    {VXMSignatureAssetKind::profile, "Signer Profile"},
    {VXMSignatureAssetKind::initials, "Initials"},
    {VXMSignatureAssetKind::signature, "Signature"}};

std::string paletteKindWord(VXMSignatureAssetKind kind) {
  return vxm::pdfui::nameOfValue(kPaletteKindWords, kind, "Signature");
}

std::string paletteLower(std::string s) {
  // The cast matters: tolower is undefined for a negative char, which a byte of UTF-8 text can be.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

VXMSignaturesPaletteModel::VXMSignaturesPaletteModel(Hooks hooks) : hooks_(std::move(hooks)) {}

// Choosing the same id again tells nobody. The new value is stored before the callback, so a
// listener that calls selectedItem() sees the new selection.
void VXMSignaturesPaletteModel::select(const std::optional<std::string>& id) {
  if (selection_ == id) return;
  selection_ = id;
  if (onSelection) onSelection();
}

// Can be none even while selection_ is set, when the store no longer has that id.
std::optional<VXMSignatureItem> VXMSignaturesPaletteModel::selectedItem() const {
  return selection_ ? store().itemWithID(*selection_) : std::nullopt;
}

bool VXMSignaturesPaletteModel::spotWaiting() { return VXMSignSpotRequest::shared().waiting(); }

std::vector<VXMSignatureAssetKind> VXMSignaturesPaletteModel::sectionOrder() {
  using K = VXMSignatureAssetKind;
  // wantsInitials counts only while a spot is waiting, so a value left in the request does not
  // reorder the palette at other times.
  if (spotWaiting() && VXMSignSpotRequest::shared().wantsInitials) return {K::initials, K::signature, K::profile};
  return {K::signature, K::initials, K::profile};
}

std::string VXMSignaturesPaletteModel::sectionTitle(VXMSignatureAssetKind kind) {
  switch (kind) {
    case VXMSignatureAssetKind::signature: return "SIGNATURES";
    case VXMSignatureAssetKind::initials: return "INITIALS";
    case VXMSignatureAssetKind::profile: return "SIGNER PROFILES";
  }
  // Reached only for a value outside the enumerators.
  return {};
}

std::optional<std::string> VXMSignaturesPaletteModel::emptySectionText(VXMSignatureAssetKind kind) {
  switch (kind) {
    case VXMSignatureAssetKind::signature: return std::nullopt;
    case VXMSignatureAssetKind::initials:
      return std::string("No initials yet \u2014 make them from a signature, draw them, or type them.");
    case VXMSignatureAssetKind::profile:
      return std::string(
          "No signer profiles yet \u2014 a name, a title, a company and today's date, laid out as a block.");
  }
  return std::nullopt;
}

std::string VXMSignaturesPaletteModel::emptyLibraryMessage() {
  return "No signatures yet.\nDraw one, type one, extract one from a photo,\nimport a file \u2014 or drop a PNG or PDF "
         "here.";
}

// Reads the request without asking whether a spot is waiting, so the text makes sense only while
// one is. pageIndex counts from zero: index 0 is shown as page 1.
std::string VXMSignaturesPaletteModel::bannerMessage() const {
  const VXMSignSpotRequest& ask = VXMSignSpotRequest::shared();
  const std::string n = std::to_string(ask.pageIndex + 1);
  const bool any = !store().items().empty();
  if (any && ask.wantsInitials)
    return "This spot asks for INITIALS. Click a set to place it on page " + n + " \u2014 a signature works too.";
  if (any) return "Which signature? Click one to place it on the signing spot on page " + n + ".";
  if (ask.wantsInitials) return "Make a set of initials \u2014 they will be placed on the spot on page " + n + ".";
  return "Draw or import a signature \u2014 it will be placed on the signing spot on page " + n + ".";
}

std::string VXMSignaturesPaletteModel::footerHint() const {
  if (spotWaiting())
    return "The signature you pick lands in the highlighted box on the page, fitted to it \u2014 one step, one Ctrl+Z. "
           "It is a picture of a signature, not a cryptographic one.";
  if (!store().items().empty())
    return "Drag a signature onto the page to place it. It lands selected with the Object tool \u2014 move and resize "
           "it right away, or pick it up again with Select and Move Objects in the Edit tab of the red band.";
  return "Signatures are images placed on the page \u2014 graphic, not cryptographic.";
}

std::string VXMSignaturesPaletteModel::tileHelp() const {
  return spotWaiting() ? "Click to place this signature on the signing spot"
                       : "Drag onto the page to place this signature";
}

// Without a selection the title reads "Delete Signature".
std::string VXMSignaturesPaletteModel::deleteTitle() const {
  const std::optional<VXMSignatureItem> item = selectedItem();
  return "Delete " + paletteKindWord(item ? item->kind() : VXMSignatureAssetKind::signature);
}

std::string VXMSignaturesPaletteModel::lastFittedNote(double width) {
  // Rounded and made an integer first, because to_string on a double writes six decimals: 143.6
  // shows as 144, not 143.600000.
  return "Last fitted at " + std::to_string(int64_t(std::round(width))) +
         " pt \u2014 a drop on a page uses that until you set a width above.";
}

// A refusal replaces the whole tip, so the user reads why the ink cannot be chosen.
std::string VXMSignaturesPaletteModel::inkTooltip(VXMSignatureInk ink, const std::optional<std::string>& refusal) {
  if (refusal) return *refusal;
  return "Place this signature in " + paletteLower(signatureInkLabel(ink)) +
         " ink. The library file is never changed \u2014 only what is placed.";
}

void VXMSignaturesPaletteModel::showImportError(const VXMSignatureStore::ImportError& error) {
  if (hooks_.alert) hooks_.alert("Signature not imported", error.description);
}

// The common end of the ways to make a picture. Its ImportErrors are thrown and caught in here, so
// a caller sees only none, after the alert has been asked for. failureName is the name quoted when
// there are no picture bytes.
std::optional<VXMSignatureItem> VXMSignaturesPaletteModel::addMade(const Made& made, const std::string& failureName) {
  using E = VXMSignatureStore::ImportErrorKind;
  try {
    if (made.png.empty()) throw VXMSignatureStore::ImportError(E::convert, failureName);
    VXMSignatureStore& library = store();
    if (!library.folder()) throw VXMSignatureStore::ImportError(E::library, "");
    const std::string id = VXMSignatureStore::newItemID();
    std::string file;
    // The picture goes first because append() expects it in the folder already; an index entry is
    // never added for a picture that could not be written.
    if (!library.writePicture(id, "png", made.png, &file)) throw VXMSignatureStore::ImportError(E::library, "");
    VXMSignatureItem item;
    item.id = id;
    item.name = made.name;
    item.file = file;
    item.defaultWidth = made.defaultWidth;
    item.addedAt = std::time(nullptr);
    item.sourceRaw = made.source;
    // Left absent for signatures, which VXMSignatureItem::kind() reads as a signature.
    item.kindRaw = made.kind;
    item.typedText = made.typedText;
    item.typedFace = made.typedFace;
    library.append(item);
    // Selected after the append, so that a listener looking up the id finds the item.
    select(item.id);
    return item;
  } catch (const VXMSignatureStore::ImportError& e) {
    showImportError(e);
    return std::nullopt;
  }
}

void VXMSignaturesPaletteModel::drawNew(VXMSignatureAssetKind kind) {
  const bool initials = kind == VXMSignatureAssetKind::initials;
  if (!hooks_.draw) return;
  const std::optional<std::string> png = hooks_.draw(initials);
  // None ends quietly with nothing added, whereas present but empty bytes go on to addMade and
  // raise the conversion error.
  if (!png) return;
  Made made;
  made.png = *png;
  made.name = initials ? "Drawn Initials" : "Drawn Signature";
  // Points on the page: initials start at 44, a signature at 160.
  made.defaultWidth = initials ? 44 : 160;
  made.source = "drawn";
  if (initials) made.kind = "initials";
  addMade(made, made.name);
}

void VXMSignaturesPaletteModel::typeNew(VXMSignatureAssetKind kind, const std::string& prefill) {
  const bool initials = kind == VXMSignatureAssetKind::initials;
  if (!hooks_.type) return;
  const std::optional<VXMTypedOutcome> outcome = hooks_.type(initials, prefill);
  if (!outcome) return;
  Made made;
  made.png = outcome->png;
  const std::string trimmed = signatureTrimmed(outcome->text);
  // Only the name is trimmed; typedText keeps the text as entered. " Ann " is listed as "Ann" but
  // remembered with its blanks.
  made.name = trimmed.empty() ? (initials ? "Initials" : "Signature") : trimmed;
  made.defaultWidth = initials ? 44 : 160;
  made.source = "typed";
  if (initials) made.kind = "initials";
  made.typedText = outcome->text;
  made.typedFace = outcome->facePostScript;
  addMade(made, outcome->text);
}

// The hook has three outcomes: the unreadable flag raises an alert quoting the full file name,
// none without the flag ends quietly, and a picture is added under the file's stem. For "scan.jpg"
// the alert quotes "scan.jpg" and the item is named "scan".
void VXMSignaturesPaletteModel::addPhoto(const std::string& path) {
  if (!hooks_.photo) return;
  bool unreadable = false;
  const std::optional<std::string> png = hooks_.photo(path, &unreadable);
  const std::string fileName = std::filesystem::path(path).filename().string();
  if (unreadable)
    return showImportError(VXMSignatureStore::ImportError(VXMSignatureStore::ImportErrorKind::unreadable, fileName));
  if (!png) return;
  Made made;
  made.png = *png;
  const std::string stem = signatureTrimmed(std::filesystem::path(path).stem().string());
  made.name = stem.empty() ? "Signature" : stem;
  made.source = "photo";
  addMade(made, std::filesystem::path(path).stem().string());
}

// A file that fails does not stop the rest. The last success is selected and the last failure
// shown once the loop is done, so a batch raises at most one alert: if the second of three fails,
// the third is selected and the second reported.
void VXMSignaturesPaletteModel::importURLs(const std::vector<std::string>& paths) {
  std::optional<VXMSignatureItem> last;
  std::optional<VXMSignatureStore::ImportError> failure;
  for (const std::string& path : paths) {
    try {
      last = store().importFile(path);
    } catch (const VXMSignatureStore::ImportError& e) {
      failure = e;
    }
  }
  if (last) select(last->id);
  if (failure) showImportError(*failure);
}

// Starts from the selected signature, or from the newest when the selection is absent or of
// another kind. A typed source is set again in its own face without asking; otherwise the typing
// hook opens with the initials filled in.
void VXMSignaturesPaletteModel::initialsFromSignature() {
  // source points into this copy of the list, so the copy must live to the end of the method.
  const std::vector<VXMSignatureItem> signatures = store().items(VXMSignatureAssetKind::signature);
  if (signatures.empty()) return;
  const VXMSignatureItem* source = nullptr;
  for (const VXMSignatureItem& it : signatures)
    if (selection_ && it.id == *selection_) {
      source = &it;
      break;
    }
  if (!source) {
    source = &signatures.front();
    for (const VXMSignatureItem& it : signatures)
      if (it.addedAt > source->addedAt) source = &it;
  }
  const std::string initials = VXMSignatureStore::initials(source->name);
  if (initials.empty()) {
    if (hooks_.alert)
      hooks_.alert("No initials could be derived",
                   "\u201C" + source->name + "\u201D has no letters to take initials from. " +
                       "Rename the signature to the signer's name, or draw or type the initials instead.");
    return;
  }
  if (source->source() == VXMSignatureSource::typed && source->typedFace) {
    // Gives none when the face is no longer installed, and control then falls through to typing by
    // hand.
    if (std::optional<std::string> png = renderTypedSignature(initials, *source->typedFace, {0, 0, 0}, 96, 2)) {
      Made made;
      made.png = *png;
      made.name = signatureTrimmed(initials).empty() ? "Initials" : signatureTrimmed(initials);
      made.defaultWidth = 44;
      made.source = "typed";
      made.kind = "initials";
      made.typedText = initials;
      made.typedFace = source->typedFace;
      addMade(made, initials);
      // Returns even if addMade failed, so the typing hook does not open on top of its alert.
      return;
    }
  }
  typeNew(VXMSignatureAssetKind::initials, initials);
}

// The profile starts with a name and the date line only. "Signer" stands in when the hook is
// absent or answers a blank name, so the block always has a name to draw.
void VXMSignaturesPaletteModel::newSignerProfile() {
  std::string name = signatureTrimmed(hooks_.fullUserName ? hooks_.fullUserName() : std::string());
  if (name.empty()) name = "Signer";
  try {
    const VXMSignatureItem item = store().addProfile(VXMSignerProfile{name, "", "", true});
    select(item.id);
  } catch (const VXMSignatureStore::ImportError& e) {
    showImportError(e);
  }
}

void VXMSignaturesPaletteModel::deleteSelected() {
  const std::optional<VXMSignatureItem> item = selectedItem();
  if (!item) return;
  // item is a copy, so its id stays valid after the store drops the entry.
  store().remove(item->id);
  select(std::nullopt);
}

// Clears the selection only if it was the removed item; another selected item stays selected.
void VXMSignaturesPaletteModel::remove(const std::string& id) {
  store().remove(id);
  if (selection_ == id) select(std::nullopt);
}

// Selecting comes first and happens in either case. Placing needs a waiting spot, a picture path
// and a document that is still open; if one is missing, the click only selects.
void VXMSignaturesPaletteModel::tileTapped(const VXMSignatureItem& item) {
  select(item.id);
  if (!spotWaiting()) return;
  const std::optional<std::filesystem::path> file = store().fileURL(item);
  if (!file) return;
  if (std::shared_ptr<VXMDocManager> doc = VXMSignSpotRequest::shared().doc.lock())
    doc->placeSignatureOnPendingSpot(file->string());
}

// The document is held weakly and may be gone, so it is told only if alive, while the request is
// cleared either way. It must be fetched before clear(), since it is reached through the request.
void VXMSignaturesPaletteModel::cancelSpot() {
  if (std::shared_ptr<VXMDocManager> doc = VXMSignSpotRequest::shared().doc.lock()) doc->cancelSignSpot(true);
  VXMSignSpotRequest::shared().clear();
}
