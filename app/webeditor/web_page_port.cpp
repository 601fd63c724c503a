/*
 * Joins a web engine page to the editor engine: scripts go out through evaluate(), page messages
 * come in through an injected poster script and a web channel, and load events are passed on as
 * navigation calls. Each evaluation waits in a shared table under its own number until its reply
 * arrives or failPending() answers it with an error. The engine is held weakly, so events and
 * messages that come after it is gone are dropped. attach() comes before any of them can be
 * delivered, and loadFile() sets the readable folder before it loads.
 */
#include "app/webeditor/web_page_port.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <map>
#include <utility>

void VXMWebMessageBridge::post(const QString& name, const QString& json) {
  auto target = engine.lock();
  if (!target) return;
  // Parsing without exceptions marks malformed text as discarded, and the engine then gets a null
  // body instead of the call failing.
  const VXMJSON body = VXMJSON::parse(json.toStdString(), nullptr, false);
  target->didReceiveScriptMessage(name.toStdString(), body.is_discarded() ? VXMJSON() : body);
}

// Remote URLs are refused; file URLs only inside the page's folder.
class VXMWebPageInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  QString folder;  // canonical, ends with "/"
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    const QString scheme = url.scheme();
    if (scheme == "data" || scheme == "qrc" || scheme == "about" || scheme == "blob") return;
    // Until a folder is set, every file URL is blocked.
    if (scheme == "file" && !folder.isEmpty()) {
      // The canonical path has links and ".." resolved, so a link inside the folder that points
      // outside it is judged by its target.
      QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
      if (path.isEmpty()) path = QDir::cleanPath(url.toLocalFile());  // missing: its plain form
      // The folder's closing slash matters here: "/a/page/" does not match "/a/page2/x.js".
      if (path.startsWith(folder)) return;
    }
    info.block(true);
  }
};

// Shared so that script callbacks can hold it weakly: a reply that comes after the port is gone
// finds no table and does nothing.
struct VXMWebPagePort::Pending {
  int next = 0;
  std::map<int, EvalDone> calls;
};

namespace {

std::exception_ptr web_page_port_no_webview() { return std::make_exception_ptr(VXMNoWebViewError()); }

}  // namespace

VXMWebPagePort::VXMWebPagePort(QWebEnginePage* page)
    : page_(page), context_(std::make_unique<QObject>()), pending_(std::make_shared<Pending>()) {
  bridge_ = new VXMWebMessageBridge();
  // The context object owns the bridge and the channel and is the receiver of every connection
  // below, so destroying it ends them all together.
  bridge_->setParent(context_.get());
  channel_ = new QWebChannel(context_.get());
  channel_->registerObject(QStringLiteral("vxm_host"), bridge_);
  interceptor_ = new VXMWebPageInterceptor();
  page_->setUrlRequestInterceptor(interceptor_);
  page_->setWebChannel(channel_, QWebEngineScript::MainWorld);

  QWebEngineScript poster;
  poster.setName(QStringLiteral("vxm-posters"));
  // Injected at document creation, so the posting functions exist before the page's own scripts
  // run.
  poster.setInjectionPoint(QWebEngineScript::DocumentCreation);
  poster.setWorldId(QWebEngineScript::MainWorld);
  poster.setRunsOnSubFrames(false);
  poster.setSourceCode(posterScript());
  page_->scripts().insert(poster);

  QObject::connect(page_, &QWebEnginePage::loadStarted, context_.get(), [this] {
    loading_ = true;
    if (auto e = engine_.lock()) e->navigationStarted();
  });
  QObject::connect(page_, &QWebEnginePage::loadFinished, context_.get(), [this](bool ok) {
    loading_ = false;
    auto e = engine_.lock();
    if (!e) return;
    if (ok)
      e->navigationFinished();
    else
      e->navigationFailed("the editor page did not load");
  });
  QObject::connect(page_, &QWebEnginePage::renderProcessTerminated, context_.get(),
                   [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
                     // A dead render process will not answer, so the waiting calls are failed
                     // before the engine hears of it and perhaps starts new ones.
                     failPending();
                     if (auto e = engine_.lock()) e->contentProcessTerminated();
                   });
  QObject::connect(page_, &QObject::destroyed, context_.get(), [this] { failPending(); });
}

VXMWebPagePort::~VXMWebPagePort() {
  failPending();
  if (page_) {
    // The page may outlive the port, so it must let go of the interceptor and the channel before
    // they are deleted below.
    page_->setUrlRequestInterceptor(nullptr);
    page_->setWebChannel(nullptr);
  }
  context_.reset();
  delete interceptor_;
}

void VXMWebPagePort::attach(const std::shared_ptr<VXMWebEditorEngine>& engine) {
  engine_ = engine;
  // The bridge keeps its own weak reference because page messages reach it directly, without
  // passing through the port.
  bridge_->engine = engine;
  engine->wk_view = shared_from_this();
}

namespace {

// The script as a JSON string literal (valid JavaScript): quotes, backslashes,
// control characters and U+2028/U+2029 escaped, everything else as it is.
std::string web_page_port_literal(const std::string& script) {
  std::string out;
  out.reserve(script.size() + script.size() / 16 + 2);
  out += '"';
  static const char* hex = "0123456789abcdef";
  for (size_t i = 0; i < script.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(script[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else if (c == 0xE2 && i + 2 < script.size() && static_cast<unsigned char>(script[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(script[i + 2]) == 0xA8 || static_cast<unsigned char>(script[i + 2]) == 0xA9)) {
          out += static_cast<unsigned char>(script[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          // U+2028 is the three bytes E2 80 A8 and U+2029 ends in A9, so the two bytes after the
          // first are skipped as already written.
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

// The indirect (0,eval) runs the script in the global scope rather than inside the wrapper
// function, and its last value is the answer. For example 1+1 answers "j2", 'a' answers "sa", and
// both undefined and a value that cannot be turned into JSON answer "jnull".
QString VXMWebPagePort::wrappedScript(const std::string& script) {
  // The answer is one text: "s" and a string value as it is (no JSON on either
  // side for the large drawings), "e" and a thrown message, or "j" and the
  // JSON of any other value.
  return QString::fromUtf8(
      "(function(){var v;try{v=(0,eval)(" + web_page_port_literal(script) +
      ");}catch(e){return 'e'+((e&&e.message!==undefined)?String(e.message):String(e));}"
      "if(typeof v==='string')return 's'+v;"
      "try{var t=JSON.stringify(v);return 'j'+(t===undefined?'null':t);}catch(_){return 'jnull';}})()");
}

QString VXMWebPagePort::posterScript() {
  // The channel library goes ahead of the poster in the same script, so QWebChannel is defined
  // when the poster looks for it. The channel connects asynchronously; messages sent before that
  // are queued and then posted in their order.
  QFile channelJs(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  QString source;
  if (channelJs.open(QIODevice::ReadOnly)) source = QString::fromUtf8(channelJs.readAll());
  source += QStringLiteral(
      "\n;(function(){var queue=[];var host=null;"
      "function send(name,body){var text;try{text=JSON.stringify(body===undefined?null:body);}catch(e){text='null';}"
      "if(host)host.post(name,text);else queue.push([name,text]);}"
      "window.vxm_post=send;var handlers={};"
      "['scriptlog','msg','log','err'].forEach(function(n){handlers[n]={postMessage:function(b){send(n,b);}};});"
      "window.vxm_handlers=handlers;"
      "if(typeof QWebChannel!=='undefined'&&window.qt&&qt.webChannelTransport){"
      "new QWebChannel(qt.webChannelTransport,function(ch){host=ch.objects.vxm_host;"
      "var q=queue;queue=[];q.forEach(function(m){host.post(m[0],m[1]);});});}})();");
  return source;
}

void VXMWebPagePort::evaluate(const std::string& script, EvalDone done) {
  if (!page_) {
    if (done) done(VXMJSON(), web_page_port_no_webview());
    return;
  }
  // The number ties the reply to its entry, so replies may arrive in any order.
  const int id = pending_->next++;
  pending_->calls.emplace(id, std::move(done));
  std::weak_ptr<Pending> weak = pending_;
  page_->runJavaScript(wrappedScript(script), QWebEngineScript::MainWorld, [weak, id](const QVariant& result) {
    auto pending = weak.lock();
    if (!pending) return;
    auto it = pending->calls.find(id);
    if (it == pending->calls.end()) return;
    EvalDone call = std::move(it->second);
    // The entry is taken out before the callback runs, so a callback that evaluates again or fails
    // the pending calls cannot have itself called twice.
    pending->calls.erase(it);
    if (!call) return;
    const std::string reply = result.toString().toStdString();
    // The wrapper puts a letter in front of every answer, even an empty string ("s"), so an empty
    // reply means that it did not answer.
    if (reply.empty()) return call(VXMJSON(), std::make_exception_ptr(VXMPageScriptError("no answer from the page")));
    if (reply[0] == 's') return call(VXMJSON(reply.substr(1)), nullptr);
    if (reply[0] == 'e') return call(VXMJSON(), std::make_exception_ptr(VXMPageScriptError(reply.substr(1))));
    VXMJSON value = VXMJSON::parse(std::string_view(reply).substr(1), nullptr, false);
    call(value.is_discarded() ? VXMJSON() : std::move(value), nullptr);
  });
}

void VXMWebPagePort::failPending() {
  // The calls are moved out first, as a callback may start a new evaluation, which then goes into
  // the emptied table and not into the one being walked. A late reply to a call failed here no
  // longer finds its number and is ignored.
  auto calls = std::move(pending_->calls);
  pending_->calls.clear();
  for (auto& [id, call] : calls)
    if (call) call(VXMJSON(), web_page_port_no_webview());
}

void VXMWebPagePort::reload() {
  if (page_) page_->triggerAction(QWebEnginePage::Reload);
}

void VXMWebPagePort::setReadAccessFolder(const QString& folder) {
  // Canonical like the paths the interceptor compares with it; a folder that does not exist keeps
  // its cleaned form. "/a/page" becomes "/a/page/", and an empty folder stays empty, which blocks
  // all file URLs.
  QString canonical = QFileInfo(folder).canonicalFilePath();
  if (canonical.isEmpty()) canonical = QDir::cleanPath(folder);
  if (!canonical.isEmpty() && !canonical.endsWith('/')) canonical += '/';
  interceptor_->folder = canonical;
}

void VXMWebPagePort::loadFile(const std::string& fileUrl, const std::string& readAccessFolder) {
  if (!page_) return;
  // Set before loading, since the request for the page's own file already passes the interceptor.
  setReadAccessFolder(QString::fromStdString(readAccessFolder));
  page_->load(QUrl(QString::fromStdString(fileUrl)));
}

std::string VXMWebPagePort::url() const { return page_ ? page_->url().toString().toStdString() : std::string(); }

void VXMWebPagePort::stopLoading() {
  if (page_) page_->triggerAction(QWebEnginePage::Stop);
}

void VXMWebPagePort::detach() {
  // The waiting calls are answered while the engine reference is still set; after this, events and
  // messages find no engine.
  failPending();
  engine_.reset();
  bridge_->engine.reset();
  if (!page_) return;
  // This removes every script in the page's collection. The poster and the channel are set up only
  // in the constructor, so a later attach() does not bring them back.
  page_->scripts().clear();
  page_->setWebChannel(nullptr);
  // Cuts only the connections whose receiver is this port's context; others on the page stay.
  QObject::disconnect(page_, nullptr, context_.get(), nullptr);
}
