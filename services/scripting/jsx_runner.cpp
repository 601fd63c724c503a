/*
 * Runs one script against a scene in its own QJSEngine and one transaction, and reports the
 * outcome as a JsxResult. run_jsx loads the shim and the runner scripts, hands them the source
 * through AI_runJsx, and commits or rolls back once the engine is gone. While the script runs,
 * control comes back through JsxSceneObject, which turns script values into ScriptDom calls, and
 * through JsxHostObject for logging and dialogs. A Watchdog thread polls time and memory beside
 * the run and interrupts the engine; dialogs pause its clock. The script folder, the shim path and
 * the dialog handler are shared by the whole process and must be set before a run needs them.
 */
#include "services/scripting/jsx_runner.h"

#include <QFile>
#include <QJSEngine>
#include <QJSValue>
#include <QJSValueIterator>
#include <QObject>
#include <QStringDecoder>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "scene/core/scene.h"
#include "scene/paint/gradients.h"
#include "scene/script/script_dom.h"

namespace svgscene {

namespace {

// The mutex guards the other fields. run_jsx copies them under the lock and lets go before the
// script starts, so a dialog handler may call the setters without a deadlock, and a change made
// during a run counts from the next one.
struct RunnerState {
  std::mutex mutex;
  std::string folder, shim;
  DialogHandler dialogs;
};

// A function-local static is built on first use and its construction is thread-safe, so the
// setters work however early they are called.
RunnerState& state() {
  static RunnerState s;
  return s;
}

// The length is passed on, so the view needs no terminating zero and zero bytes inside the text
// survive.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string str(const QString& s) { return s.toStdString(); }

// The second number in statm counts resident pages: 2560 pages of 4096 bytes give 10485760 bytes.
// A failed read gives 0, which the memory test in Watchdog::loop() cannot take for an excess.
uint64_t resident_bytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long size = 0, resident = 0;
  int n = std::fscanf(f, "%llu %llu", &size, &resident);
  std::fclose(f);
  return n == 2 ? resident * uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

// Stops a run at its deadline or memory budget; time inside host dialogs is
// added back to the deadline.
class Watchdog {
 public:
  // None has to stay 0, because loop() tests the stored reason as a plain truth value.
  enum Reason { None = 0, Timeout = 1, Memory = 2 };

  // The thread starts last, since loop() reads base_ and deadline_ at once. A time limit that is
  // zero, negative, infinite or NaN becomes 1e9 seconds, some 31 years, which in practice means no
  // limit.
  Watchdog(QJSEngine& engine, const JsxLimits& limits) : engine_(engine), limits_(limits) {
    base_ = resident_bytes();
    deadline_ = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(
                                   std::isfinite(limits.seconds) && limits.seconds > 0 ? limits.seconds : 1e9));
    thread_ = std::thread([this] { loop(); });
  }
  // done_ is set under the mutex so that loop() cannot miss it between its test and its wait; the
  // notify cuts the current wait short. The join is required: the thread uses engine_, and
  // destroying a joinable std::thread ends the process.
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  // Pauses may nest; the outermost one alone records the start time.
  void pause() {
    std::lock_guard<std::mutex> lock(m_);
    if (paused_++ == 0) pause_start_ = clock::now();
  }
  // Moves the deadline by the length of the outermost pause. With a deadline at second 30, a
  // dialog open from second 12 to second 20 moves it to 38. A resume without a matching pause does
  // nothing.
  void resume() {
    std::lock_guard<std::mutex> lock(m_);
    if (paused_ > 0 && --paused_ == 0) deadline_ += clock::now() - pause_start_;
  }
  // Read from the run's thread without the mutex, which is why reason_ is atomic.
  Reason reason() const { return Reason(reason_.load()); }

 private:
  using clock = std::chrono::steady_clock;
  // The mutex is held except during the wait, so pause() and resume() are held up for one check at
  // the longest.
  void loop() {
    std::unique_lock<std::mutex> lock(m_);
    while (!done_) {
      // There is no predicate here: an early or spurious wake-up merely brings the next check
      // forward.
      cv_.wait_for(lock, std::chrono::milliseconds(10));
      // Once a reason is stored the loop just idles until done_, so the first reason stands and
      // the engine is interrupted once.
      if (done_ || reason_.load()) continue;
      // During a pause deadline_ has not been moved yet, so the time test must be skipped; the
      // memory test still runs. If both limits are passed at the same check, Timeout is reported.
      if (paused_ == 0 && clock::now() >= deadline_) {
        reason_ = Timeout;
        // QJSEngine documents this call as thread-safe; script execution then aborts with an error
        // until the flag is cleared.
        engine_.setInterrupted(true);
      } else if (limits_.memoryBytes && resident_bytes() > base_ + limits_.memoryBytes) {
        reason_ = Memory;
        engine_.setInterrupted(true);
      }
    }
  }

  QJSEngine& engine_;
  // A copy, so the thread does not depend on the caller's object. A memoryBytes of 0 turns the
  // memory test off.
  JsxLimits limits_;
  // Resident memory when the run began. The budget is growth of the whole process above this: from
  // 300 MiB with a budget of 1 GiB, the stop comes above 1324 MiB.
  uint64_t base_ = 0;
  // Guards deadline_, pause_start_, paused_ and done_.
  std::mutex m_;
  std::condition_variable cv_;
  clock::time_point deadline_;
  clock::time_point pause_start_;
  int paused_ = 0;
  bool done_ = false;
  std::atomic<int> reason_{None};
  std::thread thread_;
};

// Members of the scene object, in the order the runner defines them.
enum Member : int {
  // The values must match the positions in kMemberNames, because the script closures pass a name's
  // index as the member number: "getAttr" is entry 6 and kGetAttr is 6. A new member goes into
  // both lists at the same place, ahead of kMake, which has no name.
  kGetElementById, kCreate, kNextId, kCurrentLayer, kSelection, kGradientDef, kGetAttr, kSetAttr, kRemoveAttr,
  kAppend, kInsertBefore, kRemove, kClone, kParent, kFirstChild, kNextSibling, kPrevSibling, kTag, kGetText,
  kSetText, kChildren, kDescendants, kBbox, kSerialize, kMatrix, kFontAxes, kFontList, kTextRuns, kSetTextRuns,
  kRasterSize, kRasterPixel, kRasterMatrix, kRasterAverage,
  // Not a member of `__scene`: the shim's element maker, handed to it alone.
  kMake,
};
// run_jsx pastes these names in single quotes into script source, so they must hold no quote,
// backslash or percent sign.
constexpr const char* kMemberNames[] = {
    "getElementById", "create", "nextId", "currentLayer", "selection", "gradientDef", "getAttr", "setAttr",
    "removeAttr", "append", "insertBefore", "remove", "clone", "parent", "firstChild", "nextSibling",
    "prevSibling", "tag", "getText", "setText", "children", "descendants", "bbox", "serialize", "matrix",
    "fontAxes", "fontList", "textRuns", "setTextRuns", "rasterSize", "rasterPixel", "rasterMatrix",
    "rasterAverage"};

}  // namespace

// The native side of `__scene`: one entry point taking the member and the
// script's arguments object, so a call with missing arguments never fails
// in the engine's own argument checks.
class JsxSceneObject : public QObject {
  Q_OBJECT
 public:
  // The engine is held by reference and has to outlive this object.
  JsxSceneObject(QJSEngine& engine, RunCtx& ctx) : engine_(engine), dom_(ctx) {}

  // `bbox` on its own road: it is the member scripts call most, once per
  // element, so it takes only the handle and the array to fill.
  Q_INVOKABLE QJSValue box(double h, QJSValue out) {
    // Fills the caller's array in place in the order x, y, width, height and returns that same
    // array, so nothing is allocated on the native side.
    const ScriptBBox b = dom_.bbox(handle_from_number(h));
    out.setProperty(0, b.x);
    out.setProperty(1, b.y);
    out.setProperty(2, b.width);
    out.setProperty(3, b.height);
    return out;
  }

  // Dispatches on the member number. The script closures always pass three values, so a missing
  // argument arrives as undefined. Members without an answer break out of the switch and return
  // undefined, as does a number that matches no case.
  Q_INVOKABLE QJSValue call(int member, const QJSValue& a0, const QJSValue& a1, const QJSValue& a2) {
    const QJSValue* argv[] = {&a0, &a1, &a2};
    auto arg = [&](int i) { return *argv[i]; };
    // Undefined becomes an empty string instead of the word "undefined"; null is still converted,
    // to "null".
    auto text = [&](int i) {
      QJSValue v = arg(i);
      return v.isUndefined() ? std::string() : str(v.toString());
    };
    auto handle = [&](int i) { return handle_from_number(arg(i).toNumber()); };
    // Handles travel as JS numbers, which hold integers exactly up to 2^53.
    auto num = [](uint64_t h) { return QJSValue(double(h)); };
    auto list = [&](const std::vector<uint64_t>& hs) {
      QJSValue a = engine_.newArray(uint(hs.size()));
      for (size_t i = 0; i < hs.size(); ++i) a.setProperty(quint32(i), double(hs[i]));
      return a;
    };
    // Takes an optional container: an empty optional becomes null, which a script can tell apart
    // from an empty array.
    auto array_or_null = [&](const auto& values) {
      if (!values) return QJSValue(QJSValue::NullValue);
      QJSValue a = engine_.newArray(uint(values->size()));
      for (size_t i = 0; i < values->size(); ++i) a.setProperty(quint32(i), (*values)[i]);
      return a;
    };
    // Fixed-size answers fill the array the member's script side made (a[1]):
    // an array made here costs more than the measuring behind a box.
    auto nums = [&](std::initializer_list<double> vs) {
      QJSValue a = arg(1);
      quint32 i = 0;
      for (double v : vs) a.setProperty(i++, v);
      return a;
    };
    switch (Member(member)) {
      case kGetElementById: return num(dom_.get_element_by_id(text(0)));
      case kCreate: return num(dom_.create(text(0)));
      case kNextId: return QJSValue(qs(dom_.next_id()));
      case kCurrentLayer: return num(dom_.current_layer());
      case kSelection: return list(dom_.selection());
      case kGetAttr: {
        // A missing attribute comes back as null, while one whose text is empty comes back as an
        // empty string.
        auto v = dom_.get_attr(handle(0), text(1));
        return v ? QJSValue(qs(*v)) : QJSValue(QJSValue::NullValue);
      }
      case kSetAttr: dom_.set_attr(handle(0), text(1), text(2)); break;
      case kRemoveAttr: dom_.remove_attr(handle(0), text(1)); break;
      case kAppend: dom_.append(handle(0), handle(1)); break;
      case kInsertBefore: dom_.insert_before(handle(0), handle(1), handle(2)); break;
      case kRemove: dom_.remove(handle(0)); break;
      case kClone: return num(dom_.clone(handle(0), arg(1).toBool()));
      case kParent: return num(dom_.parent(handle(0)));
      case kFirstChild: return num(dom_.first_child(handle(0)));
      case kNextSibling: return num(dom_.next_sibling(handle(0)));
      case kPrevSibling: return num(dom_.prev_sibling(handle(0)));
      case kTag: return QJSValue(qs(dom_.tag(handle(0))));
      case kGetText: return QJSValue(qs(dom_.get_text(handle(0))));
      case kSetText: dom_.set_text(handle(0), text(1)); break;
      case kChildren: return list(dom_.children(handle(0)));
      case kDescendants: return list(dom_.descendants(handle(0), text(1)));
      case kBbox: return box(arg(0).toNumber(), engine_.newArray(4));  // the shim calls `box` itself
      case kSerialize: return QJSValue(qs(dom_.serialize()));
      case kMatrix: {
        Mat3 m = dom_.matrix(handle(0));
        return nums({m.a, m.b, m.c, m.d, m.e, m.f});
      }
      case kTextRuns: {
        // The objects built here are copies: changing them does nothing to the scene until the
        // script sends the runs back, as JSON text, through setTextRuns.
        std::vector<ScriptTextRun> runs = dom_.text_runs(handle(0));
        QJSValue a = engine_.newArray(uint(runs.size()));
        for (size_t i = 0; i < runs.size(); ++i) {
          QJSValue o = engine_.newObject();
          o.setProperty("text", qs(runs[i].text));
          o.setProperty("style", qs(runs[i].style));
          o.setProperty("fill", qs(runs[i].fill));
          a.setProperty(quint32(i), o);
        }
        return a;
      }
      case kSetTextRuns: {
        QJSValue parsed = parse_json(text(1));
        // Text that does not parse, or parses to something other than an array, leaves the element
        // as it was. `[]` does go through, as an empty list of runs.
        if (parsed.isError() || !parsed.isArray()) break;
        std::vector<ScriptTextRun> runs;
        int n = parsed.property("length").toInt();
        for (int i = 0; i < n; ++i) {
          QJSValue e = parsed.property(quint32(i));
          // Entries that are not objects are dropped, and fields that are missing or not strings
          // become empty: `[{"text":"A"}, 5]` yields one run with text "A" and no style or fill.
          if (!e.isObject()) continue;
          auto field = [&](const char* k) {
            QJSValue v = e.property(k);
            return v.isString() ? str(v.toString()) : std::string();
          };
          runs.push_back({field("text"), field("style"), field("fill")});
        }
        dom_.set_text_runs(handle(0), runs);
        break;
      }
      case kFontAxes: {
        const std::vector<ScriptFontAxis> axes = script_font_axes(text(0));
        QJSValue a = engine_.newArray(uint(axes.size()));
        for (size_t i = 0; i < axes.size(); ++i) {
          QJSValue o = engine_.newObject();
          o.setProperty("tag", qs(axes[i].tag));
          o.setProperty("min", axes[i].min);
          o.setProperty("def", axes[i].def);
          o.setProperty("max", axes[i].max);
          o.setProperty("hidden", axes[i].hidden);
          a.setProperty(quint32(i), o);
        }
        return a;
      }
      case kFontList: {
        const std::vector<ScriptFont>& fonts = script_font_list();
        QJSValue a = engine_.newArray(uint(fonts.size()));
        for (size_t i = 0; i < fonts.size(); ++i) {
          QJSValue o = engine_.newObject();
          o.setProperty("name", qs(fonts[i].name));
          o.setProperty("family", qs(fonts[i].family));
          o.setProperty("style", qs(fonts[i].style));
          a.setProperty(quint32(i), o);
        }
        return a;
      }
      case kGradientDef: {
        QJSValue o = parse_json(text(0));
        // Arrays count as objects in QJSValue, hence the second test. Failed parses and JSON null
        // fail the first.
        if (!o.isObject() || o.isArray()) return QJSValue(QJSValue::NullValue);
        GradientSpec spec;
        QJSValue type = o.property("type");
        QString t = type.isString() ? type.toString() : QString();
        // The match is exact, so a missing, unknown or differently capitalized type, such as
        // "Radial", gives a linear gradient.
        spec.kind = int32_t(t == "radial"    ? GradientKind::Radial
                            : t == "sweep"   ? GradientKind::Sweep
                            : t == "conical" ? GradientKind::Conical
                                             : GradientKind::Linear);
        // A field that is absent or not a number, the string "5" included, stays unset and is not
        // taken as 0. Angle alone is given 0 in that case.
        auto number = [&](const char* k) -> std::optional<double> {
          QJSValue v = o.property(k);
          return v.isNumber() ? std::optional<double>(v.toNumber()) : std::nullopt;
        };
        spec.start_radius = number("startRadius");
        spec.end_radius = number("endRadius");
        spec.focus_offset = number("focusOffset");
        spec.angle = number("angle").value_or(0);
        if (QJSValue v = o.property("spreadMethod"); v.isString()) spec.spread = str(v.toString());
        spec.x1 = number("x1"), spec.y1 = number("y1"), spec.x2 = number("x2"), spec.y2 = number("y2");
        spec.cx = number("cx"), spec.cy = number("cy"), spec.r = number("r"), spec.fx = number("fx");
        spec.fy = number("fy");
        QJSValue stops = o.property("stops");
        if (stops.isArray()) {
          int n = stops.property("length").toInt();
          for (int i = 0; i < n; ++i) {
            QJSValue e = stops.property(quint32(i));
            if (!e.isObject()) continue;
            // Offset and opacity keep the defaults of GradientStop unless the script gives
            // numbers; a color that is not a string becomes black.
            GradientStop st;
            if (QJSValue v = e.property("offset"); v.isNumber()) st.offset = v.toNumber();
            st.color = e.property("color").isString() ? str(e.property("color").toString()) : "#000000";
            if (QJSValue v = e.property("opacity"); v.isNumber()) st.opacity = v.toNumber();
            spec.stops.push_back(std::move(st));
          }
        }
        auto id = dom_.gradient_def(spec);
        return id ? QJSValue(qs(*id)) : QJSValue(QJSValue::NullValue);
      }
      case kRasterSize: return array_or_null(dom_.raster_size(handle(0)));
      case kRasterPixel: return array_or_null(dom_.raster_pixel(handle(0), arg(1).toNumber(), arg(2).toNumber()));
      case kRasterMatrix: return array_or_null(dom_.raster_matrix(handle(0)));
      case kRasterAverage: {
        QJSValue o = parse_json(text(1));
        if (o.isError() || !o.isObject() || o.isArray()) return QJSValue(QJSValue::NullValue);
        ScriptRasterRegion region;
        // A rect with at least four entries wins over node, and entries past the fourth are
        // ignored. A shorter one falls through to node.
        if (QJSValue r = o.property("rect"); r.isArray() && r.property("length").toInt() >= 4) {
          std::array<double, 4> box{};
          for (quint32 i = 0; i < 4; ++i) box[i] = r.property(i).toNumber();
          region.rect = box;
        } else {
          region.node = handle_from_number(o.property("node").toNumber());
        }
        if (QJSValue v = o.property("evenOdd"); v.isBool()) region.even_odd = v.toBool();
        if (QJSValue v = o.property("samples"); v.isNumber()) {
          // The range is tested before the cast because converting a double that does not fit
          // int32_t is undefined. 0.5 gives 32, 12.9 gives 12 and 3e9 gives 2147483647; the
          // negated test would send NaN to 32 as well.
          const double n = v.toNumber();
          // The sampling visits at most the region's pixels, however many steps are asked for.
          region.samples = !(n >= 1) ? 32 : n >= 2147483647.0 ? 2147483647 : int32_t(n);
        }
        return array_or_null(dom_.raster_average(handle(0), region));
      }
      case kMake: {
        // One call for an element with its attributes (an id made when it
        // has none) appended to the parent: a script making many shapes
        // pays one crossing per shape instead of one per attribute.
        const uint64_t h = dom_.create(text(0));
        // The arguments are tag, parent and attributes, in that order.
        const QJSValue attrs = arg(2);
        bool has_id = false;
        if (attrs.isObject()) {
          for (QJSValueIterator it(attrs); it.hasNext();) {
            it.next();
            const std::string name = str(it.name());
            // Values are converted to text, so the number 10 is stored as "10" and null as "null".
            dom_.set_attr(h, name, str(it.value().toString()));
            // An empty id counts as none: it is written here and then replaced by a generated one
            // below.
            if (name == "id") has_id = it.value().toBool();
          }
        }
        if (!has_id) dom_.set_attr(h, "id", dom_.next_id());
        // A zero handle means no parent; the element is then left unattached and its handle still
        // returned.
        if (const uint64_t parent = handle(1)) dom_.append(parent, h);
        return num(h);
      }
    }
    return QJSValue();
  }

 private:
  // JSON text parsed by the engine; undefined when it does not parse.
  QJSValue parse_json(const std::string& text) {
    // Callers need to test just for the shape they want, because isObject() and isArray() are both
    // false for undefined.
    QJSValue parse = engine_.globalObject().property("JSON").property("parse");
    QJSValue v = parse.call({QJSValue(qs(text))});
    return v.isError() ? QJSValue() : v;
  }

  QJSEngine& engine_;
  ScriptDom dom_;
};

// `ace_wk_logger` and `__VXM_host`.
class JsxHostObject : public QObject {
  Q_OBJECT
 public:
  // The log function and the dialog handler are kept as copies, the watchdog by reference, so the
  // watchdog must outlive this object.
  JsxHostObject(const std::function<void(const std::string&)>& log, DialogHandler dialogs, Watchdog& dog)
      : log_(log), dialogs_(std::move(dialogs)), dog_(dog) {}

  // args is the script's arguments object, and just its first entry is logged: log("a", "b")
  // passes on "a". A call without arguments logs nothing.
  Q_INVOKABLE QJSValue log(const QJSValue& args) {
    QJSValue v = args.property(0);
    if (log_ && !v.isUndefined()) log_(str(v.toString()));
    return QJSValue();
  }
  // Shows one dialog and waits for the answer. The default text is read for a prompt alone; an
  // alert returns undefined, a confirmation a boolean.
  Q_INVOKABLE QJSValue dialog(int kind, const QJSValue& args) {
    if (!dialogs_) return QJSValue();
    auto text = [&](int i) {
      QJSValue v = args.property(quint32(i));
      return v.isUndefined() ? std::string() : str(v.toString());
    };
    DialogRequest req{kind, text(0), kind == 2 ? text(1) : std::string()};
    // The handler may wait on a person for any length of time, so the clock stands still around
    // it.
    dog_.pause();
    DialogResponse resp = dialogs_(req);
    dog_.resume();
    if (kind == 1) return QJSValue(resp.ok);
    // A prompt without text gives null, as in a browser when it is cancelled, while a confirmed
    // empty entry stays an empty string.
    if (kind == 2) return resp.hasText ? QJSValue(qs(resp.text)) : QJSValue(QJSValue::NullValue);
    return QJSValue();
  }

 private:
  std::function<void(const std::string&)> log_;
  DialogHandler dialogs_;
  Watchdog& dog_;
};

namespace {

// Reads a file as UTF-8 text; false when it is missing, unreadable or not UTF-8.
bool read_utf8(const std::string& path, QString& out) {
  QFile f(qs(path));
  if (!f.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = f.readAll();
  // With Stateless, a multi-byte sequence cut off at the end of the file counts as an error
  // instead of being kept for a next chunk.
  auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Decoding happens on this assignment, not in the call itself, so hasError() tells nothing
  // before it.
  out = decode(bytes);
  return !decode.hasError();
}

// Gives the message, then " | " and the stack where there is one. A thrown plain value, such as a
// string, has no stack and yields its text alone.
std::string exception_text(const QJSValue& e) {
  std::string t = str(e.toString());
  if (e.isObject()) {
    QJSValue stack = e.property("stack");
    if (!stack.isUndefined()) t += " | " + str(stack.toString());
  }
  return t;
}

// %g drops trailing zeros: 30 gives "30" and 2.5 gives "2.5", as used in the timeout message.
std::string seconds_text(double s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", s);
  return buf;
}

}  // namespace

// run_jsx refuses to start while either value is empty. The folder is joined to file names by
// plain concatenation, so its final slash matters.
void set_asset_root(std::string illustrator_folder, std::string shim_path) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().folder = std::move(illustrator_folder);
  state().shim = std::move(shim_path);
}

void set_dialog_handler(DialogHandler handler) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().dialogs = std::move(handler);
}

// The refusals come before the transaction opens, so an early return leaves the scene untouched.
// The engine and its watchdog live in an inner block that ends before the commit or rollback.
JsxResult run_jsx(std::string_view source, Scene& scene, std::function<void(const std::string&)> log,
                  std::vector<uint64_t> selection, std::string_view current_layer, const JsxLimits& limits,
                  const JsxDocument& document) {
  JsxResult result;
  std::string folder, shim;
  DialogHandler dialogs;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    folder = state().folder;
    shim = state().shim;
    dialogs = state().dialogs;
  }
  if (folder.empty() || shim.empty()) {
    result.error = "scripting asset root not set";
    return result;
  }
  if (scene.in_transaction()) {
    result.error = std::string(kJsxAlreadyRunning);
    return result;
  }

  RunCtx ctx(scene, std::move(selection), current_layer);
  ctx.log = log;
  Transaction tx = scene.begin("Run script");
  ctx.tx = &tx;
  Watchdog::Reason stopped = Watchdog::None;
  {
    // Destruction runs in reverse order of declaration: the two native objects first, then the
    // watchdog, which joins its thread, and the engine last. Declaring the watchdog before the
    // engine would leave its thread with a dead reference.
    QJSEngine engine;
    // The clock starts here, so loading the runner scripts counts against the limits too.
    Watchdog dog(engine, limits);
    JsxSceneObject sceneObj(engine, ctx);
    JsxHostObject hostObj(log, dialogs, dog);
    std::string exception;  // the first uncaught exception's text
    auto eval = [&](const QString& program, const QString& file) {
      QStringList trace;
      // A thrown value that is not an Error, such as a string, fails isError() but does leave a
      // stack trace, so both are tested. Later exceptions do not replace the first one.
      QJSValue v = engine.evaluate(program, file, 1, &trace);
      if ((!trace.isEmpty() || v.isError()) && exception.empty()) exception = exception_text(v);
      return v;
    };
    // Both names then refer to the global object, for the scripts evaluated afterwards.
    eval(QStringLiteral("var self=this; var window=this;"), QStringLiteral("prologue"));
    // The native objects are reached only through these closures.
    QString names;
    // Builds `'getElementById','create',` and so on; the last comma adds no element to a JS array
    // literal.
    for (const char* n : kMemberNames) names += QStringLiteral("'%1',").arg(QLatin1String(n));
    // Evaluates to a function that is called once below. Its forEach closures send a name's index
    // as the member number; `bbox` and `matrix` are then replaced by closures that create the
    // answer's array on the script side. %1 takes the names, %2 kMake (33) and %3 kMatrix (24).
    // Without a dialog handler `__VXM_host` is never defined here.
    QJSValue make = engine.evaluate(QStringLiteral(
        "(function(n, h, withHost){"
        // The native method is looked up once: each lookup on the object makes a new method object.
        " var s = {}; var names = [%1]; var call = n.call;"
        " names.forEach(function(name, i){ s[name] = function(a, b, c){ return call(i, a, b, c); }; });"
        " var box = n.box;"
        " s.bbox = function(a){ return box(a, [0, 0, 0, 0]); };"
        " s.matrix = function(a){ return call(%3, a, [1, 0, 0, 1, 0, 0], undefined); };"
        " __scene = s;"
        " __VXM_make = function(t, p, a){ return call(%2, t, p, a); };"
        " ace_wk_logger = { log: function(){ return h.log(arguments); } };"
        " if (withHost) __VXM_host = {"
        "  alert: function(){ h.dialog(0, arguments); },"
        "  confirm: function(){ return h.dialog(1, arguments); },"
        "  prompt: function(){ return h.dialog(2, arguments); } };"
        "})").arg(names).arg(int(kMake)).arg(int(kMatrix)));
    // These objects live on the stack: the engine must never delete them.
    QJSEngine::setObjectOwnership(&sceneObj, QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(&hostObj, QJSEngine::CppOwnership);
    // Ownership must be settled before newQObject, as an object without a parent otherwise passes
    // to the engine.
    make.call({engine.newQObject(&sceneObj), engine.newQObject(&hostObj), QJSValue(bool(dialogs))});
    engine.globalObject().setProperty("__VXM_document_name", qs(document.name));
    // Both globals are set together or not at all: with three open names and a self of 3, the
    // index is out of range and neither is defined.
    if (!document.open.empty() && document.self < document.open.size()) {
      QJSValue open = engine.newArray(uint(document.open.size()));
      for (size_t i = 0; i < document.open.size(); ++i) open.setProperty(uint(i), qs(document.open[i]));
      engine.globalObject().setProperty("__VXM_open_documents", open);
      engine.globalObject().setProperty("__VXM_document_index", uint(document.self));
    }

    std::string load_error;
    bool all_read = true;
    // The files are evaluated in this order, and the first one that cannot be read or throws ends
    // the loading.
    for (const std::string& path : {shim, folder + "ai-dom.js", folder + "ai-runner.js"}) {
      QString code;
      if (!read_utf8(path, code)) {
        if (load_error.empty()) load_error = "cannot read " + path;
        all_read = false;
        break;
      }
      eval(code, qs(path));
      if (!exception.empty()) break;
    }
    if (all_read && exception.empty()) {
      QString hooks;
      // The hooks file is optional: when it cannot be read, the run goes on without it.
      if (read_utf8(folder + "test-hooks.js", hooks)) eval(hooks, qs(folder + "test-hooks.js"));
      // An exception thrown by the hooks must not fail the run, and because eval keeps the first
      // exception, leaving it would also hide one from the script itself.
      exception.clear();
      // The source is handed over as a string value and not pasted into a program, so it needs no
      // escaping.
      engine.globalObject().setProperty("__VXM_src_in", qs(source));
      QJSValue r = eval(QStringLiteral("AI_runJsx(__VXM_src_in)"), QStringLiteral("run"));
      if (exception.empty() && !r.isUndefined() && !r.isNull()) {
        result.ok = r.property("ok").toBool();
        auto field = [&](const char* k, std::string& out) {
          QJSValue v = r.property(k);
          // Undefined and null leave the result's string empty, instead of storing those words.
          if (!v.isUndefined() && !v.isNull()) out = str(v.toString());
        };
        field("output", result.output);
        field("value", result.value);
        field("error", result.error);
      }
      // Error text reported by the runner takes precedence over the exception.
      if (!exception.empty() && result.error.empty()) result.error = exception;
    } else {
      if (exception.empty()) exception = load_error;
      result.error = exception.empty() ? "load failed" : exception;
    }
    // Copied out here because the watchdog dies with this block while the outcome is decided after
    // it.
    stopped = dog.reason();
    engine.setInterrupted(false);
    engine.collectGarbage();
  }

  // Counted before the transaction is closed.
  result.changes = int32_t(tx.changes().size());
  if (stopped != Watchdog::None) {
    // A stop overrides whatever the script reported, success included; output and value are kept.
    result.ok = false;
    result.error = stopped == Watchdog::Timeout ? "script timed out after " + seconds_text(limits.seconds) + "s."
                                                : std::string(kJsxMemoryStop);
    scene.rollback(tx);
    result.changes = 0;
  } else if (result.changes > 0) {
    // The number of changes decides, not result.ok: a script that fails partway without being
    // stopped still has its earlier changes committed.
    scene.commit(tx);
    result.committed = true;
  } else {
    // With no changes the transaction is closed by a rollback, and committed stays false.
    scene.rollback(tx);
  }
  ctx.tx = nullptr;
  return result;
}

}  // namespace svgscene

#include "jsx_runner.moc"
