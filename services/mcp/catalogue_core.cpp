// The core tools: open, read, edit, annotate, save, render and undo on the
// server's one document (34 entries).
// Descriptions are part of the contract with the AI model: the handlers do
// what they say.
#include "services/mcp/catalogue.h"

namespace mcp {

// Page numbering differs between these tools, so check each description before reusing a property.
// Most take 0-based indexes, but apply_watermark and remove_watermarks take a 1-based inclusive
// range: "from" 1 and "to" 3 mean the pages that page_text calls 0, 1 and 2. Defaults are stated
// in the description text, not under a "default" key, so a change to a handler's default needs the
// same change here. Colour arrays set "minItems" 3 and no upper bound, so the schema alone accepts
// a fourth number.
const nlohmann::json& coreToolEntries() {
  // The text is parsed at run time, so a stray comma or a comment in it still compiles and then
  // makes parse throw on first use. The static stays unset in that case, so each later call, and
  // allToolEntries with it, fails the same way. In the raw string, backslashes reach the JSON
  // parser untouched: \" is a JSON escape and becomes a plain quote in the description. Only the
  // sequence )vxm" ends the literal. Characters such as ± and ≥ need the source to be kept as
  // UTF-8, which the parser requires.
  static const nlohmann::json entries = nlohmann::json::parse(R"vxm([
 {
  "name": "open_pdf",
  "description": "Open a PDF file from an absolute path. The server works on one document at a time; opening a new file replaces the current one.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "path": {
     "type": "string",
     "description": "Absolute path to a .pdf file."
    }
   },
   "required": [
    "path"
   ]
  }
 },
 {
  "name": "doc_info",
  "description": "Return the open document's property sheet as JSON (version, page count, page sizes, fonts, colour spaces, images, notes …).",
  "inputSchema": {
   "type": "object",
   "properties": {}
  }
 },
 {
  "name": "page_text",
  "description": "Extract the real Unicode text of one page, in reading order. Glyphs the file gives no meaning to are left out.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    }
   },
   "required": [
    "page"
   ]
  }
 },
 {
  "name": "list_notes",
  "description": "List the sticky-note (Text) annotations on one page as JSON (author, contents, date, rect).",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    }
   },
   "required": [
    "page"
   ]
  }
 },
 {
  "name": "add_note",
  "description": "Add a sticky-note annotation to a page (one undoable step). Call save to persist it.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    },
    "text": {
     "type": "string",
     "description": "The note body."
    },
    "x": {
     "type": "number",
     "description": "Page-local X in points (top-left origin, y down). Default 36."
    },
    "y": {
     "type": "number",
     "description": "Page-local Y in points. Default 36."
    }
   },
   "required": [
    "page",
    "text"
   ]
  }
 },
 {
  "name": "save",
  "description": "Save the open document to disk. Where the file allows, the edits are appended as a new revision and the original bytes stay as a prefix; otherwise (after a redaction or a security change, or a file that cannot take an appended revision) the whole file is rewritten, and the reply names any earlier signature the rewrite breaks. Defaults to the path it was opened from.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "path": {
     "type": "string",
     "description": "Optional output path. Defaults to the opened file."
    }
   }
  }
 },
 {
  "name": "page_add",
  "description": "Insert one blank page after a 0-based index (one undoable step). A non-positive size inherits the neighbouring page's size.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "after": {
     "type": "integer",
     "description": "0-based index to insert after; -1 = before page 1. Default: end of document."
    },
    "width": {
     "type": "number",
     "description": "Page width in points (0 = inherit)."
    },
    "height": {
     "type": "number",
     "description": "Page height in points (0 = inherit)."
    }
   }
  }
 },
 {
  "name": "page_delete",
  "description": "Delete a set of pages as one step. Deleting every page is refused (a document keeps at least one).",
  "inputSchema": {
   "type": "object",
   "properties": {
    "pages": {
     "type": "array",
     "description": "0-based page indexes.",
     "items": {
      "type": "integer"
     }
    }
   },
   "required": [
    "pages"
   ]
  }
 },
 {
  "name": "page_duplicate",
  "description": "Duplicate a page directly after itself (one step).",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    }
   },
   "required": [
    "page"
   ]
  }
 },
 {
  "name": "page_move",
  "description": "Move a page to a new position (both indexes in the pre-move order), one step.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "from": {
     "type": "integer",
     "description": "0-based source index."
    },
    "to": {
     "type": "integer",
     "description": "0-based destination index."
    }
   },
   "required": [
    "from",
    "to"
   ]
  }
 },
 {
  "name": "page_rotate",
  "description": "Rotate a set of pages by a delta in multiples of 90 degrees (+90 = a quarter turn clockwise on top of each page's current /Rotate). One undoable step; a delta that changes nothing is refused.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "pages": {
     "type": "array",
     "description": "0-based page indexes.",
     "items": {
      "type": "integer"
     }
    },
    "degrees": {
     "type": "integer",
     "description": "±90, 180, 270 … (multiple of 90, non-zero)."
    }
   },
   "required": [
    "pages",
    "degrees"
   ]
  }
 },
 {
  "name": "extract_pages",
  "description": "Write the pages at the given 0-based indexes (in the order given, unsaved edits included) as a NEW PDF file. The open document is not touched — no undo step, no dirty flag.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "pages": {
     "type": "array",
     "description": "0-based page indexes, in the output order.",
     "items": {
      "type": "integer"
     }
    },
    "path": {
     "type": "string",
     "description": "Output .pdf path."
    }
   },
   "required": [
    "pages",
    "path"
   ]
  }
 },
 {
  "name": "find_text",
  "description": "Find every occurrence of a query string in the document's real text, in reading order. Returns matches as {page, location, length (glyph indexes), text} — the glyph range other tools (annotate_words, markup_text, edit_text) take.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "query": {
     "type": "string",
     "description": "The text to find (case-insensitive)."
    },
    "page": {
     "type": "integer",
     "description": "Optional 0-based page to restrict the search to."
    }
   },
   "required": [
    "query"
   ]
  }
 },
 {
  "name": "annotate_words",
  "description": "Find a word/phrase and annotate EVERY occurrence: highlighter, underline, strike-out, or draw a circle/box around it. One step per occurrence, persisted to /Annots.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "query": {
     "type": "string",
     "description": "The text to annotate."
    },
    "kind": {
     "type": "string",
     "description": "How to mark it (default highlight).",
     "enum": [
      "highlight",
      "underline",
      "strikeout",
      "circle",
      "box"
     ]
    },
    "page": {
     "type": "integer",
     "description": "Optional 0-based page to restrict to."
    },
    "color": {
     "type": "array",
     "description": "Optional [r,g,b] 0..1.",
     "items": {
      "type": "number"
     },
     "minItems": 3
    },
    "width": {
     "type": "number",
     "description": "Stroke width in points for circle/box (default 1.5)."
    }
   },
   "required": [
    "query"
   ]
  }
 },
 {
  "name": "markup_text",
  "description": "Add a text-markup annotation (highlight/underline/strikeout) over an explicit glyph range on a page (see find_text). One step.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    },
    "location": {
     "type": "integer",
     "description": "First glyph index."
    },
    "length": {
     "type": "integer",
     "description": "Glyph count (> 0)."
    },
    "kind": {
     "type": "string",
     "description": "Default highlight.",
     "enum": [
      "highlight",
      "underline",
      "strikeout"
     ]
    },
    "color": {
     "type": "array",
     "description": "Optional [r,g,b] 0..1.",
     "items": {
      "type": "number"
     },
     "minItems": 3
    }
   },
   "required": [
    "page",
    "location",
    "length"
   ]
  }
 },
 {
  "name": "edit_text",
  "description": "Replace a glyph range on a page with new text (one labelled step, committed to the document). length 0 inserts at the caret glyph; empty text deletes. Refuses gracefully if out of the editor's replace-text scope.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    },
    "location": {
     "type": "integer",
     "description": "First glyph index (see find_text)."
    },
    "length": {
     "type": "integer",
     "description": "Glyphs to replace (0 = insert). Default 0."
    },
    "text": {
     "type": "string",
     "description": "The replacement text."
    }
   },
   "required": [
    "page",
    "location",
    "text"
   ]
  }
 },
 {
  "name": "add_text",
  "description": "Author ONE NEW text object at a point of a page (the other half of edit_text, which only rewrites glyphs that already exist — use this on a blank or freshly added page). The point is the BASELINE origin of the first glyph, page-local points (top-left origin, y down). One labelled, undoable step; refused with the offending character named when no page font nor a mintable standard face covers the text.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    },
    "x": {
     "type": "number",
     "description": "Page-local X of the first glyph's baseline origin (points)."
    },
    "y": {
     "type": "number",
     "description": "Page-local Y of the baseline (points, y down)."
    },
    "text": {
     "type": "string",
     "description": "The text to write."
    },
    "size": {
     "type": "number",
     "description": "Font size in points. Default 12."
    }
   },
   "required": [
    "page",
    "x",
    "y",
    "text"
   ]
  }
 },
 {
  "name": "restyle_text",
  "description": "Change the font SIZE and/or fill COLOUR of a glyph range (see find_text) — the Character-palette lane, one labelled step. Honest refusals: a range spanning text blocks or pages, one crossing an interior font/colour change, form or undecoded text, or a size increase that would make the baked text overlap (a PDF page has no paragraph model to reflow).",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    },
    "location": {
     "type": "integer",
     "description": "First glyph index (see find_text)."
    },
    "length": {
     "type": "integer",
     "description": "Glyph count (> 0)."
    },
    "size": {
     "type": "number",
     "description": "New size in effective page points. Omit to keep."
    },
    "color": {
     "type": "array",
     "description": "New fill colour [r,g,b] 0..1. Omit to keep.",
     "items": {
      "type": "number"
     },
     "minItems": 3
    }
   },
   "required": [
    "page",
    "location",
    "length"
   ]
  }
 },
 {
  "name": "draw_shape",
  "description": "Draw a square, circle or line annotation on a page. Coordinates are page-local points (top-left origin, y down), the same space page chrome publishes.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    },
    "kind": {
     "type": "string",
     "description": "Default square.",
     "enum": [
      "square",
      "circle",
      "line"
     ]
    },
    "x0": {
     "type": "number"
    },
    "y0": {
     "type": "number"
    },
    "x1": {
     "type": "number"
    },
    "y1": {
     "type": "number"
    },
    "color": {
     "type": "array",
     "description": "Optional [r,g,b] 0..1 (default red).",
     "items": {
      "type": "number"
     },
     "minItems": 3
    },
    "width": {
     "type": "number",
     "description": "Stroke width in points (default 1.5)."
    }
   },
   "required": [
    "page",
    "x0",
    "y0",
    "x1",
    "y1"
   ]
  }
 },
 {
  "name": "draw_ink",
  "description": "Draw a freehand (pencil) stroke through page-local points on a page.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    },
    "points": {
     "type": "array",
     "description": "≥2 [x,y] page-local points.",
     "items": {
      "type": "array",
      "items": {
       "type": "number"
      },
      "minItems": 2
     },
     "minItems": 2
    },
    "color": {
     "type": "array",
     "description": "Optional [r,g,b] 0..1 (default blue).",
     "items": {
      "type": "number"
     },
     "minItems": 3
    },
    "width": {
     "type": "number",
     "description": "Stroke width in points (default 1.5)."
    }
   },
   "required": [
    "page",
    "points"
   ]
  }
 },
 {
  "name": "add_stamp",
  "description": "Place a rubber-stamp annotation whose top-left corner sits at a page-local point.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    },
    "x": {
     "type": "number",
     "description": "Page-local X (points). Default 36."
    },
    "y": {
     "type": "number",
     "description": "Page-local Y (points). Default 36."
    },
    "name": {
     "type": "string",
     "description": "A standard stamp name with slash (\"/Approved\", \"/Draft\", \"/Confidential\") or \"\" for a custom label."
    },
    "text": {
     "type": "string",
     "description": "The label drawn for a custom stamp."
    },
    "color": {
     "type": "array",
     "description": "Optional [r,g,b] 0..1.",
     "items": {
      "type": "number"
     },
     "minItems": 3
    }
   },
   "required": [
    "page"
   ]
  }
 },
 {
  "name": "place_image",
  "description": "Place a graphic file (PNG/JPEG image, or the first page of a PDF) onto a page as placed content — the File ▸ Place… / Signatures-palette lane. One labelled, undoable step; the placed graphic stays movable/resizable in the editor.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    },
    "path": {
     "type": "string",
     "description": "Path of the PNG, JPEG or PDF file to place."
    },
    "x": {
     "type": "number",
     "description": "Page-local X of the top-left corner (points, y down). Default: centred."
    },
    "y": {
     "type": "number",
     "description": "Page-local Y of the top-left corner (points, y down). Default: centred."
    },
    "width": {
     "type": "number",
     "description": "Frame width in points. Aspect is preserved when height is omitted. Default: the file's natural size."
    },
    "height": {
     "type": "number",
     "description": "Frame height in points."
    }
   },
   "required": [
    "page",
    "path"
   ]
  }
 },
 {
  "name": "list_annotations",
  "description": "List every COMMENT-class annotation across every page as JSON (page, objNum, class, author, contents, rect, colour): notes, sounds, stamps, drawing markups, text markups. Watermarks, links and form widgets are not comments and have their own tools/censuses.",
  "inputSchema": {
   "type": "object",
   "properties": {}
  }
 },
 {
  "name": "delete_annotation",
  "description": "Delete an annotation by its page index and object number (see list_annotations). One step.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    },
    "objNum": {
     "type": "integer",
     "description": "The annotation's object number."
    }
   },
   "required": [
    "page",
    "objNum"
   ]
  }
 },
 {
  "name": "list_fonts",
  "description": "Report the document's fonts and any substitutions (a non-embedded font and the system face it is shown as) as JSON.",
  "inputSchema": {
   "type": "object",
   "properties": {}
  }
 },
 {
  "name": "apply_watermark",
  "description": "Stamp a text watermark on a 1-based page range as ONE undoable step. By default a removable /Watermark annotation, centred, rotated 45°, 60 pt grey at 25% opacity (the app dialog's own defaults). Pages added this session are skipped and reported, not a reason to refuse the rest.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "text": {
     "type": "string",
     "description": "The watermark text."
    },
    "from": {
     "type": "integer",
     "description": "First page, 1-BASED inclusive. Default 1."
    },
    "to": {
     "type": "integer",
     "description": "Last page, 1-based inclusive. Default: the last page."
    },
    "parity": {
     "type": "integer",
     "description": "0 = every page (default), 1 = odd only, 2 = even only."
    },
    "medium": {
     "type": "integer",
     "description": "0 = page content ABOVE, 1 = page content BELOW (both permanent), 2 = removable /Watermark annotation (default)."
    },
    "rotation": {
     "type": "number",
     "description": "Counter-clockwise degrees as displayed. Default 45."
    },
    "opacity": {
     "type": "number",
     "description": "0..1. Default 0.25."
    },
    "anchor": {
     "type": "integer",
     "description": "0..6: top-left, top-centre, top-right, bottom-left, bottom-centre, bottom-right, centre (default 6)."
    },
    "font": {
     "type": "integer",
     "description": "0..7 over the base-14 aliases (Helvetica, -Bold, -Oblique, Times, -Bold, -Italic, Courier, -Bold). Default 0."
    },
    "size": {
     "type": "number",
     "description": "Font size in points. Default 60."
    },
    "color": {
     "type": "array",
     "description": "[r,g,b] 0..1. Default mid grey.",
     "items": {
      "type": "number"
     },
     "minItems": 3
    },
    "marginH": {
     "type": "number",
     "description": "Horizontal margin in points. Default 36."
    },
    "marginV": {
     "type": "number",
     "description": "Vertical margin in points. Default 24."
    }
   },
   "required": [
    "text"
   ]
  }
 },
 {
  "name": "remove_watermarks",
  "description": "Remove every removable watermark (the /Watermark annotations this feature wrote, medium 2) from a 1-based page range, as ONE step. A watermark written into the page content is permanent and honestly refused.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "from": {
     "type": "integer",
     "description": "First page, 1-based inclusive. Default 1."
    },
    "to": {
     "type": "integer",
     "description": "Last page, 1-based inclusive. Default: the last page."
    },
    "parity": {
     "type": "integer",
     "description": "0 = every page (default), 1 = odd only, 2 = even only."
    }
   }
  }
 },
 {
  "name": "form_fields",
  "description": "The document's AcroForm census as JSON: every field with its kind, current value, whether phase 1 can fill it and, when it cannot, the written reason. {\"acroForm\":false} on a document with no form.",
  "inputSchema": {
   "type": "object",
   "properties": {}
  }
 },
 {
  "name": "fill_form_text",
  "description": "Write a TEXT form field's value (/V plus a regenerated appearance on every widget) as ONE undoable step. Refused with the reason when the field does not exist, is not a text field, is read-only, or the value exceeds /MaxLen.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "name": {
     "type": "string",
     "description": "The fully qualified field name (see form_fields)."
    },
    "value": {
     "type": "string",
     "description": "The new value (empty clears the field)."
    }
   },
   "required": [
    "name",
    "value"
   ]
  }
 },
 {
  "name": "toggle_form_checkbox",
  "description": "Flip a CHECKBOX form field to the opposite state, as ONE undoable step (/V and /AS land on a state the widget's own appearance declares).",
  "inputSchema": {
   "type": "object",
   "properties": {
    "name": {
     "type": "string",
     "description": "The fully qualified field name (see form_fields)."
    }
   },
   "required": [
    "name"
   ]
  }
 },
 {
  "name": "render_page",
  "description": "Rasterize one page to a PNG file through the app's own renderer (annotations drawn), at the given dpi.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    },
    "path": {
     "type": "string",
     "description": "Output .png path."
    },
    "dpi": {
     "type": "number",
     "description": "Device pixels per 72 points. Default 150."
    }
   },
   "required": [
    "page",
    "path"
   ]
  }
 },
 {
  "name": "compare_page",
  "description": "Render a page with our engine and with poppler as the referee of the same bytes, then report MAD and FRAC32 (the visual-audit metric). Optionally writes ours/ref/heatmap PNGs to out_dir.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    },
    "dpi": {
     "type": "number",
     "description": "Device pixels per 72 points. Default 144 (scale 2)."
    },
    "out_dir": {
     "type": "string",
     "description": "Optional directory to write compare_p<page>_ours/ref/heatmap.png into."
    }
   },
   "required": [
    "page"
   ]
  }
 },
 {
  "name": "undo",
  "description": "Undo the last labelled step on the document's own history.",
  "inputSchema": {
   "type": "object",
   "properties": {}
  }
 },
 {
  "name": "redo",
  "description": "Redo the last undone step.",
  "inputSchema": {
   "type": "object",
   "properties": {}
  }
 }
]
)vxm");
  // The reference stays valid until static objects are destroyed at program exit. "compare_page"
  // is in this array whatever the setting, so code that must respect the setting has to go through
  // toolCatalogue. Array order is the order written above, but nlohmann::json sorts object keys by
  // default, so an entry is written out as "description", "inputSchema", "name".
  return entries;
}

}  // namespace mcp
