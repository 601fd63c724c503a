// The status row's signature badge of a PDF document: whether its digital
// signatures still match the file ("Signed", "Changed since signing", ...),
// with a popover listing every signed field, its signer, page, date, byte
// range and verdict, and what saving does to the signature.
//
// VXMSignatureBadgeVM holds the boot's signature summary (pdf_badges of the
// document controller) and the verdicts of the file's check, which reads the
// file on disk on a background thread and lands on the main queue; the
// badge shows at once in its checking state. Drawings never refresh it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/controller/pdf_signature_warning.h"
#include "app/window/pdf_badges.h"

class QLabel;
class QToolButton;

struct VXMPdfSignatureVerdict {
  std::string verdict = "not-checked";
  std::string summary, signerName, claimedName, issuer, fieldName;
  std::optional<double> signingTime;
  bool coversWholeFile = false;
  bool chainTrusted = false;
  // One record of the check; a missing entry or one of another kind gives the default.
  static VXMPdfSignatureVerdict fromRecord(const nlohmann::json& record);
};

class VXMSignatureBadgeVM : public QObject, public std::enable_shared_from_this<VXMSignatureBadgeVM> {
  Q_OBJECT

 public:
  using Verifier = std::function<nlohmann::json(const std::string& path)>;
  // The file's check (the signing engine's verification by default).
  static Verifier& verifier();

  std::optional<VXMPdfSignatureInfo> info;
  std::vector<VXMPdfSignatureVerdict> verdicts;
  bool checking = false;

  // A boot's summary and the document's file (none: untitled, not checked).
  void refresh(const std::optional<VXMPdfSignatureInfo>& summary, const std::optional<std::string>& fileURL);
  // The first "modified" verdict, else the first that is not "valid", else the first.
  std::optional<VXMPdfSignatureVerdict> headline() const;

  struct Presentation {
    std::string symbol, tint, label, tooltip;  // tint: "secondary", "green" or "red"
  };
  // None while there is nothing to show (no summary, no signed field).
  std::optional<Presentation> presentation() const;
  // The popover's lines, in order (its dividers as "—").
  std::vector<std::string> popoverLines() const;

 Q_SIGNALS:
  void changed();
};

// The badge: a divider and a plain button (symbol and label in the tint);
// hidden while there is nothing to show; a click opens the popover above it.
class VXMStatusSignatureBadge : public VXMStatusBadge {
  Q_OBJECT

 public:
  VXMStatusSignatureBadge(std::shared_ptr<VXMSignatureBadgeVM> vm, QWidget* parent = nullptr);

 protected:
  void fillPopover(QFrame* popover) override;

 private:
  void refresh();
  std::shared_ptr<VXMSignatureBadgeVM> vm_;
  QPointer<QLabel> popoverBody_;  // the open popover's text, null once it goes
};
