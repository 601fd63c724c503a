// The Spray palette: a preview burst of the current settings, Size, Density
// and Dot Size, the "Spray Options" section (shape, rotation, origin,
// direction, spread, fades, opacity, variances, seed) and Reset, all editing
// the shared VXMSprayStore directly. While shown it takes over a size another
// part of the application stored under "VXMSpraySize". Main thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <string>

#include "palettes/tools/spray_store.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;

namespace vxm::palettes {

// One burst of stamps drawn with the store's settings; redrawn on every change.
class VXMSprayPreview : public QWidget {
  Q_OBJECT
 public:
  VXMSprayPreview(VXMSprayStore& store, int height, QWidget* parent = nullptr);
  ~VXMSprayPreview() override;
  // Draws the stamps (without the frame) onto p for a canvas of w × h.
  static void paintBurst(QPainter& p, const VXMSpraySettings& s, double w, double h, const QColor& ink);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VXMSprayStore& store_;
  int token_ = 0;
};

class VXMSprayPaletteView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMSprayPaletteView(VXMSprayStore& store, QWidget* parent = nullptr);
  ~VXMSprayPaletteView() override;

  // A row by its label ("Size", "Rotate", "Seed", …); nullptr when absent.
  QWidget* row(const std::string& label) const;
  QSlider* slider(const std::string& label) const;
  QLabel* valueText(const std::string& label) const;
  QComboBox* menu(const std::string& label) const;
  QToolButton* optionsHeader() const { return options_header_; }
  QWidget* optionsBody() const { return options_; }
  QPushButton* resetButton() const { return reset_; }
  QPushButton* randomizeButton() const { return randomize_; }
  QLabel* seedText() const { return seed_; }
  VXMSprayPreview* preview() const { return preview_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct SliderRow {
    QWidget* row = nullptr;
    QSlider* slider = nullptr;
    QLabel* value = nullptr;
    double min = 0, max = 1;
    std::function<double(const VXMSpraySettings&)> get;
    std::function<std::string(double)> text;
  };
  void addSlider(QWidget* parent, const std::string& label, double min, double max, const char* tip,
                 std::function<double(const VXMSpraySettings&)> get, std::function<void(double)> set,
                 std::function<std::string(double)> text);
  void addMenu(QWidget* parent, const std::string& label, const VXMSprayOptions& options, const char* tip,
               std::function<std::string(const VXMSpraySettings&)> get, std::function<void(const std::string&)> set);
  void showStore();

  VXMSprayStore& store_;
  int token_ = 0;
  VXMSprayPreview* preview_ = nullptr;
  QToolButton* options_header_ = nullptr;
  QWidget* options_ = nullptr;
  QPushButton* reset_ = nullptr;
  QPushButton* randomize_ = nullptr;
  QLabel* seed_ = nullptr;
  QTimer* size_watch_ = nullptr;
  std::map<std::string, SliderRow> sliders_;
  std::map<std::string, std::pair<QWidget*, QComboBox*>> menus_;
  std::map<std::string, std::function<std::string(const VXMSpraySettings&)>> menu_values_;
  QWidget* seed_row_ = nullptr;
  bool showing_ = false;
};

}  // namespace vxm::palettes
