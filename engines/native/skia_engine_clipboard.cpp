// Copy, cut and paste of drawing elements through the element pasteboard
// (engines/core/pasteboard.h). Copy and cut leave the pasteboard alone when
// the model gives no text; only cut changes the drawing.
#include <cstdio>

#include "engines/native/finite_values.h"
#include "engines/native/skia_engine_road.h"
#include "platform/tolvendi/code_point.h"
#include "platform/tolvendi/logger.h"

namespace {

// The first `limit` characters of the text for one log line: never cut inside
// a character, control characters (C0, DEL, C1) escaped, a byte that starts no
// character written as \xHH.
std::string log_head(std::string_view text, size_t limit) {
  std::string out;
  size_t i = 0;
  // The limit counts characters read, not bytes written: an escaped character counts once, so the
  // result can be longer than `limit`.
  for (size_t chars = 0; i < text.size() && chars < limit; ++chars) {
    const tolvendi::Utf8Step step = tolvendi::next_utf8(text.substr(i));
    const long cp = long(step.code_point);
    const size_t len = step.length;
    char buf[16];
    if (!step.valid) {
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(text[i]));
      out += buf;
      // Only one byte is skipped, so decoding resumes at the very next one: the bytes FF 41 give
      // \xFF and then A. This branch advances `i` itself and must not reach the step at the end of
      // the loop.
      ++i;
      continue;
    }
    if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) {
      std::snprintf(buf, sizeof buf, "\\u{%lX}", cp);
      out += buf;
    } else if (cp == '\\') {
      // Doubling the backslash keeps a literal \n in the text distinct from an escaped line feed.
      out += "\\\\";
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace

std::string VXMSkiaEngine::pasteInsertedNothingLine(std::string_view text) {
  // `len` covers the whole text while `head` shows at most its first 80 characters, so a long
  // clipboard is still recognisable as cut short.
  return "gpuPaste: clipboard SVG inserted no nodes (len=" + std::to_string(vxm_character_count(text)) +
         ", head=" + log_head(text, 80) + ")";
}

void VXMSkiaEngine::copySelection(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    if (!ensureMaster()) return vxm_complete(done);
    const VXMStrings selection = selectionNids();
    if (selection.empty()) return vxm_complete(done);
    const VXMOptString svg = model().masterCopySelectionSVG(selection);
    if (!svg || svg->empty()) return vxm_complete(done);
    const std::optional<std::string> plain = pdfPlainTextForNids ? pdfPlainTextForNids(selection) : std::nullopt;
    // Both hooks are optional: without pdfPlainTextForNids the SVG goes out with no plain text,
    // and without a pasteboard nothing is written. No sync step follows, since copying leaves the
    // drawing as it was.
    if (pasteboard) writeSVGToPasteboard(*pasteboard, *svg, plain);
    vxm_complete(done);
  });
}

void VXMSkiaEngine::cutSelection(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    if (!ensureMaster()) return vxm_complete(done);
    const VXMStrings selection = selectionNids();
    if (selection.empty()) return vxm_complete(done);
    // One model call both removes the elements and returns their SVG, so the text is also the sign
    // that something changed.
    const VXMOptString svg = model().masterCutSelectionSVG(selection);
    if (!svg || svg->empty()) return vxm_complete(done);
    const std::optional<std::string> plain = pdfPlainTextForNids ? pdfPlainTextForNids(selection) : std::nullopt;
    if (pasteboard) writeSVGToPasteboard(*pasteboard, *svg, plain);
    // This runs even without a pasteboard, because the drawing has already changed by now and the
    // views must follow.
    resyncFromMaster("commit", std::move(done));
  });
}

void VXMSkiaEngine::pasteSVG(const std::optional<VXMPoint>& centre, VXMDone done) {
  road(std::move(done), [this, centre](VXMDone done) {
    // A missing centre is allowed and passed on as such; one with a NaN or infinite coordinate
    // stops the paste before the model is prepared.
    if ((centre && !vxm_all_finite(centre->x, centre->y)) || !ensureMaster() || !pasteboard)
      return vxm_complete(done);
    const std::optional<std::string> svg = pasteboardSVGText(*pasteboard);
    if (!svg) return vxm_complete(done);
    const VXMStrings pasted =
        model().masterPasteSVG(*svg, std::nullopt, std::string("top"), std::nullopt, centre, std::string("Paste elements"));
    // Text that yields no nids left nothing to sync, so it is logged and the command still
    // completes normally.
    if (pasted.empty()) {
      tolvendi::ALog.log_warn(pasteInsertedNothingLine(*svg));
      return vxm_complete(done);
    }
    resyncFromMaster("commit", std::move(done));
  });
}
