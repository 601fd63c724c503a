// The Errors panel: a small tool window that collects error texts (an
// uncaught exception, the previous launch's crash) for the user to read,
// copy and clear. One panel per process, made on first use; no menu item
// opens it: it comes to the front, without taking the focus, whenever a text
// is posted. Its frame is kept under "VXMErrorWindow".
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QPlainTextEdit;
class QPushButton;

class VXMErrorWindow : public QWidget {
  Q_OBJECT

 public:
  static VXMErrorWindow& shared();
  static constexpr const char* kAutosaveName = "VXMErrorWindow";
  // A repeat of the last text within this many seconds is dropped.
  static constexpr double kDedupeWindow = 1.0;

  // Callable from any thread: on the main thread the text is appended before
  // this returns; elsewhere it is queued on the main queue (in order).
  static void post(const std::string& text);

  // The whole log, as Copy puts it on the clipboard.
  std::string text() const;
  // The buttons' actions.
  void copy_all();
  void clear_all();

  // The clock (seconds since 1970); tests set their own.
  std::function<double()> now;

  // Made with the panel's own clock and shown nowhere; the shared panel is
  // the one the application uses.
  VXMErrorWindow();

  void appendNow(const std::string& text);

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  QPlainTextEdit* text_view = nullptr;
  std::optional<std::string> last_text;
  double last_time = 0;
  bool frameRestored_ = false;
};
