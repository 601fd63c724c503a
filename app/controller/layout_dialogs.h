// The Layout menu's small modal dialogs, which the page commands use: the
// master picker of Apply Master to Pages, the page-number prompt, the alert
// for a page outside the document, and the check that lets only ASCII digits
// into the page-number field. Each runs modally and hands a plain result back.
#pragma once

#include <QString>
#include <QValidator>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engines/values/layout_snapshot.h"

class QDialog;

// The master picker's answer.
struct VXMMasterChoice {
  enum class Kind { cancelled, noMaster, master } kind = Kind::cancelled;
  std::string masterId;  // for Kind::master
  bool operator==(const VXMMasterChoice&) const = default;
};

// "prefix-name", or the name alone for an empty prefix.
QString vxmMasterMenuTitle(const VXMLayoutMaster& master);
// The popup row preselected for the current page: 1 + the index of its
// master, or 0 ("[None]") when the page or its master is not found.
int vxmPreselectedMasterRow(const std::vector<VXMLayoutMaster>& masters, const std::vector<VXMLayoutSpread>& spreads,
                            int64_t currentPageIndex);
// "Apply Master to Pages": "[None]" then the masters; OK gives the chosen
// master (or no master for "[None]"), anything else cancelled.
VXMMasterChoice vxmChooseMasterDialog(const std::vector<VXMLayoutMaster>& masters,
                                      const std::vector<VXMLayoutSpread>& spreads, int64_t currentPageIndex);

struct VXMPageNumberAnswer {
  int64_t value = 0;
  bool cancelled = true;
};
// A right-aligned field of whole numbers starting at `initial`; OK answers
// its value (a typed, uncommitted number counts), Cancel (0, cancelled).
VXMPageNumberAnswer vxmAskLayoutPageNumber(const QString& title, const QString& message, int64_t initial);

// "There is no page 9 — this document has 5 pages, so positions run from 1 to 5."
QString vxmLayoutPageOutOfRangeText(int64_t page, int64_t count);
// A warning with that text and one "OK" button.
void vxmAlertLayoutPageOutOfRange(const QString& title, int64_t page, int64_t count);

// Empty, or only ASCII digits (a CR LF pair counts as one character, and
// rejects the text like any other non-digit).
bool vxmIsWholeNumberText(const QString& text);

// The page-number field's validator: a partial text is accepted exactly when
// vxmIsWholeNumberText holds.
class VXMLayoutNumberValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

// Runs a layout dialog modally and answers whether its first button (OK)
// closed it. Tests install their own to answer without a person.
std::function<bool(QDialog& dialog)>& vxmLayoutDialogRunner();
