// The base of the application's view controllers: VXMBaseVC, a QObject that
// owns its root widget (a VXMBaseView) and knows its document controller, and
// HexErrorProtocol (engines/core/doc_manager.h), through which a controller
// presents an error.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>

#include "engines/core/doc_manager.h"

// The root view of a controller. Qt's coordinates already grow downwards.
class VXMBaseView : public QWidget {
  Q_OBJECT

 public:
  explicit VXMBaseView(QWidget* parent = nullptr) : QWidget(parent) {}
};

class VXMBaseVC : public QObject, public HexErrorProtocol {
  Q_OBJECT

 public:
  explicit VXMBaseVC(QObject* parent = nullptr);
  ~VXMBaseVC() override;

  // The document controller of the window (the document sets it).
  QPointer<QObject> gui_delegatex;

  // The root view, made on first use (loadView).
  QWidget* view();
  bool isViewLoaded() const { return view_ != nullptr; }

  // Presents the error's description as an alert over the view's window.
  void presentError(const std::exception_ptr& error) override;
  // How errors are shown (tests replace it): the description and the parent.
  static std::function<void(const std::string& description, QWidget* parent)>& errorPresenter();

 protected:
  virtual void loadView();
  void setView(QWidget* view);

 private:
  QPointer<QWidget> view_;
};
