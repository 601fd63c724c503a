/*
 * Turns a request to check, clear or toggle a button into object changes and commits them as one
 * step. toggle_checkbox works out the present state and asks set_checkbox for the opposite.
 * set_checkbox and set_radio choose the field's value and the state of each widget, then pass both
 * to add_button_state. That function appends one rewritten dictionary per usable widget, after two
 * newly drawn streams where the widget has no ON state of its own, and puts /V on the merged
 * widget or on the field. commit_fill is reached only after it returned true, so a refusal
 * discards the partly filled step.
 */
#include "pdf/forms/button_fill.h"

#include <utility>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/unparse.h"
#include "pdf/render/buttons.h"

namespace pdfform {

namespace {

using pdfc::format_number;

// The value is 1 << 14, which is bit 15 in the one-based numbering PDF uses for field flags.
constexpr int64_t kFfNoToggleToOff = 16384;

// The appearance stream of one state, for the live view before saving: the
// dictionary text cut before " /Length" and closed again.
QPDFObjectHandle live_state_stream(pdfm::Doc& doc, const std::string& dict, const std::string& content)
{
    // Relies on generate_appearances writing /Length as the last key: whatever followed it would
    // be lost. For example "<< ... /BBox [ 0 0 12 12 ] /Length 40 >>" becomes "<< ... /BBox [ 0 0
    // 12 12 ] >>".
    const size_t cut = dict.find(" /Length");
    return live_appearance(doc, dict.substr(0, cut) + " >>", content);
}

// Mints the off and on appearances of a w x h button, appends their
// activations and returns the new /AP text; `carried` gets the live pair.
std::string generate_appearances(pdfm::Doc& doc, std::vector<pdfm::Change>& changes, const Field& field,
                                 QPDFObjectHandle stored, const std::string& on, double w, double h,
                                 QPDFObjectHandle& carried)
{
    const bool radio = field.kind == FieldKind::radio;
    // As the renderer draws the box before the fill: a widget whose /N is one
    // stream in the white box and grey border of that appearance, one without
    // an appearance in the colours its /MK names only.
    QPDFObjectHandle stored_ap = stored.isDictionary() ? stored.getKey("/AP") : QPDFObjectHandle::newNull();
    const bool single_stream = stored_ap.isDictionary() && stored_ap.getKey("/N").isStream();
    const pdfi::detail::ToggleStyle style = single_stream ? pdfi::detail::widget_toggle_style(stored, field.da)
                                                          : pdfi::detail::widget_named_style(stored, field.da);
    const std::string off_content = pdfi::detail::toggle_content(radio, false, style, w, h);
    const std::string on_content = pdfi::detail::toggle_content(radio, true, style, w, h);
    // The box starts at 0 0 because w and h are extents; the widget's position on the page plays
    // no part in the stream.
    const std::string head = "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [ 0 0 " + format_number(w) + " " +
                             format_number(h) + " ]";
    // The length counts the content's bytes, so the content has to be complete first. Keep this
    // key last, since live_state_stream cuts the text there.
    const std::string off_dict = head + " /Length " + std::to_string(off_content.size()) + " >>";
    const std::string on_dict = head + " /Length " + std::to_string(on_content.size()) + " >>";
    const int32_t off_row = pdfm::Doc::mint_object(doc, off_dict, off_content, true);
    const int32_t on_row = pdfm::Doc::mint_object(doc, on_dict, on_content, true);
    // These activations enter the list before the widget's own override, which add_button_state
    // pushes only after this function has returned and which refers to the two new objects.
    for (int32_t row : {off_row, on_row}) {
        pdfm::Change show;
        show.kind = pdfm::show_minted;
        show.minted_index = row;
        changes.push_back(show);
    }

    // The other /AP keys are carried over as they were. /N is rebuilt below, while /D and /R are
    // left out because they hold the pressed and rollover looks that went with the former /N.
    std::string ap = "<<";
    QPDFObjectHandle old_ap = stored.getKey("/AP");
    if (old_ap.isDictionary())
        for (const std::string& key : old_ap.getKeys())
            if (key != "/N" && key != "/D" && key != "/R")
                ap += " " + pdfc::format_name(key) + " " + pdfm::unparse_whole(old_ap.getKey(key));
    // The streams are named by the object numbers of their minted rows, so both must have been
    // minted before this text is built.
    ap += " /N << /Off " + ref_text(doc.minted_number(off_row)) + " " + pdfc::format_name(on) + " " +
          ref_text(doc.minted_number(on_row)) + " >> >>";

    // The live pair is all or nothing: if either stream comes back null or something throws,
    // `carried` ends up null. The returned text is unaffected, so such a failure does not stop the
    // change itself.
    carried = QPDFObjectHandle::newNull();
    try {
        QPDFObjectHandle off_live = live_state_stream(doc, off_dict, off_content);
        QPDFObjectHandle on_live = live_state_stream(doc, on_dict, on_content);
        if (!off_live.isNull() && !on_live.isNull()) {
            carried = QPDFObjectHandle::newDictionary();
            carried.replaceKey("/Off", off_live);
            carried.replaceKey(on, on_live);
        }
    } catch (const std::exception&) {
        carried = QPDFObjectHandle::newNull();
    }
    return ap;
}

}  // namespace

// The bounds check lets set_checkbox ask for widget 0 without first looking whether the field has
// widgets; it then gets "/Yes". A radio button at index 2 with no ON state of its own gets "/2".
std::string on_state_name(const Field& field, size_t index)
{
    if (index < field.widgets.size() && !field.widgets[index].on_state.empty())
        return field.widgets[index].on_state;
    if (field.kind == FieldKind::radio)
        return "/" + std::to_string(index);
    return "/Yes";
}

// Works widget by widget, then settles /V. A widget that is also the field takes /V in the same
// override as its /AS; otherwise the field dictionary gets an override of its own. On false the
// widget changes are already in `changes`, so the caller must drop the list, as the callers here
// do by returning before commit_fill.
bool add_button_state(pdfm::Doc& doc, std::vector<pdfm::Change>& changes, const Field& field,
                      const std::string& value, const WidgetState& state, FillResult& result, std::string& error)
{
    const std::string v_text = pdfc::format_name(value);
    // True once a merged widget's override carries /V; it decides whether the field dictionary
    // must be rewritten after the loop.
    bool v_written = false;
    for (size_t i = 0; i < field.widgets.size(); ++i) {
        const Widget& wd = field.widgets[i];
        QPDFObjectHandle stored = stored_widget(doc, wd);
        if (stored.isNull())
            continue;

        // Build on the session's text of the widget, so that an earlier
        // step's drawn appearances stay.
        QPDFObjectHandle base = stored;
        // The live /N left by an earlier override of this widget, if there is one. It is handed on
        // below so that a change of /AS alone does not lose it.
        QPDFObjectHandle candidate = QPDFObjectHandle::newNull();
        auto it = doc.overrides.find(wd.objgen);
        if (it != doc.overrides.end() && !it->second.text.empty()) {
            try {
                // Text that fails to parse, or parses to something other than a dictionary, leaves
                // `base` at the stored widget.
                QPDFObjectHandle parsed = QPDFObjectHandle::parse(doc.qpdf.get(), it->second.text, "pdfform::btnbase");
                if (parsed.isDictionary())
                    base = parsed;
            } catch (const std::exception&) {
            }
            QPDFObjectHandle prev = it->second.object;
            if (prev.isDictionary()) {
                QPDFObjectHandle ap = prev.getKey("/AP");
                if (ap.isDictionary())
                    candidate = ap.getKey("/N");
            }
        }

        // The state is asked for by widget index, which is how one button of a radio group can be
        // on while the others get "/Off".
        std::vector<std::pair<std::string, std::string>> set = {{"/AS", pdfc::format_name(state(i))}};
        if (wd.merged) {
            set.emplace_back("/V", v_text);
            v_written = true;
        }
        QPDFObjectHandle carried = QPDFObjectHandle::newNull();
        // The widget already has a state dictionary with an ON entry, so switching /AS is enough
        // and /AP stays as it is.
        if (wd.normal_ap_is_states && !wd.on_state.empty()) {
            if (candidate.isDictionary())
                carried = candidate;
        } else if (wd.has_rect && wd.rect[2] - wd.rect[0] > 0 && wd.rect[3] - wd.rect[1] > 0) {
            // A rectangle of [10 20 22 32] gives a 12 x 12 appearance; a zero or negative extent
            // goes to the branch below instead. The call also fills `carried` for the override
            // that follows.
            set.emplace_back("/AP", generate_appearances(doc, changes, field, stored, on_state_name(field, i),
                                                         wd.rect[2] - wd.rect[0], wd.rect[3] - wd.rect[1], carried));
        } else {
            // The widget cannot show the state; /V may still have been
            // meant for it.
            if (wd.merged)
                v_written = false;
            // Everything gathered in `set` is dropped, so this widget gets no override and is not
            // counted. With the flag cleared, /V goes through the field dictionary after the loop.
            continue;
        }
        changes.push_back(override_change(doc, wd.objgen, dict_text(base, set, {}), carried));
        ++result.widget_count;
    }
    // Placed ahead of the early return so that it runs whether /V went on a widget or still has to
    // go on the field.
    add_standard_da_font(doc, changes, field);
    if (v_written)
        return true;
    // A lookup that throws leaves this null and ends in the same refusal as an object that is not
    // a dictionary.
    QPDFObjectHandle fd = QPDFObjectHandle::newNull();
    try {
        fd = doc.qpdf->getObject(field.objgen);
    } catch (const std::exception&) {
    }
    if (!fd.isDictionary()) {
        error = "the field dictionary is unreadable";
        return false;
    }
    changes.push_back(override_change(doc, field.objgen, dict_text(fd, {{"/V", v_text}}, {}),
                                      QPDFObjectHandle::newNull()));
    return true;
}

FillResult set_checkbox(pdfm::Doc& doc, std::string_view name, bool checked)
{
    static const FillOp op{"toggle checkbox", FieldKind::checkbox, " field, not a checkbox", true, false};
    FillFrame frame = open_fill(doc, op, name);
    // The refusal has to be tested before frame.field() is used.
    if (frame.refusal)
        return *frame.refusal;
    const Field& field = frame.field();
    const std::string value = checked ? on_state_name(field, 0) : "/Off";
    pdfm::Step step;
    step.label = checked ? "Check Box" : "Uncheck Box";
    FillResult result;
    std::string error;
    // An exception while the changes are built becomes a refusal; `step` is local, so the changes
    // gathered so far go with it.
    try {
        if (!add_button_state(doc, step.changes, field, value, [&](size_t) { return value; }, result, error))
            return refuse("toggle checkbox: " + error);
    } catch (const std::exception& e) {
        return refuse(std::string("toggle checkbox: ") + e.what());
    }
    return commit_fill(doc, "toggle checkbox", std::move(step), std::move(result));
}

FillResult toggle_checkbox(pdfm::Doc& doc, std::string_view name)
{
    // No form check and no fillable check here: set_checkbox makes them.
    const Form form = read(doc);
    const Field* found = find_field(form, name);
    const std::string quoted = "\"" + std::string(name) + "\"";
    if (!found)
        return refuse("toggle checkbox: no field named " + quoted);
    if (found->kind != FieldKind::checkbox)
        return refuse("toggle checkbox: " + quoted + " is a " + kind_name(static_cast<int32_t>(found->kind)) +
                      " field, not a checkbox");
    const Field& field = *found;
    // Starts from unchecked, so a box with neither a value nor a usable appearance state is
    // checked by the toggle.
    bool checked = false;
    if (field.has_value && !field.widgets.empty() && !field.widgets[0].on_state.empty())
        checked = field.value == field.widgets[0].on_state;
    // What is shown outranks /V: the first widget with a state appearance, an /AS and an ON state
    // settles it. With /V "/Yes" but /AS "/Off" the box counts as unchecked, and toggling checks
    // it.
    for (const Widget& wd : field.widgets) {
        if (wd.normal_ap_is_states && !wd.appearance_state.empty() && !wd.on_state.empty()) {
            checked = wd.appearance_state == wd.on_state;
            break;
        }
    }
    return set_checkbox(doc, name, !checked);
}

FillResult set_radio(pdfm::Doc& doc, std::string_view name, int32_t widget_index)
{
    static const FillOp op{"select radio", FieldKind::radio, " field, not a radio group", true, false};
    FillFrame frame = open_fill(doc, op, name);
    if (frame.refusal)
        return *frame.refusal;
    const Field& field = frame.field();
    const size_t count = field.widgets.size();
    // A group of three accepts 0 to 2, and a group without widgets refuses every index. Past this
    // test the cast and the indexing below are in range.
    if (widget_index < 0 || static_cast<size_t>(widget_index) >= count)
        return refuse("select radio: widget index " + std::to_string(widget_index) +
                      " is out of range (the group has " + std::to_string(count) + " buttons)");
    const size_t chosen = static_cast<size_t>(widget_index);
    const std::string on = on_state_name(field, chosen);
    // What the button shows decides, as for a checkbox: a file whose /V names
    // another button than the one shown on would otherwise take a click on
    // a button shown off for one on it already.
    bool selected = field.has_value && field.value == on;
    const Widget& shown = field.widgets[chosen];
    if (shown.normal_ap_is_states && !shown.appearance_state.empty() && !shown.on_state.empty())
        selected = shown.appearance_state == on;
    FillResult result;
    // Clicking the lit button of a group that may not be turned off succeeds without reaching
    // commit_fill.
    if (selected && (field.ff & kFfNoToggleToOff) != 0) {
        result.ok = true;
        result.unchanged = 1;
        return result;
    }
    pdfm::Step step;
    std::string value;
    WidgetState state;
    // Clearing sends "/Off" to all the buttons as well as to /V.
    if (selected) {
        value = "/Off";
        step.label = "Clear Radio Button";
        state = [](size_t) { return std::string("/Off"); };
    } else {
        value = on;
        step.label = "Select Radio Button";
        // Captures copies, so the function does not depend on these locals. Choosing index 1 of
        // three buttons gives "/Off", the ON name, "/Off".
        state = [chosen, on](size_t i) { return i == chosen ? on : std::string("/Off"); };
    }
    std::string error;
    try {
        if (!add_button_state(doc, step.changes, field, value, state, result, error))
            return refuse("select radio: " + error);
    } catch (const std::exception& e) {
        return refuse(std::string("select radio: ") + e.what());
    }
    return commit_fill(doc, "select radio", std::move(step), std::move(result));
}

}  // namespace pdfform
