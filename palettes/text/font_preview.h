// VXMFontPreview: a font family shown live on the selected text while the
// pointer (or the arrow keys) moves over font menu items and family list
// rows, ended either by keeping the family the user chose or by restoring
// the text. One object for the application (shared()); the font menus follow
// it through font_preview_menus.h, the family list calls arm, hover, commit
// and cancel. It talks to the document's engine through its three font
// preview calls and sends at most one preview change per 60 ms: a hover
// within 60 ms of the last call waits on a one-shot timer, which a later
// hover replaces. While a font menu is open the highlighted item is sampled
// every 30 ms. Both timers are delayed posts of the main queue (a QTimer in
// the application, so they fire while a menu runs its own loop; the test
// clock in tests). A preview never makes an undo step. Plain C++, main
// thread.
//
// Sessions: idle → armed (arm succeeds: the engine's preview begins) →
// showing a family (a hover flushed) → idle again by commit (the engine
// keeps the chosen family as one ordinary edit) or by cancel (the engine
// restores the text). The last open font menu closing cancels on the next
// main-queue turn, unless a commit, a cancel or a new session came first.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

class VXMEditorEngine;

namespace platform {
class DelayedPost;
}

namespace vxm::palettes {

class VXMFontPreview {
 public:
  using Engine = std::shared_ptr<VXMEditorEngine>;
  // The family under the pointer in a tracked menu; none when the menu is gone.
  struct Sample {
    bool menuGone = false;
    std::optional<std::string> family;
  };
  using Sampler = std::function<Sample()>;
  struct Port {
    // The key document's engine (its PDF engine, else its drawing engine), or none.
    std::function<Engine()> resolveEngine;
    // A line of the application log under "FONTPREVIEW".
    std::function<void(const std::string& line)> log;
  };

  explicit VXMFontPreview(Port port);
  ~VXMFontPreview();
  VXMFontPreview(const VXMFontPreview&) = delete;
  VXMFontPreview& operator=(const VXMFontPreview&) = delete;

  // The application's: the key document found through the responder chain,
  // else the shared document controller's current document.
  static VXMFontPreview& shared();

  // The engine a caller was given; used when none can be found.
  std::weak_ptr<VXMEditorEngine> hinted;

  // Arms a session on the engine (a ready one: the drawing engine, never the
  // PDF engine). True when a session is armed afterwards. Each menu cycle
  // logs at most one failure.
  bool arm(const Engine& engine);
  // The family under the pointer, or none (restores the text while a family
  // is shown). The markers "— mixed —" and the recent header count as none.
  void hover(const std::optional<std::string>& family);
  // Ends a live session by keeping the family on the engine side: true then;
  // false (nothing sent) when no session is armed, the family is a marker or
  // the engine is gone, so the caller applies the family itself.
  bool commit(const std::string& family);
  // Ends any session and restores the text; stops the timers.
  void cancel();

  // A font menu opened (its identity and how to read its highlighted
  // family): arms against the engine found and samples it every 30 ms.
  void menuWillOpen(const void* menu, Sampler sampler);
  // A font menu closed; after the last one the session is cancelled on the
  // next main-queue turn unless something ended or renewed it first.
  void menuDidClose(const void* menu);

  bool session() const { return session_; }
  const std::optional<std::string>& previewing() const { return previewing_; }
  const std::optional<std::string>& pending() const { return pending_; }
  bool sampling() const { return sampler_task_ != nullptr; }
  size_t openMenus() const { return open_menus_.size(); }

 private:
  Engine findEngine() const;
  void flush();
  void startSampler(Sampler sampler);
  void stopSampler();
  void scheduleSample();
  void logOnce(const std::string& line);

  Port port_;
  std::weak_ptr<VXMEditorEngine> js_;
  std::set<const void*> open_menus_;
  bool session_ = false;
  std::optional<std::string> previewing_;
  std::optional<std::string> pending_;
  std::shared_ptr<platform::DelayedPost> debounce_;
  int64_t finalize_token_ = 0;
  Sampler sampler_;
  std::shared_ptr<platform::DelayedPost> sampler_task_;
  double last_flush_;
  bool arm_failure_logged_ = false;
  // Held weakly by the timers and the deferred clean-up.
  std::shared_ptr<VXMFontPreview*> self_;
};

}  // namespace vxm::palettes
