// The extension tools. Of its five groups only the language and tags tools
// (7 entries) are served yet; the export, signing, note and markup edit and
// account entries join with their tools.
// Descriptions are part of the contract with the AI model: the handlers do
// what they say.
#include "services/mcp/catalogue.h"

namespace mcp {

const nlohmann::json& extraToolEntries() {
  static const nlohmann::json entries = nlohmann::json::parse(R"vxm([
 {
  "name": "tags_tree",
  "description": "The Tags palette's data: the document's /StructTreeRoot (logical structure for accessibility) as JSON — whether it is tagged, its /Lang, DisplayDocTitle, and the element tree (type, title, alt, actualText, page; `id` is the handle set_alt_text takes). Big books carry tens of thousands of elements, so the tree is cut at `max_depth` (default 6; 0 = whole tree) and each cut node says how many kids it hides.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "max_depth": {
     "type": "integer",
     "description": "Levels to return (default 6, 0 = unlimited)."
    }
   }
  }
 },
 {
  "name": "set_document_language",
  "description": "Tags palette ▸ Language: set the catalog's /Lang (a BCP 47 tag like \"en-US\", \"it-IT\"); an empty string removes it. One labelled step. Refused for an implausible tag or an unchanged value.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "lang": {
     "type": "string",
     "description": "BCP 47 language tag, or \"\" to remove."
    }
   },
   "required": [
    "lang"
   ]
  }
 },
 {
  "name": "set_display_doc_title",
  "description": "Tags palette ▸ Show document title: /ViewerPreferences /DisplayDocTitle (PDF/UA-1 §7.1) — viewers show the document's title instead of its file name. One labelled step; refused when unchanged.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "on": {
     "type": "boolean",
     "description": "true = show the title, false = show the file name."
    }
   },
   "required": [
    "on"
   ]
  }
 },
 {
  "name": "set_alt_text",
  "description": "Tags palette ▸ Alternative text: set (or with an empty `text`, remove) the /Alt of one structure element — `object` is the element `id` from tags_tree (\"142 0\"). One labelled step. Refused on an untagged document or an id the tree does not have.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "object": {
     "type": "string",
     "description": "Structure element id (\"obj gen\") from tags_tree."
    },
    "text": {
     "type": "string",
     "description": "The alternative text; \"\" removes it."
    }
   },
   "required": [
    "object",
    "text"
   ]
  }
 },
 {
  "name": "edit_note",
  "description": "Annotations palette ▸ edit a sticky note: replace its body (and open state) and/or its colour. `annotation` is the note's object number from list_notes. Body edits work on any note; the colour only on a note created this session (the core refuses the others).",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    },
    "annotation": {
     "type": "integer",
     "description": "Note object number (list_notes)."
    },
    "text": {
     "type": "string",
     "description": "New body."
    },
    "open": {
     "type": "boolean",
     "description": "Popup open state (default false)."
    },
    "color": {
     "type": "array",
     "items": {
      "type": "number"
     },
     "description": "[r,g,b] 0…1."
    }
   },
   "required": [
    "page",
    "annotation"
   ]
  }
 },
 {
  "name": "document_inks",
  "description": "Document Info palette ▸ Inks: the document's ink census — every /Separation and /DeviceN colorant (session-minted spaces included), its alternate space and the full-tint colour as display sRGB.",
  "inputSchema": {
   "type": "object",
   "properties": {}
  }
 },
 {
  "name": "bookmark_move",
  "description": "Bookmarks palette drag: move a bookmark, with its branch, under `parent` (-1 = top level) right after `after` (-1 = first). Node ids come from `bookmarks`. One labelled step; refused for a move into its own branch or one that changes nothing.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "node": {
     "type": "integer"
    },
    "parent": {
     "type": "integer"
    },
    "after": {
     "type": "integer"
    }
   },
   "required": [
    "node"
   ]
  }
 }
])vxm");
  return entries;
}

}  // namespace mcp
