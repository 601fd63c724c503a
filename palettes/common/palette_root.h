// The root of a palette that reads the active document's selection: it shows
// its content bound to the active document's info panel model, and builds
// the content anew when another document (another model) becomes active, so
// the content starts from its initial state; with no document it shows the
// content on the shared idle model, disabled. Main thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QStackedLayout;
class SVGInfoPanelVM;
class VXMDocManager;

namespace vxm::palettes {

class PaletteWindowManager;

class VXMDocumentPaletteRoot : public QWidget {
  Q_OBJECT
 public:
  // Makes the content for a document (none: the idle model) and its model.
  using Content = std::function<QWidget*(const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM& vm)>;

  VXMDocumentPaletteRoot(PaletteWindowManager& manager, const QString& objectName, Content make,
                         QWidget* parent = nullptr);

  QWidget* content() const { return content_; }
  // The model the content is bound to.
  SVGInfoPanelVM* boundModel() const;

 private:
  void rebind();

  PaletteWindowManager& manager_;
  Content make_;
  QPointer<QWidget> content_;
  QPointer<SVGInfoPanelVM> vm_;
};

// Registers the body of the palette `name`: a VXMDocumentPaletteRoot named
// rootName whose content `make` makes.
void registerDocumentPalette(const std::string& name, const QString& rootName, VXMDocumentPaletteRoot::Content make);

// Readies `root` as the root of a palette that rebuilds its content for the
// active document: named objectName, with a bare column for the content, and
// `rebuild` run now and whenever another document becomes active.
void paletteRootFollowActiveDocument(QWidget& root, PaletteWindowManager& manager, const QString& objectName,
                                     std::function<void()> rebuild);

// The root of a palette that keeps one view and binds it to whichever document
// is active: the view while a document is active, the no-document state while
// none is. Main thread.
class VXMDocumentStackRoot : public QWidget {
  Q_OBJECT
 public:
  QWidget* emptyState() const { return empty_; }

 protected:
  using Bind = std::function<void(const std::shared_ptr<VXMDocManager>& doc)>;

  // `view` is any widget with bind(std::shared_ptr<VXMDocManager>).
  template <class View>
  VXMDocumentStackRoot(PaletteWindowManager& manager, const QString& objectName, QWidget* empty, View* view,
                       QWidget* parent)
      : VXMDocumentStackRoot(manager, objectName, empty, static_cast<QWidget*>(view),
                             [view](const std::shared_ptr<VXMDocManager>& doc) { view->bind(doc); }, parent) {}
  VXMDocumentStackRoot(PaletteWindowManager& manager, const QString& objectName, QWidget* empty, QWidget* view,
                       Bind bind, QWidget* parent);

  QWidget* view() const { return view_; }

 private:
  void rebind();
  PaletteWindowManager& manager_;
  QWidget* empty_ = nullptr;
  QWidget* view_ = nullptr;
  Bind bind_;
  QStackedLayout* stack_ = nullptr;
};

}  // namespace vxm::palettes
