#include "app/webeditor/web_entries.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "app/webeditor/module_entry.h"

// Qt GUI's own (exported, declared in its private headers).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

QOpenGLContext* webShareContext = nullptr;

void web_entries_drop_share_context() {
  delete webShareContext;
  webShareContext = nullptr;
}

// The engine's views draw through the context every view shares, which the
// engine makes itself when the program links it, as the application object
// is built (that costs launch an OpenGL context). Opened later, it needs the
// context made before it first loads, as it would make it.
void web_entries_share_context() {
  if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  webShareContext = new QOpenGLContext;
  webShareContext->setFormat(QSurfaceFormat::defaultFormat());
  webShareContext->create();
  qt_gl_set_global_share_context(webShareContext);
  qAddPostRoutine(web_entries_drop_share_context);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace

const VXMWebEntries* vxmWebEntries(std::string* error) {
  return vxm::moduleTable<VXMWebEntries>("libvxm_web.so", "vxm_web_entries", error, web_entries_share_context);
}

std::string vxmWebUnavailableMessage(const std::string& error) {
  return "The web engine could not be loaded" + (error.empty() ? std::string(".") : ": " + error);
}
