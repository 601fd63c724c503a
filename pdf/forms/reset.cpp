/*
 * Runs a push button's reset action: it works out which fields the action covers, finds the
 * default of each and hands those that differ to the writer for their kind. The writers append to
 * one shared Step and add to one FillResult, which go to commit_fill after the last field, so a
 * writer's failure halfway returns before anything is committed. Fields already at their default
 * are left alone, and fields that differ but cannot be written are counted as skipped.
 * Dictionaries are read through doc.overrides for defaults, actions and signature values.
 */
#include "pdf/forms/reset.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/forms/button_fill.h"
#include "pdf/forms/list_fill.h"
#include "pdf/forms/text_fill.h"

namespace pdfform {

namespace {

// Turns a failed read into null, which the callers' dictionary tests then treat as absent.
QPDFObjectHandle lookup(pdfm::Doc& doc, QPDFObjGen ref)
{
    try {
        return doc.qpdf->getObject(ref);
    } catch (const std::exception&) {
        return QPDFObjectHandle::newNull();
    }
}

// The first /DV up the field's /Parent chain, or null.
QPDFObjectHandle default_value(pdfm::Doc& doc, const Field& field)
{
    QPDFObjectHandle cur = lookup(doc, field.objgen);
    std::set<QPDFObjGen> seen;
    // Two guards end a damaged chain: the set stops a loop of indirect objects, and the level
    // limit stops the rest, such as direct dictionaries, which have no object number to remember.
    for (int32_t level = 0; level < kMaxParentChain; ++level) {
        if (!cur.isDictionary())
            break;
        if (cur.isIndirect() && !seen.insert(cur.getObjGen()).second)
            break;
        // Goes through the overrides so that a /DV or /Parent changed in this session is the one
        // seen.
        QPDFObjectHandle eff = effective_dict(doc.overrides, cur);
        QPDFObjectHandle dv = dict_key(eff, "/DV");
        if (!dv.isNull())
            return dv;
        cur = resolve(doc, dict_key(eff, "/Parent"));
    }
    return QPDFObjectHandle::newNull();
}

// The reset action of the first widget that has one, or null.
QPDFObjectHandle reset_action(pdfm::Doc& doc, const Field& button)
{
    // An unreadable widget is passed over, so a later one can still supply the action. A widget
    // whose action is of another type does not end the search either.
    for (const Widget& wd : button.widgets) {
        QPDFObjectHandle w;
        try {
            w = doc.qpdf->getObject(wd.objgen);
        } catch (const std::exception&) {
            continue;
        }
        QPDFObjectHandle a = resolve(doc, dict_key(effective_dict(doc.overrides, w), "/A"));
        QPDFObjectHandle s = dict_key(a, "/S");
        if (s.isName() && s.getName() == "/ResetForm")
            return a;
    }
    return QPDFObjectHandle::newNull();
}

std::string string_text(QPDFObjectHandle s)
{
    return s.isString() ? s.getUTF8Value() : std::string();
}

}  // namespace

FillResult push_button(pdfm::Doc& doc, std::string_view name)
{
    static const FillOp op{"push button", FieldKind::pushbutton, " field, not a push button", true, true};
    FillFrame frame = open_fill(doc, op, name);
    if (frame.refusal)
        return *frame.refusal;
    const Form& form = frame.form;
    const Field& button = frame.field();
    QPDFObjectHandle action;
    try {
        action = reset_action(doc, button);
    } catch (const std::exception&) {
        action = QPDFObjectHandle::newNull();
    }
    if (action.isNull())
        return refuse("push button: the /ResetForm action dictionary is unreadable");

    QPDFObjectHandle flags = dict_key(action, "/Flags");
    // The lowest bit turns the list round: the named fields are the ones left out.
    const bool exclude = flags.isInteger() && (flags.getIntValue() & 1) != 0;
    QPDFObjectHandle listed = dict_key(action, "/Fields");
    const bool has_list = listed.isArray();
    std::set<size_t> targets;
    if (has_list) {
        const int n = std::min<int>(listed.getArrayNItems(), static_cast<int>(kMaxArrayElements));
        for (int k = 0; k < n; ++k) {
            QPDFObjectHandle e = listed.getArrayItem(k);
            for (size_t i = 0; i < form.fields.size(); ++i) {
                const Field& f = form.fields[i];
                bool match = false;
                // The string test comes first, so a reference to a string object still counts as a
                // name. Other references may point at the field or at one of its widgets, and both
                // select the whole field.
                if (e.isString()) {
                    match = f.name == e.getUTF8Value();
                } else if (e.isIndirect()) {
                    const QPDFObjGen g = e.getObjGen();
                    match = f.objgen == g;
                    for (const Widget& wd : f.widgets)
                        match = match || wd.objgen == g;
                }
                if (match)
                    targets.insert(i);
            }
        }
    }

    pdfm::Step step;
    step.label = "Reset Form";
    FillResult result;
    // A set, so that a page with several reset fields is reported once, in ascending row order.
    std::set<int32_t> touched;
    int32_t reset = 0, skipped = 0;
    for (size_t i = 0; i < form.fields.size(); ++i) {
        const Field& f = form.fields[i];
        if (&f == &button || f.kind == FieldKind::pushbutton)
            continue;
        // With fields A, B, C and a list of A, flag 0 resets A and flag 1 resets B and C. Without
        // a list the flag has no effect and no field is left out here; an empty list with flag 0
        // resets nothing.
        if (has_list && (targets.count(i) != 0) == exclude)
            continue;
        QPDFObjectHandle dv = default_value(doc, f);
        bool wrote = false;
        std::string reason;
        bool ok = true;
        try {
            switch (f.kind) {
            case FieldKind::checkbox:
            case FieldKind::radio: {
                // A missing default, or one that is not a name, means off.
                std::string t = dv.isName() ? dv.getName() : "/Off";
                int32_t chosen = -1;
                for (size_t w = 0; w < f.widgets.size() && chosen < 0; ++w)
                    if (on_state_name(f, w) == t)
                        chosen = static_cast<int32_t>(w);
                // A default naming a state that no widget has cannot be shown, so it falls back to
                // off.
                if (t != "/Off" && chosen < 0)
                    t = "/Off";
                // A stored value that is not a name counts as off.
                const std::string current =
                    f.has_value && !f.value.empty() && f.value[0] == '/' ? f.value : std::string("/Off");
                // Compared before the fillable test, so a locked field that already has its
                // default is not counted as skipped. The break leaves the switch, not the loop
                // over fields.
                if (current == t)
                    break;
                if (!f.fillable) {
                    ++skipped;
                    break;
                }
                // Turns on the first matching widget alone; another widget with the same state
                // name is set to /Off.
                auto state = [chosen, t](size_t w) {
                    return chosen >= 0 && w == static_cast<size_t>(chosen) ? t : std::string("/Off");
                };
                ok = add_button_state(doc, step.changes, f, t, state, result, reason);
                wrote = ok;
                break;
            }
            case FieldKind::text: {
                bool has = false;
                // Without a /DV the field goes back to empty text.
                const std::string d = dv.isNull() ? std::string() : value_text(dv, has, doc.limits.max_decoded_stream);
                const std::string current = f.has_value ? f.value : std::string();
                if (current == d)
                    break;
                std::string why;
                // A default longer than /MaxLen skips this field instead of refusing the whole
                // reset; `why` is not reported.
                if (!f.fillable || !check_max_len(f, d, why)) {
                    ++skipped;
                    break;
                }
                ok = add_text_appearance(doc, step, f, d, result, reason);
                wrote = ok;
                break;
            }
            case FieldKind::combo: {
                bool has = false;
                const std::string d = dv.isNull() ? std::string() : value_text(dv, has, doc.limits.max_decoded_stream);
                // Combo boxes are not written; one counts as skipped when its value differs from
                // the default.
                if ((f.has_value ? f.value : std::string()) != d)
                    ++skipped;
                break;
            }
            case FieldKind::list: {
                std::vector<std::string> texts;
                if (dv.isString()) {
                    texts.push_back(dv.getUTF8Value());
                } else if (dv.isArray()) {
                    const int n = std::min<int>(dv.getArrayNItems(), static_cast<int>(kMaxArrayElements));
                    for (int k = 0; k < n; ++k)
                        if (dv.getArrayItem(k).isString())
                            texts.push_back(string_text(dv.getArrayItem(k)));
                }
                std::vector<int32_t> sel;
                // Defaults are matched to export values, the first match winning, and unknown ones
                // are ignored. With exports a, b, c the default [c x a] gives 2, 0, sorted below
                // to 0, 2, the order that add_list_appearance requires.
                for (const std::string& t : texts) {
                    auto it = std::find(f.option_values.begin(), f.option_values.end(), t);
                    if (it != f.option_values.end())
                        sel.push_back(static_cast<int32_t>(it - f.option_values.begin()));
                }
                std::sort(sel.begin(), sel.end());
                sel.erase(std::unique(sel.begin(), sel.end()), sel.end());
                // Equal selections are normally nothing to do. When both are empty but a value is
                // still stored, one that matches no option, the field is written all the same so
                // that the value is cleared.
                if (sel == f.selected && !(sel.empty() && !f.value.empty()))
                    break;
                if (!f.fillable) {
                    ++skipped;
                    break;
                }
                ok = add_list_appearance(doc, step, f, sel, result, reason);
                wrote = ok;
                break;
            }
            case FieldKind::signature: {
                QPDFObjectHandle fd;
                try {
                    fd = doc.qpdf->getObject(f.objgen);
                } catch (const std::exception&) {
                    break;
                }
                // A signature field with a value is signed; it is left as it is and counted.
                if (!dict_key(effective_dict(doc.overrides, fd), "/V").isNull())
                    ++skipped;
                break;
            }
            default:
                break;
            }
        } catch (const std::exception& e) {
            // An exception joins the ordinary failure path, so the refusal names the field in both
            // cases.
            ok = false;
            reason = e.what();
        }
        if (!ok)
            return refuse("reset form: field \"" + f.name + "\": " + reason);
        if (wrote) {
            for (const Widget& wd : f.widgets)
                if (wd.page_row != -1)
                    touched.insert(wd.page_row);
            ++reset;
        }
    }
    result.reset_count = reset;
    result.skipped_count = skipped;
    result.pages.assign(touched.begin(), touched.end());
    return commit_fill(doc, "reset form", std::move(step), std::move(result));
}

}  // namespace pdfform
