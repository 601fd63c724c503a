// VXMFontFamilyList: the family picker's list in a popup window (340 × 360):
// the search field ("vxm.character.family.search"), the All / Variants /
// Variable filter ("vxm.character.family.category"), and the rows, the
// recent families first, each its name, a dash and a sample of the user's
// text set in that family. Only the rows on screen are drawn, each family's
// face looked up when its row first shows. Moving over a row or with the
// arrow keys previews that family on the text through the shared hover
// preview; a click or Return chooses it; Escape, a click outside or the list
// going any other way without a choice ends the preview and restores the
// text. Over VXMFontFamilyListModel. Main thread.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "palettes/text/font_family_list_model.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QToolButton;
class VXMEditorEngine;

namespace vxm::palettes {

class VXMFontFamilyList;

// The drawn rows of the list.
class VXMFontFamilyRows : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit VXMFontFamilyRows(VXMFontFamilyList& list);

  int rowHeight() const { return row_height_; }
  // The rows again from the model (after a filter change).
  void reload();
  // Scrolls the row with the id ("r:Family", "a:Family") to the middle, or
  // just into view.
  void scrollToRow(const std::string& id, bool centre);
  // The row index at a viewport point, or none.
  std::optional<size_t> rowAt(QPoint viewport) const;
  QRect rowRect(size_t index) const;
  // How many rows had their face looked up (rows that showed).
  size_t facesLookedUp() const { return fonts_.size(); }
  // The face a family's sample is drawn in.
  QFont familyFont(const std::string& family);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Content positions: the recent rows, their divider, the empty note, the rows.
  int rowTop(size_t index) const;
  int contentHeight() const;
  void updateScrollBar();

  VXMFontFamilyList& list_;
  int row_height_ = 20;
  int divider_height_ = 9;
  std::map<std::string, QFont> fonts_;
  std::optional<size_t> pressed_;
};

class VXMFontFamilyList : public QWidget {
  Q_OBJECT
 public:
  // `onChoose` gets the chosen family; `parent` anchors the popup.
  VXMFontFamilyList(std::vector<std::string> families, std::string selection, std::string previewText,
                    std::shared_ptr<VXMEditorEngine> bridge, std::function<void(const std::string&)> onChoose,
                    QWidget* parent);
  ~VXMFontFamilyList() override;

  VXMFontFamilyListModel& model() { return *model_; }
  QLineEdit* searchField() const { return search_; }
  QToolButton* clearButton() const { return clear_; }
  QAbstractButton* categoryButton(VXMFontFamilyCategory category) const;
  VXMFontFamilyRows* rows() const { return rows_; }
  // True once the prewarm started on showing has finished (or one had before).
  bool marksReady() const { return marks_ready_; }
  void setPreviewText(const std::string& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void filterChanged();
  // The list goes, by any road: the flag cleared, a preview without a choice cancelled.
  void ended();

  std::unique_ptr<VXMFontFamilyListModel> model_;
  std::weak_ptr<VXMEditorEngine> bridge_;
  std::function<void(const std::string&)> on_choose_;
  std::string preview_text_;
  QLineEdit* search_ = nullptr;
  QToolButton* clear_ = nullptr;
  QButtonGroup* categories_ = nullptr;
  VXMFontFamilyRows* rows_ = nullptr;
  bool marks_ready_ = false;
  bool shown_ = false;
};

}  // namespace vxm::palettes
