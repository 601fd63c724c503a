// The extension tools, in the dispatch's group order: export (2), signing
// (4), note and markup edits (5), language and tags (7), account (1).
// Descriptions are part of the contract with the AI model: the handlers do
// what they say.
#include "services/mcp/catalogue.h"

namespace mcp {

const nlohmann::json& extraToolEntries() {
  static const nlohmann::json entries = nlohmann::json::parse(R"vxm([
 {
  "name": "export_image",
  "description": "File ▸ Export TIFF… / Export JPEG… / Export PNG… without the panel: render pages through the canvas renderer and write ONE image file per page. `path` is a FOLDER (files are named <document>-p<N>.<ext>, N 1-based like the menu) — or, when exactly one page is exported, it may be the output FILE itself. TIFF is LZW with the DPI in its resolution tags; JPEG is composited on white at `quality`. The document is not modified.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "path": {
     "type": "string",
     "description": "Output folder (or the file, for a single page)."
    },
    "format": {
     "type": "string",
     "description": "Image format (default tiff).",
     "enum": [
      "tiff",
      "jpeg",
      "png"
     ]
    },
    "pages": {
     "description": "Which pages: an array of 0-based indexes, or a 1-based range string like \"1-3, 5\" (the Export JPEG dialog's syntax). Default: all pages.",
     "anyOf": [
      {
       "type": "array",
       "items": {
        "type": "integer"
       }
      },
      {
       "type": "string"
      }
     ]
    },
    "dpi": {
     "type": "number",
     "description": "Resolution (default 150; the menus offer 72/150/300/600)."
    },
    "quality": {
     "type": "number",
     "description": "JPEG quality 0…1 (default 0.85, the dialog's 85). Ignored for TIFF/PNG."
    }
   },
   "required": [
    "path"
   ]
  }
 },
 {
  "name": "export_pdf",
  "description": "File ▸ Export PDF… without the panel: write a PDF COPY of the document as it stands (unsaved edits included) to `path`. Always a re-serialization through the validated writer, never a byte copy of the source file (CO-1571); the open document keeps its path, its dirty state and its undo history. `options` carries the writer's knobs the Export panels expose.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "path": {
     "type": "string",
     "description": "Output .pdf path."
    },
    "options": {
     "type": "object",
     "description": "Writer options (all optional).",
     "properties": {
      "streams": {
       "type": "string",
       "description": "Stream filters (default preserve).",
       "enum": [
        "preserve",
        "recompress",
        "uncompress"
       ]
      },
      "objectStreams": {
       "type": "string",
       "description": "Object-stream packing (default preserve).",
       "enum": [
        "preserve",
        "disable",
        "generate"
       ]
      },
      "recompressImages": {
       "type": "boolean",
       "description": "Re-encode drawn raster images as JPEG when smaller (default false)."
      },
      "imageDPI": {
       "type": "number",
       "description": "Downsample images above this effective DPI (0 = never; only with recompressImages)."
      },
      "jpegQuality": {
       "type": "number",
       "description": "JPEG re-encode quality 0…1 (default 0.75)."
      },
      "rewrite": {
       "type": "boolean",
       "description": "Force the full rebuild even for an unedited document (default true, the menu's behaviour)."
      }
     }
    }
   },
   "required": [
    "path"
   ]
  }
 },
 {
  "name": "signing_info",
  "description": "What signing can use for the open document: the keyring's digital IDs (name, issuer, usable), the EMPTY /Sig fields the document declares (the only places a visible digital signature can go), the Signatures library (pictures for sign_all_spots / signature_appearance) and the detected signing spots.",
  "inputSchema": {
   "type": "object",
   "properties": {}
  }
 },
 {
  "name": "sign_document",
  "description": "File ▸ Digitally Sign… headless: a REAL certificate-based signature with a digital ID from the user's keyring, written into a signed COPY at `path` (the open document is not modified, like the menu). Invisible by default; `visible`:true fills a /Sig field the document DECLARES — chosen by `field`, or by `page` (+ `rect` when the page has several). Fails with a clear error when the identity is not in the keyring or no declared field matches. The new file is verified back and the verdict reported. The signature is appended to the document as it stands; where that copy must rewrite the file, `brokenSignatures` (and the note) name the earlier signatures that no longer verify in it.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "path": {
     "type": "string",
     "description": "Output .pdf for the signed copy."
    },
    "identity": {
     "type": "string",
     "description": "Digital ID: its certificate name (CN) or fingerprint (see signing_info)."
    },
    "reason": {
     "type": "string",
     "description": "Reason (/Reason)."
    },
    "location": {
     "type": "string",
     "description": "Location (/Location)."
    },
    "visible": {
     "type": "boolean",
     "description": "Draw the mark into a declared /Sig field (default false = invisible signature)."
    },
    "field": {
     "description": "Declared /Sig field name or object number (visible only).",
     "anyOf": [
      {
       "type": "string"
      },
      {
       "type": "integer"
      }
     ]
    },
    "page": {
     "type": "integer",
     "description": "0-based page whose declared field to use (visible only)."
    },
    "rect": {
     "description": "Page-local {x,y,width,height} (top-left origin) to pick among several fields on the page.",
     "anyOf": [
      {
       "type": "object",
       "properties": {
        "x": {
         "type": "number"
        },
        "y": {
         "type": "number"
        },
        "width": {
         "type": "number"
        },
        "height": {
         "type": "number"
        },
        "w": {
         "type": "number"
        },
        "h": {
         "type": "number"
        }
       }
      },
      {
       "type": "array",
       "items": {
        "type": "number"
       },
       "minItems": 4,
       "maxItems": 4
      }
     ]
    },
    "signature": {
     "type": "string",
     "description": "Optional Signatures-library picture drawn in the field."
    }
   },
   "required": [
    "path",
    "identity"
   ]
  }
 },
 {
  "name": "sign_all_spots",
  "description": "Edit ▸ Sign Every Signing Spot… headless: place a PICTURE of a signature from the Signatures library into every detected signing spot (declared /Sig widgets and printed \"Sign here\" boxes), fitted and centred, one step per spot. This is NOT a digital signature (use sign_document).",
  "inputSchema": {
   "type": "object",
   "properties": {
    "identity": {
     "type": "string",
     "description": "The library signature's name (alias: `signature`). Default: the most recent signature."
    },
    "signature": {
     "type": "string",
     "description": "Alias of `identity`."
    },
    "signature_path": {
     "type": "string",
     "description": "A .png/.jpg/.pdf file to use instead of a library entry."
    },
    "initials": {
     "type": "string",
     "description": "Library initials used at spots that ask for initials (default: the signature)."
    }
   }
  }
 },
 {
  "name": "signature_appearance",
  "description": "The Signatures palette's placement: put a PICTURE of a library signature (or a .png/.jpg/.pdf file) on a page, fitted into `rect` with its aspect kept — page content, one undoable step. Not a digital signature.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "signature": {
     "type": "string",
     "description": "Library signature name."
    },
    "signature_path": {
     "type": "string",
     "description": "Or an image/PDF file."
    },
    "page": {
     "type": "integer",
     "description": "0-based page index."
    },
    "rect": {
     "description": "Page-local box {x,y,width,height} in points, top-left origin.",
     "anyOf": [
      {
       "type": "object",
       "properties": {
        "x": {
         "type": "number"
        },
        "y": {
         "type": "number"
        },
        "width": {
         "type": "number"
        },
        "height": {
         "type": "number"
        },
        "w": {
         "type": "number"
        },
        "h": {
         "type": "number"
        }
       }
      },
      {
       "type": "array",
       "items": {
        "type": "number"
       },
       "minItems": 4,
       "maxItems": 4
      }
     ]
    }
   },
   "required": [
    "page",
    "rect"
   ]
  }
 },
 {
  "name": "add_sound_annotation",
  "description": "Edit ▸ Record Sound… from a FILE: decode an audio file (any format AVFoundation reads: .m4a, .wav, .aiff, .mp3, .caf) to PCM and attach it as a /Sound annotation with its speaker icon at the top-left of `rect` (or `x`,`y`). One labelled \"Record Sound\" step. The headless server does not record from the microphone.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    },
    "audio_path": {
     "type": "string",
     "description": "Absolute path of the audio file."
    },
    "rect": {
     "description": "Page-local {x,y,width,height}; the icon goes at its top-left.",
     "anyOf": [
      {
       "type": "object",
       "properties": {
        "x": {
         "type": "number"
        },
        "y": {
         "type": "number"
        },
        "width": {
         "type": "number"
        },
        "height": {
         "type": "number"
        },
        "w": {
         "type": "number"
        },
        "h": {
         "type": "number"
        }
       }
      },
      {
       "type": "array",
       "items": {
        "type": "number"
       },
       "minItems": 4,
       "maxItems": 4
      }
     ]
    },
    "x": {
     "type": "number",
     "description": "Page-local x (when no rect). Default 72."
    },
    "y": {
     "type": "number",
     "description": "Page-local y, top-left origin (when no rect). Default 72."
    }
   },
   "required": [
    "page",
    "audio_path"
   ]
  }
 },
 {
  "name": "list_markups",
  "description": "The Edit palette's read: every drawing markup (/Square, /Circle, /Line, /Ink) of a page with its whole style — stroke colour, fill (/IC), width, opacity, dash — and whether it was minted this session (only those can be restyled).",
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
  "name": "restyle_markup",
  "description": "The Edit palette's restyle: change ONLY the given fields of a drawing markup (draw_shape / draw_ink) — the core redraws its appearance stream, one \"Restyle Markup\" step. On a text markup (highlight/underline/strike-out) only `stroke` applies (its colour). Markups read from disk are refused by the core with its reason.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    },
    "annotation": {
     "type": "integer",
     "description": "The markup's object number (list_markups / list_annotations)."
    },
    "stroke": {
     "type": "array",
     "description": "[r,g,b] 0…1 stroke colour.",
     "items": {
      "type": "number"
     },
     "minItems": 3
    },
    "fill": {
     "type": "array",
     "description": "[r,g,b] fill, or [] to remove the fill.",
     "items": {
      "type": "number"
     }
    },
    "width": {
     "type": "number",
     "description": "Stroke width in points."
    },
    "opacity": {
     "type": "number",
     "description": "Constant opacity 0…1."
    },
    "dash": {
     "type": "array",
     "description": "Dash pattern, [] = solid (the palette offers [4,2] dashed, [1,2] dotted).",
     "items": {
      "type": "number"
     }
    }
   },
   "required": [
    "page",
    "annotation"
   ]
  }
 },
 {
  "name": "arrange",
  "description": "Object ▸ Arrange for a PDF page object (the Object tool's z-order): the object the Object tool picks at page-local `x`,`y` on `page` moves in the page's paint order. One step labelled with the gesture (\"Bring to Front\", …); the core refuses when there is nowhere to go.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer",
     "description": "0-based page index."
    },
    "x": {
     "type": "number",
     "description": "Page-local x of a point on the object (top-left origin)."
    },
    "y": {
     "type": "number",
     "description": "Page-local y of a point on the object."
    },
    "object": {
     "type": "object",
     "description": "Alternative spelling: {page, x, y}.",
     "properties": {
      "page": {
       "type": "integer"
      },
      "x": {
       "type": "number"
      },
      "y": {
       "type": "number"
      }
     }
    },
    "to": {
     "type": "string",
     "description": "Where to move it.",
     "enum": [
      "front",
      "back",
      "forward",
      "backward"
     ]
    }
   },
   "required": [
    "to"
   ]
  }
 },
 {
  "name": "paint_object",
  "description": "Swatches palette on an Object-tool pick: paint the page object at page-local `x`,`y` — fill or stroke, in device RGB, CMYK or Gray, optional alpha — through the same typed paint funnel (pdfw family 3), one labelled step. Unpainted slots are skipped (a paint is edited, never added); the core's refusal comes back with its reason.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "page": {
     "type": "integer"
    },
    "x": {
     "type": "number"
    },
    "y": {
     "type": "number"
    },
    "target": {
     "type": "string",
     "description": "Default fill.",
     "enum": [
      "fill",
      "stroke"
     ]
    },
    "rgb": {
     "type": "array",
     "description": "[r,g,b] 0…1.",
     "items": {
      "type": "number"
     },
     "minItems": 3
    },
    "cmyk": {
     "type": "array",
     "description": "[c,m,y,k] 0…1.",
     "items": {
      "type": "number"
     },
     "minItems": 4,
     "maxItems": 4
    },
    "gray": {
     "type": "number",
     "description": "0…1."
    },
    "alpha": {
     "type": "number",
     "description": "Opacity 0…1 (alone = an alpha-only change)."
    }
   },
   "required": [
    "page",
    "x",
    "y"
   ]
  }
 },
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
     "description": "[r,g,b] 0…1.",
     "minItems": 3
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
 },
 {
  "name": "account",
  "description": "The vxm account on this computer (Settings ▸ Account), read-only: signed_in (account + session), needs_sign_in_again (a record without a session), session_ended, provider (the road used here: apple, google, microsoft, email), methods (the sign-in methods linked to the account), name and email MASKED (never a full address, never a token or the account link), email_updates and devices from the last profile read (null until Settings ▸ Account or a sign-in read it). `refresh=true` asks the service for the profile again in the background (the answer shows on the next call). Signing in, out or deleting the account is the person's gesture in Settings ▸ Account.",
  "inputSchema": {
   "type": "object",
   "properties": {
    "refresh": {
     "type": "boolean",
     "description": "Read the profile (GET /account/me) again in the background."
    }
   }
  }
 }
]
)vxm");
  return entries;
}

}  // namespace mcp
