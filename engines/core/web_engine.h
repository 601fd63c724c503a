// VXMEditorJS: the optional web editor engine, an editor engine over a
// JavaScript drawing editor in a web view. No document road attaches one;
// the native engine keeps one only as a fallback, so every fallback call
// below is part of the native engine's contract. Its own answers of the
// interface's operations are its overrides of VXMEngineDefaults.
#pragma once

#include <memory>
#include <string>

#include "engines/core/doc_manager.h"
#include "engines/core/engine_defaults.h"

class VXMEditorJS : public VXMEngineDefaults {
 public:
  // Evaluates one JavaScript expression in the page once its bridge is ready;
  // completes with the value (a null value when there is none) or with the
  // evaluation's error.
  virtual void run_editor_jsx(const std::string& script, VXMCompletion<VXMJSON> done) = 0;
  // Replaces the web editor's document with the text.
  virtual void loadSVGQuietly(const std::string& svg, bool quiet, VXMDone done) = 0;
  // Selects these elements in the web editor.
  virtual void selectNids(const VXMStrings& nids, VXMDone done) = 0;
  // Whether the page's bridge reported ready.
  virtual bool bridge_ready() const = 0;

  // The web editor's own panel methods: each evaluates its page call.
  virtual void alignElement(const std::string& code, VXMDone done) = 0;
  virtual void distribute(const std::string& type, VXMDone done) = 0;
  virtual void changeAngle(int64_t angle, VXMDone done) = 0;
  virtual void changeBlur(double stdDeviation, VXMDone done) = 0;
  virtual void changeAttribute(const std::string& name, double value, bool apply, VXMDone done) = 0;

  // The web engine's own document controller, held weakly.
  std::weak_ptr<VXMDocManagerProtocol> gui_delegatex;
};
