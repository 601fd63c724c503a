/*
 * Turns the PDF engine's JSON font report into substitution rows, which feed both a status badge
 * and an optional one-time feedback report. The view model's update decodes the text, replaces the
 * shared rows and emits changed, on which the badge refreshes its text and visibility. The report
 * is posted to the main queue, so it is built after update has returned, from its own copy of the
 * rows. The popover reads the rows at the moment it is filled and does not follow later changes.
 */
#include "app/window/font_badge.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/feedback/diagnostic_context.h"
#include "app/feedback/feedback_queue.h"
#include "app/feedback/feedback_report.h"
#include "app/icons/icon_lookup.h"
#include "app/window/pdf_badges.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"

namespace {

constexpr const char* kFontTelemetryKey = "VXMMissingFontTelemetry";
constexpr const char* kFontTelemetrySeenKey = "VXMMissingFontTelemetrySeen";
constexpr size_t kFontTelemetrySeenMax = 200;

// Decoding is all or nothing: a single malformed font entry rejects the whole text, so callers get
// no partial list. Unparsable text becomes a discarded JSON value instead of an exception, and the
// object check then turns it away. The count has to be present as an integer, but the rows come
// from the fonts array alone.
std::optional<std::vector<VXMFontSubstitution>> fontBadgeDecode(const std::string& text) {
  const nlohmann::json dto = nlohmann::json::parse(text, nullptr, false);
  if (!dto.is_object()) return std::nullopt;
  const auto count = dto.find("count");
  const auto fonts = dto.find("fonts");
  if (count == dto.end() || !count->is_number_integer() || fonts == dto.end() || !fonts->is_array())
    return std::nullopt;
  std::vector<VXMFontSubstitution> rows;
  for (const nlohmann::json& f : *fonts) {
    if (!f.is_object()) return std::nullopt;
    const auto req = f.find("requested"), pages = f.find("pages");
    if (req == f.end() || !req->is_string() || pages == f.end() || !pages->is_number_integer()) return std::nullopt;
    VXMFontSubstitution row;
    row.requested = req->get<std::string>();
    row.pages = pages->get<int64_t>();
    // A missing or null replacement leaves the optional unset, while any other type than a string
    // rejects the report.
    if (const auto r = f.find("resolved"); r != f.end() && !r->is_null()) {
      if (!r->is_string()) return std::nullopt;
      row.resolved = r->get<std::string>();
    }
    // Both flags follow one rule: absent or null keeps the row's default of false, and a value
    // that is not a Boolean rejects the report.
    for (auto [key, field] : {std::pair{"type3", &row.type3}, std::pair{"unreadable", &row.unreadable}}) {
      if (const auto b = f.find(key); b != f.end() && !b->is_null()) {
        if (!b->is_boolean()) return std::nullopt;
        *field = b->get<bool>();
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

bool vxmMissingFontReportEnabled(const platform::UserDefaults& defaults) {
  return defaults.boolean(kFontTelemetryKey).value_or(false);
}

// A failed decode emits changed only if there were rows to clear, and sends no report. A
// successful one emits every time, even for an empty or identical list.
void VXMFontBadgeVM::update(const std::string& json, int64_t documentPages) {
  const std::optional<std::vector<VXMFontSubstitution>> rows = fontBadgeDecode(json);
  if (!rows) {
    if (!substitutions.empty()) {
      substitutions.clear();
      Q_EMIT changed();
    }
    return;
  }
  substitutions = *rows;
  Q_EMIT changed();
  // The view model may be destroyed before the queued task runs, so the task holds a guarded
  // pointer that turns null. Capturing the rows by value keeps this report intact if another
  // update replaces the member first.
  const QPointer<VXMFontBadgeVM> self(this);
  platform::MainQueue::shared().post([self, rows = *rows, documentPages] {
    if (self) self->sendMissingFontReport(rows, documentPages);
  });
}

// Works on the rows passed in, not on the member. Rows that are Type3, unreadable or without a
// named replacement are left out, and nothing is stored or sent when no row remains.
void VXMFontBadgeVM::sendMissingFontReport(const std::vector<VXMFontSubstitution>& rows, int64_t documentPages) {
  platform::UserDefaults& store = defaults ? *defaults : platform::UserDefaults::standard();
  if (!vxmMissingFontReportEnabled(store)) return;
  std::vector<VXMFontSubstitution> candidates;
  for (const VXMFontSubstitution& r : rows)
    if (!r.type3 && !r.unreadable && r.resolved && !r.resolved->empty()) candidates.push_back(r);
  if (candidates.empty()) return;
  // The signature identifies a set of substitutions whatever order the fonts arrive in. Rows B to
  // Y and A to X give "mf:A>X|B>Y" either way round. Page counts are not part of it, so the same
  // pairs on other pages count as already reported.
  std::vector<std::string> pairs;
  for (const auto& c : candidates) pairs.push_back(c.requested + ">" + *c.resolved);
  std::sort(pairs.begin(), pairs.end());
  std::string signature = "mf:";
  for (size_t i = 0; i < pairs.size(); ++i) signature += (i ? "|" : "") + pairs[i];

  // An absent, unparsable or non-array stored value starts a new list, and entries that are not
  // strings are passed over in the comparison.
  nlohmann::json seen = nlohmann::json::parse(store.string(kFontTelemetrySeenKey).value_or("[]"), nullptr, false);
  if (!seen.is_array()) seen = nlohmann::json::array();
  for (const auto& s : seen)
    if (s.is_string() && s.get<std::string>() == signature) return;
  // New signatures go to the end and the oldest leave from the front, so a set that has dropped
  // out of the list can be reported again.
  seen.push_back(signature);
  while (seen.size() > kFontTelemetrySeenMax) seen.erase(seen.begin());
  store.set_string(kFontTelemetrySeenKey, seen.dump());

  // Only the readable message is ordered by pages, highest first; the JSON fonts below keep the
  // incoming order. The stable sort leaves ties as they came: A 2, B 7, C 7 becomes B, C, A.
  std::vector<VXMFontSubstitution> byPages = candidates;
  std::stable_sort(byPages.begin(), byPages.end(), [](const auto& a, const auto& b) { return a.pages > b.pages; });
  std::string message = "[missing-font] " + std::to_string(candidates.size()) +
                        " font non incorporati, mostrati con una sostituzione:\n";
  for (size_t i = 0; i < byPages.size(); ++i)
    message += (i ? "\n" : "") + byPages[i].requested + " \u2192 " + *byPages[i].resolved + " (" +
               std::to_string(byPages[i].pages) + " pagine)";
  nlohmann::json fonts = nlohmann::json::array();
  for (const auto& c : candidates)
    fonts.push_back({{"requested", c.requested}, {"resolved", c.resolved.value_or("")}, {"pages", c.pages}});
  nlohmann::json context = {{"source", "automatic"},
                            {"kind", "missing-font"},
                            {"channel", "font-substitution"},
                            {"fonts", fonts},
                            {"documentPages", documentPages}};
  // The shared diagnostic entries are copied last, so they replace any entry of the same name set
  // above.
  const nlohmann::json common = diagnosticContext();
  if (common.is_object())
    for (auto it = common.begin(); it != common.end(); ++it) context[it.key()] = it.value();
  std::optional<nlohmann::json> report = makeFeedbackPayload(message, {}, context);
  if (!report) return;
  const double id = double(feedbackNowMilliseconds());
  if (enqueue)
    enqueue(std::move(*report), id);
  else
    VXMFeedbackQueue::shared().enqueue(std::move(*report), nullptr, id);
}

std::string VXMFontBadgeVM::label() const {
  return substitutions.size() == 1 ? "1 font substituted" : std::to_string(substitutions.size()) + " fonts substituted";
}

// Type3 takes precedence over unreadable when both flags are set, and a missing or empty
// replacement is shown as "?".
std::vector<std::string> VXMFontBadgeVM::popoverRows() const {
  std::vector<std::string> out;
  for (const VXMFontSubstitution& s : substitutions) {
    std::string row = s.requested + " ";
    if (s.type3)
      row += "(Type3, no program)";
    else if (s.unreadable)
      row += "(unreadable)";
    else
      row += "\u2192 " + (s.resolved && !s.resolved->empty() ? *s.resolved : std::string("?"));
    row += "  " + (s.pages == 1 ? std::string("1 page") : std::to_string(s.pages) + " pages");
    out.push_back(row);
  }
  return out;
}

VXMStatusFontBadge::VXMStatusFontBadge(std::shared_ptr<VXMFontBadgeVM> vm, QWidget* parent)
    : VXMStatusBadge("VXMStatusFontBadge", "VXMFontBadgePopover", parent), vm_(std::move(vm)) {
  button_->setIcon(vxm::icons::icon("exclamationmark.triangle.fill", QColor(0xF0, 0x8C, 0x00)));
  button_->setToolTip("Some fonts are not embedded in this document and are shown with system substitutes.");
  // Passing the badge as context ends the connection when the badge is destroyed, even if the
  // shared view model lives on. The direct refresh that follows picks up rows that were already
  // there.
  connect(vm_.get(), &VXMFontBadgeVM::changed, this, [this] { refresh(); });
  refresh();
}

void VXMStatusFontBadge::refresh() {
  const bool shown = !vm_->substitutions.empty();
  setVisible(shown);
  // An open popover holds labels made from the earlier rows, so it is closed rather than left out
  // of date.
  if (popover_) popover_->close();
  if (shown) button_->setText(QString::fromStdString(vm_->label()));
}

void VXMStatusFontBadge::fillPopover(QFrame* pop) {
  pop->setMinimumWidth(240);
  auto* col = new QVBoxLayout(pop);
  col->setContentsMargins(12, 12, 12, 12);
  col->setSpacing(6);
  auto* title = new QLabel("Substituted Fonts", pop);
  QFont tf = title->font();
  tf.setPointSizeF(12);
  tf.setWeight(QFont::DemiBold);
  title->setFont(tf);
  col->addWidget(title);
  auto* note = new QLabel(
      "These fonts are not embedded in the document and are shown with the closest available system typeface.", pop);
  note->setWordWrap(true);
  note->setMaximumWidth(300);
  note->setForegroundRole(QPalette::PlaceholderText);
  col->addWidget(note);
  auto* line = new QFrame(pop);
  line->setFrameShape(QFrame::HLine);
  col->addWidget(line);
  // Created without a parent because addLayout below hands it to the column layout.
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(12);
  int r = 0;
  // The wording repeats that of popoverRows, split into two columns, so a change to one needs the
  // same change in the other.
  for (const VXMFontSubstitution& s : vm_->substitutions) {
    QString what = QString::fromStdString(s.requested) + "  ";
    if (s.type3)
      what += "(Type3, no program)";
    else if (s.unreadable)
      what += "(unreadable)";
    else
      what += QString::fromUtf8("\u2192 ") +
              QString::fromStdString(s.resolved && !s.resolved->empty() ? *s.resolved : std::string("?"));
    grid->addWidget(new QLabel(what, pop), r, 0);
    auto* pages = new QLabel(QString::fromStdString(s.pages == 1 ? std::string("1 page") : std::to_string(s.pages) + " pages"), pop);
    pages->setForegroundRole(QPalette::PlaceholderText);
    grid->addWidget(pages, r, 1, Qt::AlignRight);
    ++r;
  }
  col->addLayout(grid);
}
