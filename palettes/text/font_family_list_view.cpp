/*
 * Draws a searchable popup of font families and turns pointer and key input into changes of one
 * model. The popup owns that model; the rows widget refers back to the popup and asks the model
 * afresh for its rows whenever it lays out, hit-tests or paints, so a model change has to be
 * followed by reload() or a viewport update. Choices leave through the model's port, which calls
 * the owner's callback. showEvent() raises the list-open flag and arms the shared preview, and
 * ended() closes that showing once, from hideEvent() or the destructor.
 */
#include "palettes/text/font_family_list_view.h"

#include <QButtonGroup>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/controller/font_families.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/font_list_flag.h"
#include "engines/core/editor_engine.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/text/font_preview.h"
#include "platform/qt/user_defaults.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {
namespace {

QString font_list_qs(const std::string& s) { return QString::fromStdString(s); }

QColor font_list_secondary(const QWidget* w, double alpha = 1) {
  QColor c = w->palette().color(QPalette::PlaceholderText);
  c.setAlphaF(c.alphaF() * alpha);
  return c;
}

QFont font_list_system(double points, QFont::Weight weight = QFont::Normal) {
  QFont f;
  f.setPointSizeF(points);
  f.setWeight(weight);
  return f;
}

}  // namespace

// ---- rows ------------------------------------------------------------------------------------------

VXMFontFamilyRows::VXMFontFamilyRows(VXMFontFamilyList& list) : QAbstractScrollArea(&list), list_(list) {
  setObjectName(QStringLiteral("vxm.character.family.rows"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setMouseTracking(true);
  // A click on the rows leaves the keyboard in the search field, whose event filter handles the
  // arrows, Return and Escape.
  setFocusPolicy(Qt::NoFocus);
  const QFontMetrics metrics(font_list_system(12));
  // The 6 extra pixels are the 3 above and 3 below the text that paintEvent() trims from each row.
  row_height_ = metrics.height() + 6;
  verticalScrollBar()->setSingleStep(row_height_);
}

// Gives the top in content coordinates, before scrolling. With a row height of 20 and two recents,
// rows 0 and 1 start at 4 and 24, and row 2 at 4 + 40 + 9 = 53 because the divider's strip comes
// first. An index equal to rowCount() gives the place where a next row would start, which
// contentHeight() relies on.
int VXMFontFamilyRows::rowTop(size_t index) const {
  const VXMFontFamilyListModel& m = list_.model();
  int top = 4 + int(index) * row_height_;
  if (!m.filteredRecents().empty() && index >= m.filteredRecents().size()) top += divider_height_;
  return top;
}

int VXMFontFamilyRows::contentHeight() const {
  const VXMFontFamilyListModel& m = list_.model();
  // The empty note is one row high with 8 pixels above and below it, inside the usual 4 at either
  // end.
  if (m.rowCount() == 0) return 4 + row_height_ + 16 + 4;
  return rowTop(m.rowCount()) + 4;
}

QRect VXMFontFamilyRows::rowRect(size_t index) const {
  return QRect(0, rowTop(index) - verticalScrollBar()->value(), viewport()->width(), row_height_);
}

// The inverse of rowTop(); the two must change together or clicks land on the wrong row. With rows
// of 20 and two recents, y = 50 leaves 46, which is 6 into the divider, so no row; y = 53 leaves
// 49, then 9 - 9 = 0, which is row 2.
std::optional<size_t> VXMFontFamilyRows::rowAt(QPoint p) const {
  const VXMFontFamilyListModel& m = list_.model();
  const int y = p.y() + verticalScrollBar()->value();
  if (m.rowCount() == 0 || y < 4) return std::nullopt;
  const size_t recents = m.filteredRecents().size();
  int at = y - 4;
  if (recents && at >= int(recents) * row_height_) {
    at -= int(recents) * row_height_;
    if (at < divider_height_) return std::nullopt;
    at -= divider_height_;
    const size_t index = recents + size_t(at / row_height_);
    return index < m.rowCount() ? std::optional<size_t>(index) : std::nullopt;
  }
  const size_t index = size_t(at / row_height_);
  return index < m.rowCount() ? std::optional<size_t>(index) : std::nullopt;
}

void VXMFontFamilyRows::updateScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(viewport()->height());
  bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

void VXMFontFamilyRows::reload() {
  updateScrollBar();
  viewport()->update();
}

void VXMFontFamilyRows::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBar();
}

// Finds the row by id rather than by family, because a family can be listed both as a recent and
// in the full section. An id with no row under the current filter does nothing.
void VXMFontFamilyRows::scrollToRow(const std::string& id, bool centre) {
  const VXMFontFamilyListModel& m = list_.model();
  for (size_t i = 0; i < m.rowCount(); ++i) {
    if (m.row(i).id() != id) continue;
    const int top = rowTop(i), height = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    if (centre) {
      // A row of 20 at top 400 in a viewport of 300 asks for 400 + 10 - 150 = 260. Near either end
      // the scroll bar clamps the value to its range, so the row then sits off centre.
      bar->setValue(top + row_height_ / 2 - height / 2);
    } else if (top < bar->value()) {
      bar->setValue(top);
    } else if (top + row_height_ > bar->value() + height) {
      bar->setValue(top + row_height_ - height);
    }
    viewport()->update();
    return;
  }
}

// Caches the result by family, so the lookup runs once however often the row is painted. The
// fallback font is stored too, so an unknown family is not looked up again.
QFont VXMFontFamilyRows::familyFont(const std::string& family) {
  auto it = fonts_.find(family);
  if (it != fonts_.end()) return it->second;
  // The family by its name in Qt's font database (the same fontconfig); a
  // family it does not know draws its sample in the system font.
  QFont font(font_list_qs(family));
  font.setPointSizeF(12);
  // QFontInfo reports the font Qt really resolved, so a different family name means Qt substituted
  // another one.
  if (QFontInfo(font).family().compare(font_list_qs(family), Qt::CaseInsensitive) != 0) font = font_list_system(12);
  return fonts_.emplace(family, font).first->second;
}

void VXMFontFamilyRows::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const VXMFontFamilyListModel& m = list_.model();
  const int scroll = verticalScrollBar()->value();
  const int width = viewport()->width();
  if (m.rowCount() == 0) {
    p.setFont(font_list_system(11));
    p.setPen(font_list_secondary(this));
    p.drawText(QRect(10, 4 + 8 - scroll, width - 20, row_height_), Qt::AlignLeft | Qt::AlignVCenter,
               tr("No matching fonts"));
    return;
  }
  const size_t recents = m.filteredRecents().size();
  if (recents) {
    const int y = rowTop(recents - 1) + row_height_ + divider_height_ / 2 - scroll;
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.drawLine(0, y, width, y);
  }
  const QRect exposed = event->rect();
  const QFont nameFont = font_list_system(12), boldName = font_list_system(12, QFont::DemiBold);
  const QColor accent = palette().color(QPalette::Highlight);
  for (size_t i = 0; i < m.rowCount(); ++i) {
    const QRect r = rowRect(i);
    if (r.bottom() < exposed.top()) continue;
    // Row tops grow with the index, so the first row below the exposed area ends the loop, and
    // faces further down are not looked up.
    if (r.top() > exposed.bottom()) break;
    const VXMFontFamilyListModel::Row row = m.row(i);
    // Compared by family, not by row, so a family listed in both sections is highlighted in both.
    if (m.active() && *m.active() == row.family) {
      QColor fill = accent;
      fill.setAlphaF(0.22);
      QPainterPath back;
      back.addRoundedRect(QRectF(r.adjusted(4, 0, -4, 0)), 4, 4);
      p.fillPath(back, fill);
    }
    const bool selected = row.family == m.selection();
    const QRect text = r.adjusted(8, 3, -8, -3);
    // The name gives way first when the row is short of room.
    const QFontMetrics nameMetrics(selected ? boldName : nameFont);
    const QFontMetrics dashMetrics(nameFont);
    const QString dash = QStringLiteral("\u2013");
    const int dashWidth = dashMetrics.horizontalAdvance(dash);
    const QFont sampleFont = familyFont(row.family);
    const QFontMetrics sampleMetrics(sampleFont);
    const QString sample = font_list_qs(m.sample());
    // The sample gets at most half the width. With 324 pixels of text room, a dash of 7 and a
    // sample 200 wide, the sample is cut to 162 and the name keeps 324 - 7 - 162 - 16 = 139, where
    // 16 is the two gaps of 8 around the dash.
    const int sampleWidth = std::min(sampleMetrics.horizontalAdvance(sample), text.width() / 2);
    const int nameRoom = std::max(0, text.width() - dashWidth - sampleWidth - 16);
    const QString name = nameMetrics.elidedText(font_list_qs(row.family), Qt::ElideRight, nameRoom);
    const int nameWidth = nameMetrics.horizontalAdvance(name);
    p.setFont(selected ? boldName : nameFont);
    p.setPen(selected ? accent : palette().color(QPalette::WindowText));
    p.drawText(QRect(text.left(), text.top(), nameWidth + 1, text.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    int x = text.left() + nameWidth + 8;
    p.setFont(nameFont);
    p.setPen(font_list_secondary(this, 0.6));
    p.drawText(QRect(x, text.top(), dashWidth + 1, text.height()), Qt::AlignLeft | Qt::AlignVCenter, dash);
    x += dashWidth + 8;
    p.setFont(sampleFont);
    p.setPen(font_list_secondary(this));
    p.drawText(QRect(x, text.top(), text.right() - x, text.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sampleMetrics.elidedText(sample, Qt::ElideRight, text.right() - x));
  }
}

void VXMFontFamilyRows::mouseMoveEvent(QMouseEvent* event) {
  // Over the divider or the empty space below the rows there is no index, and the active family
  // stays as it was.
  if (std::optional<size_t> at = rowAt(event->position().toPoint())) {
    list_.model().setActive(list_.model().row(*at).family);
    viewport()->update();
  }
}

void VXMFontFamilyRows::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : std::nullopt;
}

void VXMFontFamilyRows::mouseReleaseEvent(QMouseEvent* event) {
  // The press is taken and cleared before the choice, which can hide this popup while the handler
  // is still running.
  const std::optional<size_t> pressed = pressed_;
  pressed_.reset();
  // A press dragged out of its row before the release chooses nothing.
  if (event->button() != Qt::LeftButton || !pressed || rowAt(event->position().toPoint()) != pressed) return;
  list_.model().chooseFamily(list_.model().row(*pressed).family);
}

// ---- the list --------------------------------------------------------------------------------------

VXMFontFamilyList::VXMFontFamilyList(std::vector<std::string> families, std::string selection,
                                     std::string previewText, std::shared_ptr<VXMEditorEngine> bridge,
                                     std::function<void(const std::string&)> onChoose, QWidget* parent)
    : QWidget(parent, Qt::Popup), bridge_(std::move(bridge)), on_choose_(std::move(onChoose)),
      preview_text_(std::move(previewText)) {
  setObjectName(QStringLiteral("vxm.character.family.list"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFixedSize(340, 360);
  VXMFontFamilyListModel::Port port;
  port.hasMultipleFaces = familyHasMultipleFaces;
  port.isVariable = isVariableFontFamily;
  port.hasColorGlyphs = familyHasColorGlyphs;
  port.fold = [](const std::string& s) { return QString::fromStdString(s).toCaseFolded().toStdString(); };
  port.hover = [](const std::string& family) { VXMFontPreview::shared().hover(family); };
  // The model's callback checks a guarded pointer, so a choice delivered after the list is gone is
  // dropped.
  QPointer<VXMFontFamilyList> weak(this);
  port.choose = [weak](const std::string& family) {
    if (weak && weak->on_choose_) weak->on_choose_(family);
  };
  model_ = std::make_unique<VXMFontFamilyListModel>(std::move(families), std::move(selection), std::move(port),
                                                    platform::UserDefaults::standard());

  auto* column = paletteColumn({0, 0, 0, 0}, 0, this);

  auto* searchRow = paletteRow({9, 6, 9, 6}, 5);
  auto* glass = new QLabel(this);
  glass->setPixmap(vxm::icons::icon("magnifyingglass").pixmap(QSize(13, 13)));
  searchRow->addWidget(glass);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("vxm.character.family.search"));
  search_->setAccessibleName(tr("Search fonts"));
  search_->setPlaceholderText(tr("Search"));
  search_->setFrame(false);
  search_->setFont(font_list_system(12));
  search_->installEventFilter(this);
  searchRow->addWidget(search_, 1);
  clear_ = new QToolButton(this);
  clear_->setObjectName(QStringLiteral("vxm.character.family.clear"));
  clear_->setAccessibleName(tr("Clear search"));
  clear_->setToolTip(tr("Clear search"));
  clear_->setAutoRaise(true);
  clear_->setIcon(vxm::icons::icon("xmark.circle.fill"));
  clear_->setIconSize(QSize(13, 13));
  clear_->setVisible(false);
  searchRow->addWidget(clear_);
  column->addLayout(searchRow);

  auto* segments = new QWidget(this);
  segments->setObjectName(QStringLiteral("vxm.character.family.category"));
  segments->setAccessibleName(tr("Filter fonts"));
  auto* segmentRow = paletteRow({9, 0, 9, 6}, 0, segments);
  categories_ = new QButtonGroup(this);
  categories_->setExclusive(true);
  for (VXMFontFamilyCategory c :
       {VXMFontFamilyCategory::all, VXMFontFamilyCategory::variants, VXMFontFamilyCategory::variable}) {
    auto* b = new QToolButton(segments);
    b->setText(tr(fontFamilyCategoryLabel(c)));
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setFont(font_list_system(11));
    b->setChecked(model_->category() == c);
    // The category's integer value serves as the button id; the idClicked handler casts it back,
    // and categoryButton() finds the button by the same number.
    categories_->addButton(b, int(c));
    segmentRow->addWidget(b);
  }
  column->addWidget(segments);
  column->addWidget(paletteDivider(this));

  rows_ = new VXMFontFamilyRows(*this);
  column->addWidget(rows_, 1);

  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    clear_->setVisible(!text.isEmpty());
    model_->setQuery(text.toStdString());
    filterChanged();
  });
  // Clearing emits textChanged, so the button hides itself and the query is reset through the
  // handler above.
  connect(clear_, &QToolButton::clicked, this, [this] { search_->clear(); });
  connect(categories_, &QButtonGroup::idClicked, this, [this](int id) {
    model_->setCategory(VXMFontFamilyCategory(id));
    filterChanged();
  });
}

// A list destroyed while showing still has to clear the flag and cancel its preview, and the base
// destructor can no longer reach this class's hideEvent(). The model is still alive here, which
// ended() needs.
VXMFontFamilyList::~VXMFontFamilyList() { ended(); }

QAbstractButton* VXMFontFamilyList::categoryButton(VXMFontFamilyCategory category) const {
  return categories_->button(int(category));
}

void VXMFontFamilyList::setPreviewText(const std::string& text) {
  preview_text_ = text;
  model_->setPreviewText(text);
  rows_->viewport()->update();
}

// Reloads first so that the scroll range fits the new row count before a position is set in it.
// With recents left by the filter the active family is looked for in their section, otherwise in
// the full one.
void VXMFontFamilyList::filterChanged() {
  rows_->reload();
  if (model_->active()) rows_->scrollToRow((model_->filteredRecents().empty() ? "a:" : "r:") + *model_->active(), false);
}

void VXMFontFamilyList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A second show event within one showing must not arm the preview or start the prewarm again.
  if (shown_) return;
  shown_ = true;
  setFontListOpen(true);
  VXMFontPreview& preview = VXMFontPreview::shared();
  const std::shared_ptr<VXMEditorEngine> bridge = bridge_.lock();
  if (bridge) preview.hinted = bridge;
  const std::optional<std::string> centre = model_->appear(preview_text_);
  preview.arm(bridge);
  marks_ready_ = fontCatalogPrewarmed();
  QPointer<VXMFontFamilyList> weak(this);
  prewarmFontFamilies(model_->allFamilies(), [weak] {
    if (!weak) return;
    weak->marks_ready_ = true;
    weak->rows_->viewport()->update();
  });
  rows_->reload();
  // The search field holds the keyboard from the moment the popup is up:
  // keys typed before a later turn went to the popup itself and were lost.
  // Once it is up, the field is given the keyboard again (in case the
  // window it opened from took it back) and the selection's row (in the
  // full section) comes to the middle.
  search_->setFocus(Qt::PopupFocusReason);
  QTimer::singleShot(0, this, [weak, centre] {
    if (!weak) return;
    weak->search_->setFocus(Qt::PopupFocusReason);
    if (centre) weak->rows_->scrollToRow(*centre, true);
  });
}

void VXMFontFamilyList::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  ended();
}

// Called from hideEvent() and the destructor, and shown_ lets just the first call of a showing
// act. The picker hides the list before it commits the family, so committed() has to be true by
// then or the preview would be cancelled under the choice.
void VXMFontFamilyList::ended() {
  if (!shown_) return;
  shown_ = false;
  setFontListOpen(false);
  if (!model_->committed()) VXMFontPreview::shared().cancel();
}

// Returning true keeps the key from the search field; other keys fall through and are typed as
// usual.
bool VXMFontFamilyList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Down:
      case Qt::Key_Up:
        if (std::optional<std::string> id = model_->moveActive(key->key() == Qt::Key_Down ? 1 : -1))
          rows_->scrollToRow(*id, false);
        rows_->viewport()->update();
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        model_->chooseActive();
        return true;
      case Qt::Key_Escape:
        // Closing hides the popup, and hideEvent() then ends the preview through ended().
        close();
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vxm::palettes
