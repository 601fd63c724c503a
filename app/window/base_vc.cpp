/*
 * Makes a controller's root view on first request, deletes it with the controller, and sends
 * errors through one replaceable presenter shared by all controllers.
 */
#include "app/window/base_vc.h"

#include <QMessageBox>

#include "models/pdf/refusal_text.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"

VXMBaseVC::VXMBaseVC(QObject* parent) : QObject(parent) {}

VXMBaseVC::~VXMBaseVC() {
  tolvendi::ALog.generic_log(std::string("deinit ") + metaObject()->className(), tolvendi::tlog_level::debug);
  // A view already deleted by its Qt parent has cleared this pointer, and deleting null does
  // nothing.
  delete view_;
}

QWidget* VXMBaseVC::view() {
  if (!view_) loadView();
  return view_;
}

// An override must hand its widget to setView(), or view() keeps returning null.
void VXMBaseVC::loadView() { setView(new VXMBaseView()); }

void VXMBaseVC::setView(QWidget* view) {
  view_ = view;
  if (auto* root = qobject_cast<VXMBaseView*>(view)) root->owner = this;
}

std::function<void(const std::string&, QWidget*)>& VXMBaseVC::errorPresenter() {
  static std::function<void(const std::string&, QWidget*)> presenter = [](const std::string& description,
                                                                          QWidget* parent) {
    QMessageBox::warning(parent ? parent->window() : nullptr, QString(), QString::fromStdString(description));
  };
  return presenter;
}

void VXMBaseVC::presentError(const std::exception_ptr& error) {
  // Passes view_ rather than view(), so showing an error never creates a view; an empty presenter
  // shows nothing.
  if (!error) return;
  // An engine's refusal quoted in the error reads without its internal prefix.
  if (errorPresenter()) errorPresenter()(vxmRefusalForUser(tolvendi::describe(error)), view_);
}
