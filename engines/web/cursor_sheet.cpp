// The cursor style sheet of the editor page: one rule per tool and modifier
// state of the page's work area, each an image under "images/ai-cursors/"
// with its hot spot and a fallback keyword.
#include "engines/web/cursor_sheet.h"

#include <array>

namespace {

// Turns a fixed table of cursor rules into one CSS text, and writes the script that puts such a
// text into the page. The two halves meet in the class names: selectors in the table test for
// vxm-shift, vxm-option, vxm-down and vxm-precise, and the script toggles those four on the work
// area. The caller builds the sheet first, codes it as base64 and passes that to the script
// builder. No state is kept on the C++ side; the modifier state lives in the page, inside the
// script's closure.
struct CursorSheetRule {
  // Pasted into the sheet verbatim, so it may be a comma list. A part ending in " *" also matches
  // the elements inside the work area. Without it they only inherit the cursor, and an inherited
  // value loses to any cursor declared on the element itself, even though the rule is !important.
  const char* sel;
  // The bare file name; styleSheet() adds the folder. It goes between double quotes unescaped, so
  // it must hold neither a double quote nor a backslash.
  const char* file;
  // Hot spot counted from the image's top left corner, x to the right and y down. It belongs to
  // the picture: when art with another tip position is put in, these two numbers have to move with
  // it, or clicks land beside the drawn tip.
  int hx, hy;
  // A CSS cursor keyword, used when the image can't be loaded. It may not be left out, because a
  // cursor value made of images alone is invalid and the browser would drop the whole declaration.
  const char* fb;
};

// Row order matters. All rules are !important, so the selector with more classes wins, and among
// equals the later row wins. With path, vxm-down and vxm-option set, two rows tie at two classes
// and the later vxm-option row shows; adding vxm-precise brings in the three-class row, which
// beats both. The array size must follow the number of rows: too many rows don't compile, while
// too few leave empty rows with null pointers that styleSheet() would append.
constexpr std::array<CursorSheetRule, 94> kCursorSheetRules = {{
    {"#workarea.select, #workarea.multiselect", "ai_cursor_select.png", 1, 1, "default"},
    {"#workarea.select.vxm-shift, #workarea.multiselect.vxm-shift", "ai_cursor_select_shift.png", 1, 1, "default"},
    {"#workarea.select.vxm-option, #workarea.multiselect.vxm-option", "ai_cursor_select_option.png", 1, 1, "default"},
    {"#workarea.select.direct, #workarea.multiselect.direct", "ai_cursor_direct_select.png", 1, 1, "default"},
    {"#workarea.select.direct.vxm-shift, #workarea.multiselect.direct.vxm-shift", "ai_cursor_direct_select_shift.png", 1, 1, "default"},
    {"#workarea.select.direct.vxm-option, #workarea.multiselect.direct.vxm-option", "ai_cursor_direct_select_option.png", 1, 1, "default"},
    {"#workarea.dup-drag, #workarea.select.dup-drag, #workarea.multiselect.dup-drag, #workarea.dup-drag *", "ai_cursor_arrow_copy.png", 1, 1, "copy"},
    {"#workarea.over-anchor, #workarea.over-anchor *", "ai_cursor_arrow_snap_alt.png", 1, 1, "cell"},
    {"#workarea.select.direct.over-anchor, #workarea.multiselect.direct.over-anchor, #workarea.select.direct.over-anchor *", "ai_cursor_arrow_snap_alt.png", 1, 1, "cell"},
    {"#workarea.convertanchor.over-anchor, #workarea.convertanchor.over-anchor *", "ai_cursor_edit_anchor.png", 1, 1, "cell"},
    {"#workarea.select.direct.vxm-option.over-anchor, #workarea.select.direct.vxm-option.over-anchor *", "ai_cursor_edit_anchor.png", 1, 1, "cell"},
    {"#workarea.addanchor.over-anchor, #workarea.addanchor.over-anchor *", "ai_cursor_pen_add.png", 7, 0, "crosshair"},
    {"#workarea.delanchor.over-anchor, #workarea.delanchor.over-anchor *", "ai_cursor_pen_delete.png", 7, 0, "crosshair"},
    {"#workarea.addanchor.vxm-option.over-anchor, #workarea.addanchor.vxm-option.over-anchor *", "ai_cursor_pen_delete.png", 7, 0, "crosshair"},
    {"#workarea.delanchor.vxm-option.over-anchor, #workarea.delanchor.vxm-option.over-anchor *", "ai_cursor_pen_add.png", 7, 0, "crosshair"},
    {"#workarea.scissor.over-anchor, #workarea.scissor.over-anchor *", "ai_cursor_scissors.png", 6, 7, "crosshair"},
    {"#workarea.scissor.vxm-option.over-anchor, #workarea.scissor.vxm-option.over-anchor *", "ai_cursor_pen_add.png", 7, 0, "crosshair"},
    {"#workarea.path", "ai_cursor_path.png", 7, 0, "crosshair"},
    {"#workarea.path.vxm-down", "ai_cursor_path_active.png", 7, 0, "crosshair"},
    {"#workarea.path.vxm-option", "ai_cursor_edit_anchor.png", 1, 1, "crosshair"},
    {"#workarea.path.vxm-precise", "ai_cursor_precise_path.png", 6, 6, "crosshair"},
    {"#workarea.path.vxm-option.vxm-precise", "ai_cursor_precise_edit_anchor.png", 6, 6, "crosshair"},
    {"#workarea.addanchor", "ai_cursor_pen_add.png", 7, 0, "crosshair"},
    {"#workarea.addanchor.vxm-option", "ai_cursor_pen_delete.png", 7, 0, "crosshair"},
    {"#workarea.addanchor.vxm-precise", "ai_cursor_precise_pen_add.png", 6, 6, "crosshair"},
    {"#workarea.addanchor.vxm-option.vxm-precise", "ai_cursor_precise_pen_delete.png", 6, 6, "crosshair"},
    {"#workarea.delanchor", "ai_cursor_pen_delete.png", 7, 0, "crosshair"},
    {"#workarea.delanchor.vxm-option", "ai_cursor_pen_add.png", 7, 0, "crosshair"},
    {"#workarea.delanchor.vxm-precise", "ai_cursor_precise_pen_delete.png", 6, 6, "crosshair"},
    {"#workarea.delanchor.vxm-option.vxm-precise", "ai_cursor_precise_pen_add.png", 6, 6, "crosshair"},
    {"#workarea.convertanchor", "ai_cursor_edit_anchor.png", 1, 1, "crosshair"},
    {"#workarea.convertanchor.vxm-precise", "ai_cursor_precise_edit_anchor.png", 6, 6, "crosshair"},
    {"#workarea.pen-alt, #workarea.pen-alt *", "ai_cursor_edit_anchor.png", 1, 1, "crosshair"},
    {"#workarea.pen-convert, #workarea.pen-convert *", "ai_cursor_edit_anchor.png", 1, 1, "crosshair"},
    {"#workarea.pen-add, #workarea.pen-add *", "ai_cursor_pen_add.png", 7, 0, "crosshair"},
    {"#workarea.pen-del, #workarea.pen-del *", "ai_cursor_pen_delete.png", 7, 0, "crosshair"},
    {"#workarea.pen-connect, #workarea.pen-connect *", "ai_cursor_pen_continue.png", 7, 0, "crosshair"},
    {"#workarea.pen-rework, #workarea.pen-rework *", "ai_cursor_pen_rework.png", 7, 0, "crosshair"},
    {"#workarea.pen-close, #workarea.pen-close *", "ai_cursor_pen_close.png", 7, 0, "crosshair"},
    {"#workarea.pen-merge, #workarea.pen-merge *", "ai_cursor_pen_merge.png", 4, 0, "crosshair"},
    {"#workarea.pen-convert.vxm-precise, #workarea.pen-convert.vxm-precise *", "ai_cursor_precise_edit_anchor.png", 6, 6, "crosshair"},
    {"#workarea.pen-add.vxm-precise, #workarea.pen-add.vxm-precise *", "ai_cursor_precise_pen_add.png", 6, 6, "crosshair"},
    {"#workarea.pen-del.vxm-precise, #workarea.pen-del.vxm-precise *", "ai_cursor_precise_pen_delete.png", 6, 6, "crosshair"},
    {"#workarea.pen-connect.vxm-precise, #workarea.pen-connect.vxm-precise *", "ai_cursor_precise_pen_continue.png", 6, 6, "crosshair"},
    {"#workarea.pen-rework.vxm-precise, #workarea.pen-rework.vxm-precise *", "ai_cursor_precise_pen_rework.png", 6, 6, "crosshair"},
    {"#workarea.pen-close.vxm-precise, #workarea.pen-close.vxm-precise *", "ai_cursor_precise_pen_close.png", 6, 6, "crosshair"},
    {"#workarea.pen-merge.vxm-precise, #workarea.pen-merge.vxm-precise *", "ai_cursor_precise_pen_merge.png", 6, 6, "crosshair"},
    {"#workarea.fhpath", "ai_cursor_pencil.png", 0, 14, "crosshair"},
    {"#workarea.fhpath.vxm-down", "ai_cursor_pencil_active.png", 0, 14, "crosshair"},
    {"#workarea.fhpath.vxm-option", "ai_cursor_pencil_erase.png", 0, 13, "crosshair"},
    {"#workarea.fhpath.vxm-option.vxm-down", "ai_cursor_pencil_active_erase.png", 0, 13, "crosshair"},
    {"#workarea.fhpath.vxm-precise", "ai_cursor_precise_pencil.png", 6, 6, "crosshair"},
    {"#workarea.line", "ai_cursor_line.png", 6, 6, "crosshair"},
    {"#workarea.rect", "ai_cursor_rect.png", 6, 6, "crosshair"},
    {"#workarea.rect.vxm-down", "ai_cursor_rect_active.png", 6, 6, "crosshair"},
    {"#workarea.rect.vxm-option", "ai_cursor_rect_option.png", 6, 6, "crosshair"},
    {"#workarea.roundedrect", "ai_cursor_rounded_rect.png", 6, 6, "crosshair"},
    {"#workarea.ellipse", "ai_cursor_ellipse.png", 6, 6, "crosshair"},
    {"#workarea.ellipse.vxm-down", "ai_cursor_ellipse_active.png", 6, 6, "crosshair"},
    {"#workarea.ellipse.vxm-option", "ai_cursor_ellipse_option.png", 6, 6, "crosshair"},
    {"#workarea.polygon", "ai_cursor_polygon.png", 6, 6, "crosshair"},
    {"#workarea.star", "ai_cursor_star.png", 6, 6, "crosshair"},
    {"#workarea.text", "ai_cursor_text.png", 7, 11, "text"},
    {"#workarea.text.vxm-down", "ai_cursor_text_active.png", 1, 1, "text"},
    {"#workarea.text.vxm-option", "ai_cursor_text_option.png", 7, 11, "text"},
    {"#workarea.text.vxm-shift", "ai_cursor_text_shift_in_path.png", 7, 11, "text"},
    {"#workarea.textedit, #workarea.text-edit, #workarea.text-edit *", "ai_cursor_text_edit.png", 7, 11, "text"},
    {"#workarea.vertical-text", "ai_cursor_text_vertical.png", 7, 7, "text"},
    {"#workarea.text-on-path", "ai_cursor_text_horizontal_on_path.png", 7, 11, "text"},
    {"#workarea.textpath", "ai_cursor_text_horizontal_on_path.png", 7, 11, "text"},
    {"#workarea.text-in-path", "ai_cursor_text_horizontal_in_path.png", 7, 11, "text"},
    {"#workarea.text-in-rect", "ai_cursor_text_horizontal_in_rect.png", 7, 11, "text"},
    {"#workarea.eyedropper", "ai_cursor_eyedropper.png", 0, 15, "crosshair"},
    {"#workarea.eyedropper.vxm-option", "ai_cursor_eyedropper_full.png", 0, 15, "crosshair"},
    {"#workarea.eyedropper.vxm-precise", "ai_cursor_precise_eyedropper.png", 7, 7, "crosshair"},
    {"#workarea.scissor", "ai_cursor_scissors.png", 6, 7, "crosshair"},
    {"#workarea.scissor.vxm-option", "ai_cursor_pen_add.png", 7, 0, "crosshair"},
    {"#workarea.scissor.vxm-precise", "ai_cursor_precise_scissors.png", 6, 6, "crosshair"},
    {"#workarea.scissor.vxm-option.vxm-precise", "ai_cursor_precise_pen_add.png", 6, 6, "crosshair"},
    {"#workarea.measure", "ai_cursor_measure.png", 6, 6, "crosshair"},
    {"#workarea.measure.vxm-down", "ai_cursor_measure_active.png", 6, 6, "crosshair"},
    {"#workarea.zoom", "ai_cursor_zoom_in.png", 6, 6, "zoom-in"},
    {"#workarea.zoom.out", "ai_cursor_zoom_out.png", 6, 6, "zoom-out"},
    {"#workarea.zoom.no-zoom, #workarea.zoom.vxm-no-zoom", "ai_cursor_zoom_no.png", 6, 6, "not-allowed"},
    {"#workarea.xscale", "ai_cursor_scale.png", 6, 6, "crosshair"},
    {"#workarea.xscale.vxm-down", "ai_cursor_scale_active.png", 1, 1, "crosshair"},
    {"#workarea.xrotate", "ai_cursor_rotate.png", 6, 6, "crosshair"},
    {"#workarea.xrotate.vxm-down", "ai_cursor_rotate_active.png", 1, 1, "crosshair"},
    {"#workarea.xreflect", "ai_cursor_reflect.png", 6, 6, "crosshair"},
    {"#workarea.xreflect.vxm-down", "ai_cursor_reflect_active.png", 1, 1, "crosshair"},
    {"#workarea.xshear", "ai_cursor_shear.png", 6, 6, "crosshair"},
    {"#workarea.xshear.vxm-down", "ai_cursor_shear_active.png", 1, 1, "crosshair"},
    {"body.panning, body.panning *, #workarea.panning, #workarea.panning *", "ai_cursor_hand.png", 8, 9, "grab"},
    {"body.pan-dragging, body.pan-dragging *, #workarea.pan-dragging, #workarea.pan-dragging *", "ai_cursor_fist.png", 8, 9, "grabbing"},
}};

}  // namespace

// Walks the table once and appends one line per row, with no sorting, merging or checking, so the
// cascade in the page is exactly the table's order. The text is built anew at each call.
std::string VXMCursorFactory::styleSheet() {
  // A CSS comment as the first line, so the sheet has one line more than the table has rows.
  std::string sheet =
      "/* Vuvedida Zadazirovav cursor slots. Replace ai_cursor_*.png art without changing selectors. */\n";
  // By reference, since the rows are constants that outlive the loop; nothing in a row is changed.
  for (const CursorSheetRule& r : kCursorSheetRules) {
    sheet += r.sel;
    // A relative address. The script installs the sheet as the text of a style element, so the
    // browser resolves it against the page's base address and the images folder has to sit beside
    // the page.
    sheet += "{cursor:url(\"images/ai-cursors/";
    sheet += r.file;
    // The hot spot follows the image without a comma, and the comma then starts the fallback. The
    // path row gives: #workarea.path{cursor:url("images/ai-cursors/ai_cursor_path.png") 7 0,
    // crosshair !important;}. The !important lets the rule win over inline cursor styles that are
    // not important themselves.
    sheet += "\") " + std::to_string(r.hx) + " " + std::to_string(r.hy) + ", " + r.fb + " !important;}\n";
  }
  return sheet;
}

std::string toolCursorStylesheet() { return VXMCursorFactory::styleSheet(); }

// The argument must already be base64: it is pasted between single quotes without escaping, which
// works because that alphabet has no quote, backslash or line break. The page decodes it with
// atob, which yields one character per byte, so the sheet has to stay ASCII. If the text can't be
// decoded, atob throws before anything else has run, and neither the style element nor the
// listeners are installed.
std::string vxmCursorStateScript(const std::string& stylesheetBase64) {
  // The work area should exist at the first run, since the class observer is attached only then;
  // the listeners look it up at each event. They run in the capture phase, ahead of handlers
  // deeper in the page. The zero timeout applies the classes again after the page's own handlers,
  // and the observer does so when the page rewrites the class attribute. That does not loop,
  // because toggling a class to the state it already has writes nothing. Blur clears the state, as
  // a key released in another window is never reported here.
  return "(function(){try{\n"
         "  var css=atob('" + stylesheetBase64 + "');\n"
         "  var el=document.getElementById('vxm-tool-cursors');\n"
         "  if(!el){el=document.createElement('style');el.id='vxm-tool-cursors';document.head.appendChild(el);}\n"
         "  el.textContent=css;\n"
         "  if(window.__vxm_cursor_state_installed)return;\n"
         "  window.__vxm_cursor_state_installed=1;\n"
         "  var st={shift:false,option:false,down:false,precise:false};\n"
         "  function apply(){var wa=document.getElementById('workarea');if(!wa)return;\n"
         "    wa.classList.toggle('vxm-shift',st.shift);wa.classList.toggle('vxm-option',st.option);\n"
         "    wa.classList.toggle('vxm-down',st.down);wa.classList.toggle('vxm-precise',st.precise);}\n"
         "  function sync(e){var was=st.precise;\n"
         "    if(e){st.shift=!!e.shiftKey;st.option=!!e.altKey;\n"
         "      if(e.type==='keydown'&&e.key==='CapsLock'&&!e.repeat){st.precise=!st.precise;}\n"
         "      else if(e.getModifierState&&e.getModifierState('CapsLock')){st.precise=true;}}\n"
         "    apply();\n"
         "    if(was!==st.precise&&typeof window.vxm_debug==='function')window.vxm_debug('cursor-precise '+(st.precise?'on':'off'));\n"
         "    setTimeout(apply,0);}\n"
         "  ['keydown','keyup','mousemove','mouseover'].forEach(function(t){document.addEventListener(t,sync,true);});\n"
         "  document.addEventListener('mousedown',function(e){st.down=(e.button===0);sync(e);},true);\n"
         "  document.addEventListener('mouseup',function(e){st.down=false;sync(e);},true);\n"
         "  window.addEventListener('blur',function(){st.shift=st.option=st.down=st.precise=false;apply();});\n"
         "  var wa=document.getElementById('workarea');\n"
         "  if(wa&&window.MutationObserver){new MutationObserver(function(){\n"
         "    apply();}).observe(wa,{attributes:true,attributeFilter:['class']});}\n"
         "  apply();\n"
         "}catch(_){}})()";
}
