// The web editor engine's answers for named text styles: its page keeps no
// style resources, so every create and edit is refused with the reason.
#include <string>

#include <nlohmann/json.hpp>

#include "engines/core/web_engine.h"

void VXMEditorJS::js_char_style_create_a(const VXMJSON&, VXMCompletion<VXMJSON> done) {
  answer(std::move(done),
         vxm_style_refusal("This document has no style resources, so a named character style cannot be created."));
}

void VXMEditorJS::js_char_style_edit_a(const std::string&, const VXMJSON&, VXMCompletion<VXMJSON> done) {
  answer(std::move(done),
         vxm_style_refusal("This document has no style resources, so a named character style cannot be edited."));
}

void VXMEditorJS::js_para_style_create_a(const VXMJSON&, VXMCompletion<VXMJSON> done) {
  answer(std::move(done),
         vxm_style_refusal("This document has no style resources, so a named paragraph style cannot be created."));
}

void VXMEditorJS::js_para_style_edit_a(const std::string&, const VXMJSON&, VXMCompletion<VXMJSON> done) {
  answer(std::move(done),
         vxm_style_refusal("This document has no style resources, so a named paragraph style cannot be edited."));
}
