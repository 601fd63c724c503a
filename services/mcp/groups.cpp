// The router's groups in their order, each with the tool names it serves in
// this build (tools/list offers only those).
#include "services/mcp/server.h"

namespace mcp {

// The order of these calls is the router's order. The names are plain strings that nothing here
// checks against the handlers, so renaming a tool means changing both its handler and its list. No
// name appears in two groups.
void addBuiltToolGroups(VXMMCPServer& server) {
  // Page edits are split: page_crop and insert_pages belong to the stamping group below. Likewise
  // edit_note is listed with the extension tools, not beside add_note.
  server.addToolGroup(handleDocumentTools,
                      {"open_pdf", "doc_info", "page_text", "list_notes", "add_note", "save", "page_add",
                       "page_delete", "page_duplicate", "page_move", "page_rotate", "extract_pages", "apply_watermark",
                       "remove_watermarks"});
  server.addToolGroup(handleTextAndFormTools,
                      {"form_fields", "fill_form_text", "toggle_form_checkbox", "find_text", "annotate_words",
                       "markup_text", "edit_text", "add_text", "restyle_text"});
  server.addToolGroup(handleAnnotationTools, {"draw_shape", "draw_ink", "add_stamp", "place_image",
                                              "list_annotations", "delete_annotation", "list_fonts"});
  server.addToolGroup(handleStampingTools, {"apply_bates", "apply_header_footer", "page_crop", "insert_pages",
                                            "mark_redaction", "apply_redactions", "remove_redaction_marks",
                                            "ocr_pages"});
  // bookmark_move is the one bookmark tool not listed here; the extension group has it.
  server.addToolGroup(handleBookmarkAndLinkTools,
                      {"separations", "bookmarks", "bookmark_add", "bookmark_rename", "bookmark_delete", "links",
                       "add_link"});
  // Exports are split too: export_image and export_pdf go through handleExtensionTool.
  server.addToolGroup(handleSecurityTools, {"security_info", "apply_security", "signatures", "export_docx",
                                            "export_optimized", "render_page", "compare_page", "undo", "redo"});
  // One entry covers five handlers tried in turn, so a tool added to any of them must also be
  // named here to be offered. For example, "account" is reached after the export, signing, markup
  // and tags handlers each return nullopt.
  server.addToolGroup(handleExtensionTool, {"export_image", "export_pdf", "signing_info", "sign_document",
                                            "sign_all_spots", "signature_appearance", "add_sound_annotation", "list_markups", "restyle_markup", "arrange",
                                            "paint_object", "tags_tree", "set_document_language", "set_display_doc_title",
                                            "set_alt_text", "edit_note", "document_inks", "bookmark_move",
                                            "account"});
}

}  // namespace mcp
