// The status row's font badge of a PDF document: how many fonts the PDF
// engine draws with system substitutes, and a popover listing each
// requested font, what replaced it and on how many pages. Once per distinct
// set of substitutions, and only with "VXMMissingFontTelemetry" switched on,
// the missing-font report goes to the feedback outbox (the pairs already
// reported are kept under "VXMMissingFontTelemetrySeen", the newest 200).
#pragma once

#include <QObject>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/window/pdf_badges.h"

class QLabel;
class QToolButton;

namespace platform {
class UserDefaults;
}

struct VXMFontSubstitution {
  std::string requested;
  std::optional<std::string> resolved;
  int64_t pages = 0;
  bool type3 = false;
  bool unreadable = false;
};

class VXMFontBadgeVM : public QObject {
  Q_OBJECT

 public:
  std::vector<VXMFontSubstitution> substitutions;

  // The report's store (the standard defaults when null) and the outbox's
  // enqueue (the shared outbox by default).
  platform::UserDefaults* defaults = nullptr;
  std::function<void(nlohmann::json report, double id)> enqueue;

  // A boot's substitution report and page count: the rows replaced (an
  // unreadable report empties them), then the missing-font report.
  void update(const std::string& json, int64_t documentPages);
  void sendMissingFontReport(const std::vector<VXMFontSubstitution>& rows, int64_t documentPages);

  // "1 font substituted", "2 fonts substituted".
  std::string label() const;
  // The popover's rows as shown: "Requested → Resolved   3 pages".
  std::vector<std::string> popoverRows() const;

 Q_SIGNALS:
  void changed();
};

// "VXMMissingFontTelemetry" when it holds a Boolean, else false.
bool vxmMissingFontReportEnabled(const platform::UserDefaults& defaults);

class VXMStatusFontBadge : public VXMStatusBadge {
  Q_OBJECT

 public:
  VXMStatusFontBadge(std::shared_ptr<VXMFontBadgeVM> vm, QWidget* parent = nullptr);

 protected:
  void fillPopover(QFrame* popover) override;

 private:
  void refresh();
  std::shared_ptr<VXMFontBadgeVM> vm_;
};
