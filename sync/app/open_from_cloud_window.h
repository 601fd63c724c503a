// The least Open from Cloud window: the status line, the synced documents by
// device (name, state, progress, error) and the actions on the selected one
// (Open, Retry, Cancel, Remove), Show Folder, and, while deletions made on
// another computer wait for an answer, Keep and Apply. It follows the shared
// VXMQuendrixSync's signals. Main thread only.
#pragma once

#include <QWidget>
#include <optional>

#include "sync/core/uuid.h"

class QLabel;
class QPushButton;
class QTreeWidget;

class VXMOpenFromCloudWindow : public QWidget {
  Q_OBJECT

 public:
  static VXMOpenFromCloudWindow& shared();
  // Builds the content afresh over the shared sync state, centres the window and brings it to the front.
  void show();
  // Redraws the rows and the buttons from the sync state.
  void reload();

  QLabel* statusLabel() const { return status_; }
  QTreeWidget* list() const { return list_; }
  QPushButton* button(const QString& title) const;
  // The document of the selected row.
  std::optional<vsync::UUID> selectedID() const;

 private:
  VXMOpenFromCloudWindow();
  void updateButtons();
  QLabel* status_ = nullptr;
  QLabel* error_ = nullptr;
  QLabel* held_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* retry_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* folder_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* keep_ = nullptr;
  QPushButton* apply_ = nullptr;
};
