/*
 * Runs the signature check off the main thread and turns its records into the badge's label, tint,
 * tooltip and popover text. A refresh of the view model stores the summary, starts a worker and
 * later receives the verdicts through the main queue. Each step emits changed, on which the widget
 * rebuilds what it shows from presentation and popoverLines. The model must be owned by a
 * shared_ptr, since the worker finds its way back through a weak pointer.
 */
#include "app/window/signature_badge.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/icons/icon_lookup.h"
#include "app/window/pdf_badges.h"
#include "pdf/sign/facade.h"
#include "platform/core/main_queue.h"

namespace {

std::string signatureBadgeText(const nlohmann::json& r, const char* key) {
  // Looked up with find because the record is const and the key may be missing; a value that is
  // not a string reads as empty.
  const auto it = r.find(key);
  return it != r.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool signatureBadgeBool(const nlohmann::json& r, const char* key) {
  const auto it = r.find(key);
  return it != r.end() && it->is_boolean() && it->get<bool>();
}

QColor signatureBadgeTint(const std::string& tint) {
  if (tint == "green") return QColor(0x28, 0xA7, 0x45);
  if (tint == "red") return QColor(0xE0, 0x2B, 0x2B);
  // Every other tint name, "secondary" among them, takes the palette's muted text colour and so
  // follows the application's theme.
  return QApplication::palette().color(QPalette::PlaceholderText);
}

}  // namespace

VXMPdfSignatureVerdict VXMPdfSignatureVerdict::fromRecord(const nlohmann::json& r) {
  VXMPdfSignatureVerdict v;
  if (!r.is_object()) return v;
  // Handled apart from the other texts: a missing verdict must keep the default "not-checked",
  // where signatureBadgeText would overwrite it with an empty string.
  if (const auto it = r.find("verdict"); it != r.end() && it->is_string()) v.verdict = it->get<std::string>();
  v.summary = signatureBadgeText(r, "summary");
  v.signerName = signatureBadgeText(r, "signerName");
  v.claimedName = signatureBadgeText(r, "claimedName");
  v.issuer = signatureBadgeText(r, "issuer");
  v.fieldName = signatureBadgeText(r, "fieldName");
  if (const auto it = r.find("signingTime"); it != r.end() && it->is_number()) v.signingTime = it->get<double>();
  v.coversWholeFile = signatureBadgeBool(r, "coversWholeFile");
  v.chainTrusted = signatureBadgeBool(r, "chainTrusted");
  return v;
}

// Returned by reference, so assigning to the result replaces the check for the whole process. The
// static is built on the first call.
VXMSignatureBadgeVM::Verifier& VXMSignatureBadgeVM::verifier() {
  static Verifier v = [](const std::string& path) { return VXMPdfSigning::verifySignaturesInFileAtURL(path); };
  return v;
}

void VXMSignatureBadgeVM::refresh(const std::optional<VXMPdfSignatureInfo>& summary,
                                  const std::optional<std::string>& fileURL) {
  info = summary;
  // Verdicts belong to the previous summary, and popoverLines would pair them with the new fields
  // by position.
  verdicts.clear();
  // With no signed field or no file there is nothing to verify, so listeners are told of the new
  // summary and no worker starts.
  if (!info || info->count < 1 || !fileURL) {
    Q_EMIT changed();
    return;
  }
  // Set before the signal, so listeners already see the checking state while the worker reads the
  // file.
  checking = true;
  Q_EMIT changed();
  // Weak, so a running check doesn't keep a closed document's model alive; its result is then
  // dropped.
  const std::weak_ptr<VXMSignatureBadgeVM> weak = weak_from_this();
  // The worker gets its own copies of the verifier and the path and reads no member of the model
  // from its thread.
  const Verifier verify = verifier();
  std::thread([weak, verify, path = *fileURL] {
    // An empty verifier gives an empty list, which ends the check with no verdicts.
    const nlohmann::json records = verify ? verify(path) : nlohmann::json::array();
    std::vector<VXMPdfSignatureVerdict> found;
    if (records.is_array())
      for (const nlohmann::json& r : records) found.push_back(VXMPdfSignatureVerdict::fromRecord(r));
    // Members are written on the main queue because the widget reads them there without a lock.
    platform::MainQueue::shared().post([weak, found = std::move(found)] {
      if (std::shared_ptr<VXMSignatureBadgeVM> vm = weak.lock()) {
        vm->verdicts = found;
        vm->checking = false;
        Q_EMIT vm->changed();
      }
    });
  }).detach();
}

std::optional<VXMPdfSignatureVerdict> VXMSignatureBadgeVM::headline() const {
  // The gravest verdict speaks for the whole document: "valid", "unknown-signer", "modified"
  // yields the third, although it comes last.
  for (const auto& v : verdicts)
    if (v.verdict == "modified") return v;
  for (const auto& v : verdicts)
    if (v.verdict != "valid") return v;
  if (!verdicts.empty()) return verdicts.front();
  return std::nullopt;
}

std::optional<VXMSignatureBadgeVM::Presentation> VXMSignatureBadgeVM::presentation() const {
  if (!info || info->count <= 0) return std::nullopt;
  const int64_t n = info->count;
  // One signature needs no number; three give "Signed (3)".
  const std::string suffix = n == 1 ? "" : " (" + std::to_string(n) + ")";
  const std::string plain = "This document carries a digital signature.";
  // Tested before the headline, since an empty verdict list during a check means "not yet" rather
  // than "none".
  if (checking)
    return Presentation{"signature", "secondary", "Checking signature\u2026",
                        "Checking this document\u2019s digital signature\u2026"};
  const std::optional<VXMPdfSignatureVerdict> h = headline();
  // A finished or skipped check without verdicts claims no more than that a signature exists, so
  // it keeps the neutral tint.
  if (!h) return Presentation{"signature", "secondary", "Signed" + suffix, plain};
  const std::string tip = h->summary.empty() ? plain : h->summary;
  if (h->verdict == "valid") return Presentation{"checkmark.seal.fill", "green", "Signed" + suffix, tip};
  if (h->verdict == "unknown-signer")
    return Presentation{"signature", "secondary", "Signed \u00B7 unknown signer" + suffix, tip};
  if (h->verdict == "modified")
    return Presentation{"exclamationmark.triangle.fill", "red", "Changed since signing" + suffix, tip};
  // Takes "not-checked" and any verdict text not named above, so an unfamiliar result never shows
  // as valid.
  return Presentation{"signature", "secondary", "Signed \u00B7 not checked" + suffix, tip};
}

std::vector<std::string> VXMSignatureBadgeVM::popoverLines() const {
  std::vector<std::string> lines;
  if (!info) return lines;
  lines.push_back(info->count == 1 ? "Digital Signature" : "Digital Signatures");
  lines.push_back(info->documentLevel
                      ? "This document is signed at document level: the signature digests the bytes of this file."
                      : "This document declares a signature, but none of its signature fields digests this file's "
                        "bytes.");
  lines.push_back("\u2014");
  const std::vector<VXMPdfSignature> fields = info->fields.value_or(std::vector<VXMPdfSignature>{});
  for (size_t i = 0; i < fields.size(); ++i) {
    const VXMPdfSignature& f = fields[i];
    // The first non-empty name wins: signer, then field, then a number counted from 1, so the
    // second unnamed field is "Signature 2".
    std::string name = f.signer && !f.signer->empty()  ? *f.signer
                       : f.field && !f.field->empty() ? *f.field
                                                      : "Signature " + std::to_string(i + 1);
    if (f.page && *f.page > 0) name += "  page " + std::to_string(*f.page);
    lines.push_back(name);
    if (f.date && !f.date->empty()) lines.push_back(*f.date);
    // The byte count is tested first because the three branches after it print it. An end past the
    // file outranks the whole-file flag.
    if (!f.coveredBytes)
      lines.push_back("No byte range: this field states no signed extent.");
    else if (f.beyondEndOfFile.value_or(false))
      lines.push_back("Byte range ends at " + std::to_string(*f.coveredBytes) +
                      ", past the end of the file \u2014 the file changed after signing.");
    else if (f.coversWholeFile.value_or(false))
      lines.push_back("Covers the whole file (" + std::to_string(*f.coveredBytes) + " bytes).");
    else
      lines.push_back("Covers the first " + std::to_string(*f.coveredBytes) +
                      " bytes: the file was updated after this signature.");
    // Verdicts are matched to fields by index, so both lists must run in the same order; a field
    // beyond the verdicts gets no result line.
    if (i < verdicts.size()) {
      const VXMPdfSignatureVerdict& v = verdicts[i];
      lines.push_back(v.summary);
      // The certificate's name is added only where it differs from the signer the field states, to
      // avoid showing the same name twice.
      if (!v.signerName.empty() && v.signerName != f.signer.value_or(""))
        lines.push_back("Certificate: " + v.signerName + (v.issuer.empty() ? "" : " \u00B7 issued by " + v.issuer));
    } else if (checking) {
      lines.push_back("Checking\u2026");
    }
  }
  lines.push_back("\u2014");
  lines.push_back(
      "Save (Ctrl+S) keeps this signature when it can append the changes: the signed bytes stay untouched. A Save "
      "that must rebuild the file (after a redaction or a security change, or for a file that cannot take appended "
      "changes) asks first. Save As and Export a Copy rebuild the file, so the signature will no longer validate.");
  if (!verdicts.empty())
    lines.push_back(
        "Checked on this computer: each signature above was verified against the bytes its own byte range covers. "
        "\u201CUnknown signer\u201D means the signature is sound but the certificate does not chain to an authority "
        "this computer trusts \u2014 it is not a sign of tampering. Any signing time shown is the signer\u2019s own "
        "clock, not a countersigned timestamp.");
  else if (checking)
    lines.push_back("Checking these signatures against the bytes they cover\u2026");
  else
    lines.push_back("These signatures were not checked: this document has no file on disk to read them from.");
  return lines;
}

VXMStatusSignatureBadge::VXMStatusSignatureBadge(std::shared_ptr<VXMSignatureBadgeVM> vm, QWidget* parent)
    : VXMStatusBadge("VXMStatusSignatureBadge", "VXMSignatureBadgePopover", parent), vm_(std::move(vm)) {
  connect(vm_.get(), &VXMSignatureBadgeVM::changed, this, [this] { refresh(); });
  // The model may already hold a summary, for which no further signal would come.
  refresh();
}

void VXMStatusSignatureBadge::refresh() {
  const std::optional<VXMSignatureBadgeVM::Presentation> p = vm_->presentation();
  setVisible(p.has_value());
  if (!p) {
    // An open popover would otherwise stay behind with text for a signature that is no longer
    // there.
    if (popover_) popover_->close();
    return;
  }
  const QColor tint = signatureBadgeTint(p->tint);
  button_->setIcon(vxm::icons::icon(p->symbol, tint));
  button_->setText(QString::fromStdString(p->label));
  button_->setToolTip(QString::fromStdString(p->tooltip));
  QPalette pal = button_->palette();
  pal.setColor(QPalette::ButtonText, tint);
  button_->setPalette(pal);
  // Set only while a popover exists, so an open one follows the check as verdicts land.
  if (popoverBody_) {
    QStringList text;
    // The label renders rich text, so a signer name containing "<" must be escaped to appear
    // literally.
    for (const std::string& l : vm_->popoverLines()) text << QString::fromStdString(l).toHtmlEscaped();
    popoverBody_->setText(text.join("<br>"));
  }
}

void VXMStatusSignatureBadge::fillPopover(QFrame* pop) {
  auto* col = new QVBoxLayout(pop);
  col->setContentsMargins(12, 12, 12, 12);
  popoverBody_ = new QLabel(pop);
  popoverBody_->setWordWrap(true);
  popoverBody_->setTextFormat(Qt::RichText);
  popoverBody_->setMinimumWidth(260);
  popoverBody_->setMaximumWidth(320);
  col->addWidget(popoverBody_);
  // Runs last: refresh fills the text through popoverBody_, which has to be set by then.
  refresh();
}
