// The document tools: page content stamps, crop, combining, redaction,
// text recognition, plates, outline, links, security, signatures and two
// exports (20 entries). Property schemas hold "type" and "description" only.
// Descriptions are part of the contract with the AI model: the handlers do
// what they say.
#include "services/mcp/catalogue.h"

namespace mcp {

// Both page bases can occur within one tool here. In add_link, "page" is 0-based and "targetPage"
// is 1-based, so a link from the first page to the third is "page" 0 with "targetPage" 3. In
// insert_pages, "pages" counts the source from 1 while "at" is a 0-based position in the result.
// In export_docx the range is a start and a count: "from" 3 with "count" 2 means pages 3 and 4,
// and "count" 0 runs to the last page.
const nlohmann::json& documentToolEntries() {
  // Some rules stand only in the description text, so passing the schema does not make a call
  // valid. mark_redaction needs either a rectangle or a text, yet lists nothing as required; the
  // word choices of add_link's "action" and export_optimized's "preset" have no "enum". The
  // handlers must check these themselves. An empty "required" array means the same as leaving the
  // key out. Worked example for apply_bates: on five pages with parity 1, prefix "SMITH-" and the
  // other defaults, pages 1, 3 and 5 are described as getting SMITH-000001, SMITH-000002 and
  // SMITH-000003.
  static const nlohmann::json entries = nlohmann::json::parse(R"vxm([
 {
  "name": "apply_bates",
  "description": "Stamp a BATES NUMBER on a range of pages, as page CONTENT (permanent, printed, extractable — not an annotation somebody can delete). One labelled step for the whole range; a refusal changes nothing. The counter runs continuously over the pages the range resolves to, so \"odd pages only\" numbers 1, 2, 3 with no holes.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "from": {
     "type": "integer",
     "description": "First page, 1-based and inclusive. Default 1."
    },
    "to": {
     "type": "integer",
     "description": "Last page, 1-based and inclusive. Default the last page."
    },
    "parity": {
     "type": "integer",
     "description": "0 = every page (default), 1 = odd only, 2 = even only."
    },
    "prefix": {
     "type": "string",
     "description": "Text before the number, e.g. \"SMITH-\"."
    },
    "suffix": {
     "type": "string",
     "description": "Text after the number."
    },
    "start": {
     "type": "integer",
     "description": "The first number. Default 1."
    },
    "digits": {
     "type": "integer",
     "description": "Zero-padded width of the counter, 1..15. Default 6."
    },
    "anchor": {
     "type": "integer",
     "description": "0..6: top-left, top-centre, top-right, bottom-left, bottom-centre, bottom-right, centre. Default 5 (bottom-right) — and it is the bottom right of the page AS DISPLAYED, /Rotate folded."
    },
    "marginH": {
     "type": "number",
     "description": "Horizontal margin in points. Default 36."
    },
    "marginV": {
     "type": "number",
     "description": "Vertical margin in points. Default 24."
    },
    "font": {
     "type": "integer",
     "description": "0..7 over the base-14 aliases (Helvetica, -Bold, -Oblique, Times, -Bold, -Italic, Courier, -Bold). Default 0."
    },
    "size": {
     "type": "number",
     "description": "Point size. Default 10."
    },
    "color": {
     "type": "array",
     "description": "[r,g,b] 0..1. Default black.",
     "items": {
      "type": "number"
     },
     "minItems": 3
    }
   },
   "required": []
  }
 },
 {
  "name": "apply_header_footer",
  "description": "Write a HEADER and/or FOOTER on a range of pages, as page CONTENT. Six boxes — the three horizontal positions above and below — each of which may carry the placeholders {page}, {pages} and {date}; an empty box writes nothing. One labelled step for the whole range.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "from": {
     "type": "integer",
     "description": "First page, 1-based and inclusive. Default 1."
    },
    "to": {
     "type": "integer",
     "description": "Last page, 1-based and inclusive. Default the last page."
    },
    "parity": {
     "type": "integer",
     "description": "0 = every page (default), 1 = odd only, 2 = even only."
    },
    "topLeft": {
     "type": "string",
     "description": "Top-left box."
    },
    "topCenter": {
     "type": "string",
     "description": "Top-centre box."
    },
    "topRight": {
     "type": "string",
     "description": "Top-right box."
    },
    "bottomLeft": {
     "type": "string",
     "description": "Bottom-left box."
    },
    "bottomCenter": {
     "type": "string",
     "description": "Bottom-centre box."
    },
    "bottomRight": {
     "type": "string",
     "description": "Bottom-right box."
    },
    "dateText": {
     "type": "string",
     "description": "What {date} becomes. Default today, in this computer's medium date style."
    },
    "marginH": {
     "type": "number",
     "description": "Horizontal margin in points. Default 36."
    },
    "marginV": {
     "type": "number",
     "description": "Vertical margin in points. Default 24."
    },
    "font": {
     "type": "integer",
     "description": "0..7 over the base-14 aliases. Default 0 (Helvetica)."
    },
    "size": {
     "type": "number",
     "description": "Point size. Default 10."
    },
    "color": {
     "type": "array",
     "description": "[r,g,b] 0..1. Default black.",
     "items": {
      "type": "number"
     },
     "minItems": 3
    }
   },
   "required": []
  }
 },
 {
  "name": "page_crop",
  "description": "Crop the given pages as a SET — one labelled step whatever the count. The four margins are cut off the page AS DISPLAYED, in points. Refused (and nothing recorded) for a margin that would leave a page with no area, or for pages that already carry exactly this crop.",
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
    "top": {
     "type": "number",
     "description": "Points to cut off the top. Default 0."
    },
    "left": {
     "type": "number",
     "description": "Points to cut off the left. Default 0."
    },
    "bottom": {
     "type": "number",
     "description": "Points to cut off the bottom. Default 0."
    },
    "right": {
     "type": "number",
     "description": "Points to cut off the right. Default 0."
    }
   },
   "required": [
    "pages"
   ]
  }
 },
 {
  "name": "insert_pages",
  "description": "Insert pages from ANOTHER PDF into the open document, as ONE undoable step (\"combine files\"). A source that will not open, is encrypted without its password, or names a page it has not got is a REFUSAL that leaves the document exactly as it was.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "path": {
     "type": "string",
     "description": "Absolute path of the PDF to take pages from."
    },
    "password": {
     "type": "string",
     "description": "The source's open password, when it has one."
    },
    "pages": {
     "type": "array",
     "description": "1-based page numbers of the SOURCE, imported in the order named. Omit for every page in document order.",
     "items": {
      "type": "integer"
     }
    },
    "at": {
     "type": "integer",
     "description": "0-based index in the RESULTING page list: 0 = before the first page, pageCount = at the end (the default)."
    }
   },
   "required": [
    "path"
   ]
  }
 },
 {
  "name": "mark_redaction",
  "description": "MARK content for redaction — a /Redact annotation that does NOT touch the content yet: it is visible, undoable and removable. apply_redactions is the second, separate act that actually takes the content out. (A black box merely drawn over text would leave the text in the file, selectable and copyable — that is the incident, not the feature.) Two ways to say WHAT: a rectangle (`page` + `x`,`y`,`width`,`height`), or TEXT — `text` (alias `search`): every occurrence (case-insensitive, the find_text matcher) is marked, on `page` only when given, otherwise on every page (Edit ▸ Redact ▸ Mark Selected Text for Redaction, one step per occurrence).",
  "inputSchema": {
   "type": "object",
   "properties": {
    "text": {
     "type": "string",
     "description": "Mark every occurrence of this text instead of a rectangle (alias: `search`)."
    },
    "search": {
     "type": "string",
     "description": "Alias of `text`."
    },
    "page": {
     "type": "integer",
     "description": "0-based page index (required for a rectangle; with `text` it limits the search to that page)."
    },
    "x": {
     "type": "number",
     "description": "Page-local x in points (top-left origin, y down)."
    },
    "y": {
     "type": "number",
     "description": "Page-local y in points."
    },
    "width": {
     "type": "number",
     "description": "Width in points."
    },
    "height": {
     "type": "number",
     "description": "Height in points."
    }
   }
  }
 },
 {
  "name": "apply_redactions",
  "description": "APPLY every redaction mark of the document (or of one page): the glyphs, paths and images under each mark LEAVE the page's content stream and only then is the opaque rectangle painted. All or nothing, one labelled step. Metadata (/Info, XMP) and attachments are not touched, and are not claimed to be.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index, or omit / -1 for the whole document (the default)."
    }
   },
   "required": []
  }
 },
 {
  "name": "remove_redaction_marks",
  "description": "Remove the redaction marks of the document (or of one page) WITHOUT applying them — one labelled step, no content taken out.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index, or omit / -1 for the whole document (the default)."
    }
   },
   "required": []
  }
 },
 {
  "name": "ocr_pages",
  "description": "RECOGNIZE TEXT on a range of pages: each page is rasterized with this app's own renderer, read by Vision, and re-written as an INVISIBLE text layer in the same positions — the page becomes searchable and copyable and the raster does not change by a pixel. One labelled step for the whole gesture. Pages that ALREADY carry extractable text are skipped and counted, never re-OCR'd. This is slow work (a tenth of a second to a few seconds per page): name a range.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "from": {
     "type": "integer",
     "description": "First page, 1-based and inclusive. Default 1."
    },
    "to": {
     "type": "integer",
     "description": "Last page, 1-based and inclusive. Default the last page — on a long book, say so on purpose."
    }
   },
   "required": []
  }
 },
 {
  "name": "separations",
  "description": "The document's PLATE LIST as JSON — C, M, Y, K then one row per censused spot colour, each with its index, name and UI chip colour. (The on-canvas separation PREVIEW is a canvas mode and has no headless meaning, so it is not offered here: this is the census the palette is built on.)",
  "inputSchema": {
   "type": "object",
   "properties": {}
  }
 },
 {
  "name": "bookmarks",
  "description": "The document's outline (bookmark tree) as JSON: node ids, titles, nesting and destinations.",
  "inputSchema": {
   "type": "object",
   "properties": {}
  }
 },
 {
  "name": "bookmark_add",
  "description": "Add one bookmark — one labelled step. With a `page` it captures a destination on that page; without one it is a grouping bookmark with no destination.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "title": {
     "type": "string",
     "description": "The bookmark's title."
    },
    "page": {
     "type": "integer",
     "description": "0-based destination page. Omit (or -1) for a grouping bookmark."
    },
    "parent": {
     "type": "integer",
     "description": "Parent node id, -1 = top level (the default)."
    },
    "after": {
     "type": "integer",
     "description": "Insert immediately after this sibling node id, -1 = first (the default)."
    },
    "x": {
     "type": "number",
     "description": "Upright page-local x of the destination (top-left origin). Omit for an axis the caller does not state."
    },
    "y": {
     "type": "number",
     "description": "Upright page-local y of the destination."
    },
    "zoom": {
     "type": "number",
     "description": "Destination zoom, 1.0 = 100%. Omit to leave it unstated."
    }
   },
   "required": [
    "title"
   ]
  }
 },
 {
  "name": "bookmark_rename",
  "description": "Retitle one bookmark — one labelled step. Refused for an empty or unchanged title.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "node": {
     "type": "integer",
     "description": "The bookmark's node id (see bookmarks)."
    },
    "title": {
     "type": "string",
     "description": "The new title."
    }
   },
   "required": [
    "node",
    "title"
   ]
  }
 },
 {
  "name": "bookmark_delete",
  "description": "Delete bookmarks AND their branches, as a set — one labelled step whatever the count.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "nodes": {
     "type": "array",
     "description": "Node ids (see bookmarks).",
     "items": {
      "type": "integer"
     }
    }
   },
   "required": [
    "nodes"
   ]
  }
 },
 {
  "name": "links",
  "description": "Every /Link annotation on one page as JSON — object number, page-local rectangle, border, action and where it goes. \"[]\" when there are none.",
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
  "name": "add_link",
  "description": "Add a /Link annotation over a page-local rectangle — one labelled step. The action is a web URI, a jump to another page of this document, or none.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    },
    "x": {
     "type": "number",
     "description": "Page-local x in points (top-left origin, y down)."
    },
    "y": {
     "type": "number",
     "description": "Page-local y in points."
    },
    "width": {
     "type": "number",
     "description": "Width in points."
    },
    "height": {
     "type": "number",
     "description": "Height in points."
    },
    "action": {
     "type": "string",
     "description": "\"web\" (default), \"goto\" or \"none\"."
    },
    "uri": {
     "type": "string",
     "description": "The URI, for action \"web\"."
    },
    "targetPage": {
     "type": "integer",
     "description": "1-based destination page, for action \"goto\"."
    },
    "magnification": {
     "type": "string",
     "description": "Destination magnification for \"goto\": fitWidth (default), fitPage, fitHeight, fitView…"
    },
    "visibleBorder": {
     "type": "boolean",
     "description": "Draw the link's border. Default false (invisible, as readers expect)."
    },
    "color": {
     "type": "array",
     "description": "[r,g,b] 0..1 for a visible border. Default blue.",
     "items": {
      "type": "number"
     },
     "minItems": 3
    }
   },
   "required": [
    "page",
    "x",
    "y",
    "width",
    "height"
   ]
  }
 },
 {
  "name": "security_info",
  "description": "The document's CURRENT security state — the state a save would produce right now: encrypted, method, whether an open password is required, and the five permissions (print, copy, assemble, annotate, forms).",
  "inputSchema": {
   "type": "object",
   "properties": {}
  }
 },
 {
  "name": "apply_security",
  "description": "Set or REMOVE the document's encryption and permissions — one labelled step. The bytes change only at save, and a save from here is a full rebuild (an encryption change has no incremental expression).",
  "inputSchema": {
   "type": "object",
   "properties": {
    "encrypt": {
     "type": "boolean",
     "description": "true = encrypt with the values below; false = REMOVE encryption."
    },
    "ownerPassword": {
     "type": "string",
     "description": "Required when encrypting: the password that lets the permissions be changed back."
    },
    "userPassword": {
     "type": "string",
     "description": "The open password. \"\" (the default) = no password needed to open."
    },
    "currentOwnerPassword": {
     "type": "string",
     "description": "The owner password of the file as opened, when it was opened without it (a file with only an owner password opens with none): changing or removing its security is the owner's right."
    },
    "allowPrint": {
     "type": "boolean",
     "description": "Default true."
    },
    "allowCopy": {
     "type": "boolean",
     "description": "Default true."
    },
    "allowAssemble": {
     "type": "boolean",
     "description": "Default true."
    },
    "allowAnnotate": {
     "type": "boolean",
     "description": "Default true."
    },
    "allowForms": {
     "type": "boolean",
     "description": "Default true."
    }
   },
   "required": [
    "encrypt"
   ]
  }
 },
 {
  "name": "signatures",
  "description": "The document's digital signatures: `declared` is what the FILE says (no digest computed), and `verified` is this app's own CHECK — the CMS over each signature's /ByteRange plus the certificate chain against the system's trust — run against the bytes on disk, so it does not see unsaved edits. \"Signed\", \"unknown signer\" and \"changed since signing\" are three different answers and are never collapsed into one.",
  "inputSchema": {
   "type": "object",
   "properties": {}
  }
 },
 {
  "name": "export_docx",
  "description": "Export the document's TEXT as an editable Word (.docx) file — paragraphs, bold/italic, family and colour taken from the PDF's own runs. The document is NOT modified (no step, no dirty flag): exporting is not modifying. A page with no extractable text (a scan) is reported, not invented — run ocr_pages first.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "path": {
     "type": "string",
     "description": "Output .docx path."
    },
    "from": {
     "type": "integer",
     "description": "First page, 1-based. Default 1."
    },
    "count": {
     "type": "integer",
     "description": "How many pages; 0 (the default) = to the last page."
    },
    "detectHeadings": {
     "type": "boolean",
     "description": "Promote a run that reads as a heading to a Word heading style. Default true."
    }
   },
   "required": [
    "path"
   ]
  }
 },
 {
  "name": "export_optimized",
  "description": "Write a RECOMPRESSED copy of the document (the Export with Compression lane) and report how the size moved. \"lossless\" re-encodes the structure only — no decoded byte changes; \"reduce\" also downsamples and JPEG-re-encodes drawn raster images above a target DPI. This is a full rebuild by construction: the ordinary save never recompresses anything.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "path": {
     "type": "string",
     "description": "Output .pdf path."
    },
    "preset": {
     "type": "string",
     "description": "\"reduce\" (default) or \"lossless\"."
    },
    "dpi": {
     "type": "number",
     "description": "For \"reduce\": downsample images above this effective DPI. 0 = never downsample. Default 150."
    },
    "quality": {
     "type": "number",
     "description": "For \"reduce\": JPEG re-encode quality 0..1. Default 0.75."
    }
   },
   "required": [
    "path"
   ]
  }
 }
]
)vxm");
  // Callers share this one array through a const reference, so an entry that has to vary per call
  // must be changed in a copy, as toolCatalogue does. A tool added to the end of this list appears
  // in the joined catalogue after the other document tools and before the first extra tool.
  return entries;
}

}  // namespace mcp
