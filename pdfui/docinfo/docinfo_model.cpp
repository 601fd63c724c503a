/*
 * Reads a PDF's properties as JSON texts, turns them into rows for the Document Info palette, and
 * writes those rows out as text to copy. refresh takes the snapshots off the main thread and
 * applySnapshots decodes them on it, replacing the rows and announcing the change. The loaded
 * revision and saved size tell whether a read is needed and whether a finished one is still
 * wanted. applySecurity changes the document through the model and then forces a new read.
 */
#include "pdfui/docinfo/docinfo_model.h"

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/pasteboard/qt_pasteboard.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/common/attached_model.h"
#include "pdfui/common/snapshot_read.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

namespace {

struct DocInfoSnapshots {
  std::string info, substitutedFonts, inks, security, forms;
};

void docinfo_rows_section(std::string& out, const char* heading, const std::vector<VXMDocInfoRow>& rows) {
  // An empty section leaves no heading, which lets copyInfoText come out empty when there is
  // nothing to tell. An empty value is shown as a dash.
  if (rows.empty()) return;
  out += heading;
  out += "\n";
  for (const VXMDocInfoRow& row : rows) out += "  " + row.label + ": " + (row.value.empty() ? "\u2014" : row.value) + "\n";
  out += "\n";
}

std::string docinfo_allowed(bool allowed) { return allowed ? "allowed" : "not allowed"; }

}  // namespace

VXMDocumentInfoVM::VXMDocumentInfoVM(std::weak_ptr<VXMDocManager> doc)
    : pasteboard(std::make_shared<VXMQtPasteboard>()), doc_(std::move(doc)) {}

void VXMDocumentInfoVM::refresh(bool force) {
  const std::shared_ptr<VXMPdfControllerCalls> model =
      paletteRefreshModel(force, doc_.lock(), kDocumentInfoPalette, supported_, [this] { clear(); });
  if (!model) return;
  const int64_t revision = model->contentRevision();
  const int64_t savedSize = model->savedFileSize();
  // A difference in either value is enough to read again; force skips the test.
  if (!force && revision == loaded_revision_ && savedSize == loaded_saved_size_) return;
  // Stored before the read starts, so that a second unforced refresh of the same state returns
  // above instead of starting another read.
  loaded_revision_ = revision;
  loaded_saved_size_ = savedSize;
  loading_ = true;
  ++reads_;
  changes.announce();
  const std::weak_ptr<bool> alive = alive_;
  // The model builds its snapshots under its own lock, off the main thread;
  // only decoding and rows run on the main thread.
  readOffMain<DocInfoSnapshots>(
      model,
      [](VXMPdfControllerCalls& m) {
        return DocInfoSnapshots{m.documentInfoJSON(), m.substitutedFontsJSON(), m.documentInksJSON(),
                                m.securityInfoJSON(), m.formFieldsJSON().value_or(std::string())};
      },
      [alive, this, revision, savedSize](DocInfoSnapshots texts) {
        // alive is tested first, because the members may be touched only while the view model
        // exists. Then a read overtaken by a newer state is dropped: if revision 7 was requested
        // and 8 has been since, the result for 7 stops here.
        if (alive.expired() || loaded_revision_ != revision || loaded_saved_size_ != savedSize) return;
        applySnapshots(texts.info, texts.substitutedFonts, texts.inks, texts.security, texts.forms);
      });
}

void VXMDocumentInfoVM::clear() {
  document_rows_.clear();
  meta_rows_.clear();
  fonts_.clear();
  colors_.clear();
  spot_inks_.clear();
  media_rows_.clear();
  security_.reset();
  forms_.reset();
  footer_.clear();
  partial_scan_.clear();
  loading_ = false;
  loaded_ = false;
  // -1 marks nothing as loaded: a read still under way no longer matches and is dropped, and the
  // hook in sharedDocumentInfoVM leaves the view model alone.
  loaded_revision_ = -1;
  loaded_saved_size_ = -1;
  changes.announce();
}

void VXMDocumentInfoVM::applySnapshots(const std::string& infoText, const std::string& substitutedFonts,
                                       const std::string& inks, const std::string& securityText,
                                       const std::string& formsText) {
  loading_ = false;
  const std::optional<VXMDocInfoDTO> info = decodeDocInfo(infoText);
  if (!info || !info->ok) {
    // clear resets loaded_ and announces, so the flags are set after it and announced again. With
    // the revision back at -1, an unforced refresh tries the read again.
    clear();
    const std::shared_ptr<VXMDocManager> d = doc_.lock();
    supported_ = d && d->pdf_model;
    loaded_ = true;
    changes.announce();
    return;
  }
  for (const std::string& note : info->notes) tolvendi::ALog.log_warn("Document Info: " + note);
  std::set<std::string> substituted;
  std::map<std::string, std::string> shownAs;
  if (const std::optional<VXMDocInfoSubstCensusDTO> census = decodeSubstCensus(substitutedFonts))
    for (const VXMDocInfoSubstDTO& font : census->fonts) {
      // Every listed font counts as substituted, but one without a resolved name gets no entry in
      // shownAs.
      substituted.insert(font.requested);
      if (font.resolved && !font.resolved->empty()) shownAs[font.requested] = *font.resolved;
    }
  // Emptied first, so that names from an earlier read do not stay when the inks cannot be decoded.
  spot_inks_.clear();
  if (const std::optional<std::vector<VXMDocInfoInkDTO>> decoded = decodeInks(inks))
    for (const VXMDocInfoInkDTO& ink : *decoded)
      if (!ink.process) spot_inks_.push_back(ink.name);
  security_ = decodeSecurity(securityText);
  forms_.reset();
  // forms_ stays empty for a document whose forms report no acroForm; it must be settled before
  // makeDocumentRows, which takes it.
  if (std::optional<VXMDocInfoFormsDTO> forms = decodeForms(formsText); forms && forms->acroForm) {
    forms_ = std::move(forms);
    for (const std::string& note : forms_->notes.value_or(std::vector<std::string>()))
      tolvendi::ALog.log_warn("Document Info (forms): " + note);
    for (const std::string& line : forms_->std14.value_or(std::vector<std::string>()))
      tolvendi::ALog.generic_log("Document Info (forms): " + line, tolvendi::tlog_level::base);
  }
  document_rows_ = makeDocumentRows(*info, forms_);
  meta_rows_ = makeMetaRows(*info);
  fonts_ = makeFontRows(*info, substituted, shownAs);
  colors_ = makeColorRows(*info);
  media_rows_ = makeMediaRows(*info);
  // With 200 of 568 pages scanned the note reads "Only the first 200 of 568 pages were examined.";
  // after a full scan it is empty.
  partial_scan_ = info->scannedPages < info->pageCount
                      ? "Only the first " + std::to_string(info->scannedPages) + " of " +
                            std::to_string(info->pageCount) + " pages were examined."
                      : std::string();
  footer_ = makeFooter(*info);
  loaded_ = true;
  changes.announce();
}

std::string VXMDocumentInfoVM::copyInfoText() const {
  std::string out;
  docinfo_rows_section(out, "DOCUMENT", document_rows_);
  if (security_) {
    const VXMDocInfoSecurity& s = *security_;
    out += "SECURITY\n  Encrypted: ";
    out += s.encrypted ? (s.method.empty() ? std::string("Yes") : "Yes (" + s.method + ")") : std::string("No");
    out += "\n";
    // Permissions are listed for an encrypted document alone; otherwise the section holds the
    // single line "Encrypted: No".
    if (s.encrypted) {
      out += "  Printing: " + docinfo_allowed(s.allowPrint) + "\n";
      out += "  Copying Text or Graphics: " + docinfo_allowed(s.allowCopy) + "\n";
      out += "  Inserting, Deleting or Rotating Pages: " + docinfo_allowed(s.allowAssemble) + "\n";
      out += "  Adding Annotations or Signatures: " + docinfo_allowed(s.allowAnnotate) + "\n";
      out += "  Filling Existing Form Fields: " + docinfo_allowed(s.allowForms) + "\n";
      if (s.requiresOpenPassword) out += "  Requires a password to open\n";
    }
    out += "\n";
  }
  docinfo_rows_section(out, "METADATA", meta_rows_);
  if (!fonts_.empty()) {
    out += "FONTS\n";
    for (const VXMDocInfoFontRow& f : fonts_) {
      out += "  " + f.name + " \u2014 " + (f.embedded ? "embedded" : "NOT embedded");
      if (f.subset) out += ", subset";
      if (!f.kind.empty()) out += ", " + f.kind;
      if (!f.encoding.empty()) out += ", " + f.encoding;
      // One ending at most: a known replacement is named, and "exact system match" is left for a
      // font that is neither Type 3, embedded, substituted nor unreadable.
      if (!f.shownAs.empty())
        out += ", shown as " + f.shownAs;
      else if (!f.type3 && !f.embedded && !f.substituted && !f.unreadable)
        out += ", exact system match";
      out += " (" + std::to_string(f.pages) + " page" + (f.pages == 1 ? "" : "s") + ")\n";
    }
    out += "\n";
  }
  if (!colors_.empty() || !spot_inks_.empty()) {
    out += "COLOUR\n";
    for (const VXMDocInfoColorRow& c : colors_) {
      out += "  " + c.family;
      // A component count of 0 is left out; 4 gives " (4 comp.)".
      if (c.components > 0) out += " (" + std::to_string(c.components) + " comp.)";
      if (!c.detail.empty()) out += " \u2014 " + c.detail;
      out += " \u00b7 " + std::to_string(c.pages) + " page" + (c.pages == 1 ? "" : "s");
      if (c.fromImage) out += " \u00b7 images";
      out += "\n";
    }
    if (!spot_inks_.empty()) {
      out += "  Spot inks: ";
      for (size_t i = 0; i < spot_inks_.size(); ++i) out += (i ? ", " : "") + spot_inks_[i];
      out += "\n";
    }
    out += "\n";
  }
  docinfo_rows_section(out, "IMAGES & TRANSPARENCY", media_rows_);
  return out;
}

void VXMDocumentInfoVM::copyInfo() {
  const std::string text = copyInfoText();
  // With nothing to copy, the pasteboard's present content stays in place.
  if (text.empty() || !pasteboard) return;
  pasteboard->clearAndWrite({{std::string(kVXMPlainStringPasteboardType), text}});
}

bool VXMDocumentInfoVM::applySecurity(const VXMDocInfoSecurityRequest& request) {
  const std::shared_ptr<VXMDocManager> d = doc_.lock();
  if (!d || !d->pdf_model) return false;
  std::string text;
  try {
    const nlohmann::json j = {{"encrypt", request.encrypt},
                              {"userPassword", request.userPassword},
                              {"ownerPassword", request.ownerPassword},
                              {"allowPrint", request.allowPrint},
                              {"allowCopy", request.allowCopy},
                              {"allowAssemble", request.allowAssemble},
                              {"allowAnnotate", request.allowAnnotate},
                              {"allowForms", request.allowForms}};
    text = j.dump();
  } catch (const nlohmann::json::exception&) {
    return false;  // a password that is not UTF-8
  }
  const std::shared_ptr<VXMPdfControllerCalls> model = d->pdf_model;
  const bool applied = model->applySecurityJSON(text);
  std::fill(text.begin(), text.end(), '\0');
  if (!applied) {
    last_refusal_ = model->lastSecurityError();
    return false;
  }
  last_refusal_.reset();
  // Forced, so the rows are read again even if neither the revision nor the saved size has moved.
  refresh(true);
  return true;
}

std::shared_ptr<VXMDocumentInfoVM> sharedDocumentInfoVM(VXMDocManager& doc) {
  return attachedPdfModel<VXMDocumentInfoVM>(
      doc, "document_info", [&doc] { return std::make_shared<VXMDocumentInfoVM>(doc.weak_from_this()); },
      [](VXMDocumentInfoVM& model) {
        // A view model that has not read anything yet stays unread until its own refresh is asked
        // for; one already loaded is brought up to date.
        if (model.loaded_revision() >= 0) model.refresh(false);
      });
}

// The reference gives no ownership, so code that keeps the view model longer holds the shared
// pointer from sharedDocumentInfoVM instead.
VXMDocumentInfoVM& documentInfoVM(VXMDocManager& doc) { return *sharedDocumentInfoVM(doc); }

}  // namespace vxm::pdfui
