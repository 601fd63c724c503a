// VXMWebPagePort: the web editor engine's web view (VXMWebViewPort) over a
// QWebEnginePage.
//
//   evaluate    the script runs in the main world through an indirect eval
//               inside try, its source a JSON string literal; the answer
//               comes back as one text: a string as it is, a thrown
//               exception's message (VXMPageScriptError for the caller), or
//               the JSON of any other value (numbers keep their integer form). An evaluation the page never
//               answers (page gone, detached) fails with the no-web-view error.
//   messages    a user script installed at document creation gives the page
//               window.vxm_handlers.<name>.postMessage(body) for "scriptlog",
//               "msg", "log" and "err" (and window.vxm_post(name, body)); the
//               bodies cross a QWebChannel object as JSON text and reach the
//               engine's dispatcher. The host never answers.
//   navigation  loadStarted, loadFinished(ok) and renderProcessTerminated
//               become the engine's navigation events.
//   access      a file page may read only inside its own folder: remote URLs
//               and file URLs outside that folder are refused.
//
// Main thread only. The port is shared-owned (the engine holds it weakly);
// attach() connects it to its engine.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>

#include "engines/web/web_editor_engine.h"

#include <QWebEnginePage>
class QWebChannel;
class VXMWebPageInterceptor;

// The page's message poster: the one object the channel carries.
class VXMWebMessageBridge : public QObject {
  Q_OBJECT
 public:
  std::weak_ptr<VXMWebEditorEngine> engine;
  // A body as JSON text; text that does not parse arrives as null.
  Q_INVOKABLE void post(const QString& name, const QString& json);
};

class VXMWebPagePort : public VXMWebViewPort, public std::enable_shared_from_this<VXMWebPagePort> {
 public:
  explicit VXMWebPagePort(QWebEnginePage* page);
  ~VXMWebPagePort() override;

  // Makes the port the engine's web view and the engine the page's listener.
  void attach(const std::shared_ptr<VXMWebEditorEngine>& engine);

  void evaluate(const std::string& script, EvalDone done) override;
  void reload() override;
  void loadFile(const std::string& fileUrl, const std::string& readAccessFolder) override;
  std::string url() const override;
  bool isLoading() const override { return loading_; }
  void stopLoading() override;
  void detach() override;

  QWebEnginePage* page() const { return page_; }
  // The folder a file page may read (empty: no file URL allowed).
  void setReadAccessFolder(const QString& folder);

  // The evaluation wrapper's text for a script (tests read it).
  static QString wrappedScript(const std::string& script);
  // The user script that gives the page its posters.
  static QString posterScript();

 private:
  struct Pending;
  void failPending();

  QPointer<QWebEnginePage> page_;
  std::weak_ptr<VXMWebEditorEngine> engine_;
  std::unique_ptr<QObject> context_;  // the connections' receiver
  VXMWebMessageBridge* bridge_ = nullptr;
  QWebChannel* channel_ = nullptr;
  VXMWebPageInterceptor* interceptor_ = nullptr;
  std::shared_ptr<Pending> pending_;
  bool loading_ = false;
};
