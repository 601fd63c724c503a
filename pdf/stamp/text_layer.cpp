/*
 * Adds recognised lines to a page as invisible text, so that the words can be found and selected
 * over a scanned image. Each line is encoded to WinAnsi bytes, measured, and given a text matrix
 * that stretches it over its box, with the page's leftover transformation undone. The layer is
 * then parsed together with the page's own operators and checked before one history step adds it,
 * either at the end of the content or beside stored streams that must stay as they are.
 * Eligibility and word-count helpers let a caller judge a page beforehand.
 */
#include "pdf/stamp/text_layer.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/edit/resources.h"
#include "pdf/edit/segment.h"
#include "pdf/edit/toolkit.h"
#include "pdf/edit/verify.h"
#include "pdf/fonts/std14_widths.h"
#include "pdf/text/page_runs.h"
#include "platform/tolvendi/code_point.h"

namespace pdfm {

namespace {

// The characters WinAnsiEncoding places at 128..159.
struct WinAnsiExtra {
    uint32_t code_point;
    unsigned char code;
};
// Every code point here is above 255, so none competes with the ranges to_winansi copies directly.
// Each appears once, which matters because the search there does not stop at a match.
constexpr WinAnsiExtra kWinAnsiExtras[] = {
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
    {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
    {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
    {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
    {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
};

// The six white-space characters of PDF syntax; a vertical tab is not among them.
bool pdf_space(char c)
{
    return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// A regular character runs on into the next one, while white space and delimiters end a token.
// write_text_layer uses this to see whether its first operator would stick to the page's last.
bool regular_char(char c)
{
    switch (c) {
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
        return false;
    default:
        return !pdf_space(c);
    }
}

// Accepts a font only if the layer's bytes mean the same in it: a standard Type1 font with plain
// WinAnsiEncoding. An encoding dictionary is refused since it may remap codes, and own widths or a
// descriptor since they may depart from the standard metrics.
bool reusable_font(QPDFObjectHandle f)
{
    static const char* const names[] = {"/Helvetica",        "/Helvetica-Bold",   "/Helvetica-Oblique",
                                        "/Helvetica-BoldOblique", "/Times-Roman",  "/Times-Bold",
                                        "/Times-Italic",      "/Times-BoldItalic", "/Courier",
                                        "/Courier-Bold",      "/Courier-Oblique",  "/Courier-BoldOblique"};
    if (!f.isDictionary() || f.hasKey("/Widths") || f.hasKey("/FontDescriptor"))
        return false;
    QPDFObjectHandle subtype = f.getKey("/Subtype"), encoding = f.getKey("/Encoding"), base = f.getKey("/BaseFont");
    if (!subtype.isName() || subtype.getName() != "/Type1" || !encoding.isName() ||
        encoding.getName() != "/WinAnsiEncoding" || !base.isName())
        return false;
    for (const char* n : names)
        if (base.getName() == n)
            return true;
    return false;
}

}  // namespace

// The bounds check comes first because the later ones index rows. On success reason is left as it
// was.
bool recognition_page_eligible(Doc& doc, int32_t row, std::string* reason)
{
    auto say = [&](const char* text) {
        if (reason)
            *reason = text;
        return false;
    };
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
        return say("no such page");
    const PageRow& r = doc.rows[static_cast<size_t>(row)];
    if (r.deleted)
        return say("the page is deleted");
    if (r.added_in_session)
        return say("a blank/duplicate/imported page has no pristine content stream");
    return true;
}

// Counts runs of non-blank bytes, so "Total  12" gives 2. False means either no words or no usable
// page; the count is zeroed first and so is 0 in both cases. A non-breaking space does not split a
// word.
bool page_text_words(Doc& doc, int32_t row, int64_t* words)
{
    if (words)
        *words = 0;
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size() || doc.rows[static_cast<size_t>(row)].deleted)
        return false;
    const std::string text = pdft::page_plain_text(pdft::extract_page_runs(doc, row, nullptr));
    int64_t count = 0;
    bool in_word = false;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!blank && !in_word)
            ++count;
        in_word = !blank;
    }
    if (words)
        *words = count;
    return count > 0;
}

// Empty text succeeds with an empty list. After a failure the list holds the code points read
// before the bad byte.
bool decode_utf8(const std::string& text, std::vector<uint32_t>& out)
{
    out.clear();
    for (std::string_view rest = text; !rest.empty();) {
        const tolvendi::Utf8Step step = tolvendi::next_utf8(rest);
        if (!step.valid)
            return false;
        out.push_back(step.code_point);
        rest.remove_prefix(step.length);
    }
    return true;
}

// Writes exactly one byte per code point, which lets helvetica_em_width walk both lists with one
// index. The error is a bare fragment such as U+4E2D, for the caller to put into its own sentence.
bool to_winansi(const std::string& text, std::string& bytes, std::string* error)
{
    bytes.clear();
    std::vector<uint32_t> cps;
    if (!decode_utf8(text, cps)) {
        if (error)
            *error = "malformed UTF-8";
        return false;
    }
    for (const uint32_t cp : cps) {
        if ((cp >= 32 && cp <= 126) || (cp >= 160 && cp <= 255)) {
            bytes += static_cast<char>(cp);
            continue;
        }
        bool found = false;
        for (const WinAnsiExtra& e : kWinAnsiExtras)
            if (e.code_point == cp) {
                bytes += static_cast<char>(e.code);
                found = true;
            }
        if (!found) {
            if (error) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
                *error = buf;
            }
            return false;
        }
    }
    return true;
}

// Gives the width in ems, so the caller can scale it to any length. The table is indexed by code
// point, which equals the byte up to 255. Characters such as U+2013 lie beyond it, count as half
// an em and raise no_width, which is added to and never reset here.
double helvetica_em_width(const std::string& bytes, const std::vector<uint32_t>& code_points, int32_t& no_width)
{
    const int16_t* table = standard14_widths("Helvetica");
    double sum = 0;
    for (size_t i = 0; i < bytes.size() && i < code_points.size(); ++i) {
        const uint32_t cp = code_points[i];
        if (table && cp >= 32 && cp <= 255 && table[cp - 32] >= 1) {
            sum += table[cp - 32] / 1000.0;
        } else {
            sum += 0.5;
            ++no_width;
        }
    }
    return sum;
}

std::string pdf_literal_octal(const std::string& bytes)
{
    std::string out = "(";
    for (const unsigned char c : bytes) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32 || c > 126) {
            char buf[8];
            // Always three digits, so a digit that follows is not read as part of the escape: byte
            // 0xE9 becomes \351. The layer thus stays printable ASCII.
            std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned>(c));
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + ")";
}

TextLayerResult text_layer_refusal(const std::string& message)
{
    TextLayerResult r;
    r.error = "pdf: " + message;
    return r;
}

// Runs in stages: checks the page, inverts its final matrix, builds the text, finds a font, proves
// the result by parsing it again, then commits. The commit comes last in both branches, so a
// refusal leaves no step in the history. Lines that cannot be written are skipped and counted
// rather than failing the page.
TextLayerResult write_text_layer(Doc& doc, int32_t row, const std::vector<RecognizedLine>& lines)
{
    std::string reason;
    if (!recognition_page_eligible(doc, row, &reason))
        return text_layer_refusal("recognize text: " + reason);
    try {
        // The page must be parsed before its content is read below.
        if (!parse_page(doc, row, &reason))
            return text_layer_refusal("recognize text: content parse failed: " + reason);
        PageRow& page = doc.rows[static_cast<size_t>(row)];
        // Holding a share of the content keeps it alive while ops refers into it.
        const std::shared_ptr<pdfc::ContentList> content = page.content;
        const std::vector<pdfc::Op>& ops = content->ops;

        // On a page whose stored content does not decode whole (or that
        // holds marks added beside it already) the layer goes beside the
        // stored streams, which keep every byte, after the Q that closes
        // them (see pdfw::verify_and_commit_beside).
        const bool beside = pdfw::marks_go_beside(doc, row);
        // True until something has been placed beside the stored streams. Only then are the
        // enclosing operators needed, so for later layers open and close stay empty.
        const bool fresh = page.beside_head == 0 && page.beside_tail == 0;
        std::vector<pdfc::Op> open, close;
        if (beside && fresh && !pdfw::beside_hold(*content, open, close))
            return text_layer_refusal("recognize text: the authored q/Q did not parse");

        // The matrix in force after the page's last operator (and the Q
        // that closes the stored content).
        const pdfc::Matrix m = pdfw::matrix_after(ops, !open.empty());
        // A page may end with a transformation still in force, and the layer inherits it. It can
        // be cancelled only if it has an inverse, hence the test for a near-zero determinant.
        const double det = m[0] * m[3] - m[2] * m[1];
        if (!std::isfinite(det) || std::fabs(det) < 1e-12)
            return text_layer_refusal(
                "recognize text: the graphics state left at the end of the page has a singular matrix");
        // With a final matrix of 2 0 0 2 10 20 the determinant is 4 and the inverse is 0.5 0 0 0.5
        // -5 -10. A target of (110, 220) is then written as (50, 100), which the page's matrix
        // brings back to (110, 220).
        const pdfc::Matrix inv{m[3] / det, -m[1] / det, -m[2] / det, m[0] / det,
                               (m[2] * m[5] - m[3] * m[4]) / det, (m[1] * m[4] - m[0] * m[5]) / det};

        TextLayerResult result;
        // Counts every skipped line but keeps the reason for the first one only.
        auto skip = [&](const std::string& why) {
            ++result.skipped;
            if (result.first_skip.empty())
                result.first_skip = why;
        };
        const int32_t R = page.rotation;
        // Quarter turns use exact values, so no rounding residue from cos or sin reaches the
        // matrices. Any other rotation is treated as upright.
        const double cR = R == 90 ? 0 : R == 180 ? -1 : R == 270 ? 0 : 1;
        const double sR = R == 90 ? 1 : R == 270 ? -1 : 0;
        const auto num = [](double v) { return pdfc::format_number(v + 0.0); };
        std::string body;
        for (const RecognizedLine& line : lines) {
            if (line.text.empty()) {
                skip("empty text");
                continue;
            }
            if (!std::isfinite(line.x0) || !std::isfinite(line.y0) || !std::isfinite(line.x1) ||
                !std::isfinite(line.y1) || !(line.x0 < line.x1) || !(line.y0 < line.y1)) {
                skip("degenerate line box");
                continue;
            }
            std::string bytes, error;
            if (!to_winansi(line.text, bytes, &error)) {
                skip("WinAnsiEncoding cannot write " + error);
                continue;
            }
            std::vector<uint32_t> cps;
            // The result needs no check: to_winansi has just decoded the same text successfully.
            decode_utf8(line.text, cps);
            const bool turned = R == 90 || R == 270;
            // L is the box's length along the reading direction and T its thickness across it; on
            // a quarter-turned page these are the user-space height and width.
            const double L = turned ? line.y1 - line.y0 : line.x1 - line.x0;
            const double T = turned ? line.x1 - line.x0 : line.y1 - line.y0;
            int32_t no_width = 0;
            const double W = helvetica_em_width(bytes, cps, no_width);
            if (!(W > 0)) {
                skip("the line measures zero");
                continue;
            }
            // The font is set at size 1, so the matrix carries the real size. A line measuring 10
            // em in a box 200 pt long gets s = 20, while the height is scaled by T on its own.
            const double s = L / W;
            if (!std::isfinite(s) || !(s > 0) || !std::isfinite(T) || !(T > 0)) {
                skip("degenerate line scale");
                continue;
            }
            // Counted after the last possible skip, so lines holds just those that were written.
            result.glyphs_without_width += no_width;
            ++result.lines;
            // The baseline is an offset from the box's lower edge as read, not a page coordinate.
            // Without a usable one it is set at 0.207 of the thickness: 2.07 pt for a 10 pt line.
            const double delta = line.has_baseline && std::isfinite(line.baseline) ? line.baseline : 0.207 * T;
            // The start point is the box corner where reading begins, moved in by delta. At 90 the
            // text runs up the page with its feet towards the right side, so it starts at the
            // bottom and just inside x1.
            double ox = line.x0, oy = line.y0 + delta;
            if (R == 90)
                ox = line.x1 - delta, oy = line.y0;
            else if (R == 180)
                ox = line.x1, oy = line.y1 - delta;
            else if (R == 270)
                ox = line.x0 + delta, oy = line.y1;
            // u is the step for one em along the line and v the step for one em up from it. At 90
            // with s = 20 and T = 12 they are (0, 20) and (-12, 0).
            const double ux = cR * s, uy = sR * s, vx = -sR * T, vy = cR * T;
            // Both vectors and the start point go through the inverse; only the start point takes
            // its translation, since directions do not move.
            const double A = inv[0] * ux + inv[2] * uy, B = inv[1] * ux + inv[3] * uy;
            const double C = inv[0] * vx + inv[2] * vy, D = inv[1] * vx + inv[3] * vy;
            const double E = inv[0] * ox + inv[2] * oy + inv[4], F = inv[1] * ox + inv[3] * oy + inv[5];
            // Tm replaces the text matrix instead of adding to it, so each line stands alone and a
            // skipped one does not shift the next.
            body += num(A) + " " + num(B) + " " + num(C) + " " + num(D) + " " + num(E) + " " + num(F) + " Tm\n" +
                    pdf_literal_octal(bytes) + " Tj\n";
        }
        // Nothing to write still counts as success, with no label and no history step. This comes
        // before the font search so that no font object is made for an empty layer.
        if (result.lines == 0) {
            result.ok = true;
            return result;
        }

        // A standard font the page already has, or a new one.
        std::vector<Change> changes;
        for (const auto& [name, entry] : page.names.font) {
            if (reusable_font(entry.object)) {
                result.font = name;
                break;
            }
        }
        if (result.font.empty()) {
            const std::string dict = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
            const int32_t minted = Doc::mint_object(doc, dict, "", false);
            result.font = "/VX_OCR_x";
            // The name must be new to the page: taking over one in use would change the font of
            // the page's own text. The tries run /VX_OCR, /VX_OCR1, /VX_OCR2 and so on.
            for (int n = 0; n <= 99999; ++n) {
                const std::string candidate = n == 0 ? "/VX_OCR" : "/VX_OCR" + std::to_string(n);
                if (!page.names.font.count(candidate)) {
                    result.font = candidate;
                    break;
                }
            }
            QPDFObjectHandle parsed;
            std::string error;
            if (!pdfw::parse_authored_object(doc, dict, parsed, error))
                return text_layer_refusal("recognize text: session font object failed: " + error);
            // The font changes are collected in the same list as the content change, so they are
            // committed as one step.
            changes.push_back(pdfw::activate_minted_change(minted));
            changes.push_back(
                pdfw::add_resource_change(doc, row, res_font, result.font, parsed, QPDFObjGen(), true, minted));
            result.new_font = true;
        }

        // Render mode 3 paints nothing but keeps the text selectable. The page may leave spacing,
        // scaling or rise set, which would spoil the measured fit, so they are reset here; q and Q
        // keep these settings from reaching anything drawn later.
        std::string layer = "q\nBT\n3 Tr\n" + pdfc::format_name(result.font) + " 1 Tf\n0 Tc 0 Tw 100 Tz 0 TL 0 Ts\n" +
                            body + "ET\nQ\n";
        if (beside) {
            // The line feed parts the layer from what precedes it: a page ending in Q followed
            // directly by q would be read as the single token Qq. Beside stored streams it is
            // always added.
            layer.insert(layer.begin(), '\n');
        } else if (!ops.empty()) {
            const std::string_view last = ops.back().span();
            if (!last.empty() && regular_char(last.back()))
                layer.insert(layer.begin(), '\n');
        }
        const pdfc::ContentList parsed_layer = pdfc::parse_bytes(layer.data(), layer.size());
        if (parsed_layer.error || !parsed_layer.error_message.empty() || parsed_layer.ops.empty())
            return text_layer_refusal("recognize text: the authored text layer did not parse");

        if (beside) {
            // Assembled in drawing order purely for checking: the hold, the page's operators, the
            // closing Q, then the layer. The commit passes on the separate pieces.
            std::string candidate;
            pdfc::append_spans(open, 0, open.size(), candidate);
            pdfc::append_spans(ops, 0, ops.size(), candidate);
            pdfc::append_spans(close, 0, close.size(), candidate);
            pdfc::append_spans(parsed_layer.ops, 0, parsed_layer.ops.size(), candidate);
            if (!fresh)
                candidate += content->trailing;
            // The spans must join back into the same bytes. Bad tokens are compared with the
            // page's own number, not with zero, because a damaged page may have some already.
            pdfc::ContentList again = pdfc::parse_bytes(std::make_shared<const std::string>(candidate));
            if (pdfc::join_spans(again) != candidate || again.bad_tokens > content->bad_tokens)
                return text_layer_refusal("recognize text: the candidate content does not round-trip");
            // Two operators that fused at a seam would make the total fall short.
            if (again.ops.size() != open.size() + ops.size() + close.size() + parsed_layer.ops.size())
                return text_layer_refusal("recognize text: the added ops did not tokenize apart from the page's own");
            // The page's operators sit after the opening ones, so the index is shifted by their
            // number.
            for (size_t i = 0; i < ops.size(); ++i)
                if (again.ops[i + open.size()].code != ops[i].code)
                    return text_layer_refusal("recognize text: adding re-read one of the page's own operators");
            Change add;
            add.kind = content_beside;
            add.content_page = row;
            add.content_added = parsed_layer.ops;
            // Moved from only now, because the checks above still read the sizes of open and
            // close.
            add.beside_open = std::move(open);
            add.beside_close = std::move(close);
            if (fresh)
                add.beside_trailing = content->trailing;
            changes.push_back(std::move(add));
            Doc::history(doc).commit(doc, Step{"Recognize Text", std::move(changes)});
            result.ok = true;
            result.label = "Recognize Text";
            return result;
        }

        // The page's operators without the trailing bytes, which go after the layer and not
        // between the two.
        std::string own;
        pdfc::append_spans(ops, 0, ops.size(), own);
        std::string candidate = own;
        pdfc::append_spans(parsed_layer.ops, 0, parsed_layer.ops.size(), candidate);
        candidate += content->trailing;
        auto buffer = std::make_shared<const std::string>(candidate);
        pdfc::ContentList again = pdfc::parse_bytes(buffer);
        if (pdfc::join_spans(again) != candidate)
            return text_layer_refusal("recognize text: the candidate content does not round-trip");
        if (again.bad_tokens > content->bad_tokens)
            return text_layer_refusal("recognize text: the candidate introduced bad tokens");
        if (again.ops.size() != ops.size() + parsed_layer.ops.size())
            return text_layer_refusal("recognize text: the appended ops did not tokenize apart from the page's own");
        // Takes as many spans from the new parse as the page had operators. They must begin with
        // the old bytes and may gain only white space: Q may turn into Q and a line feed, but not
        // into Q q.
        std::string head;
        pdfc::append_spans(again.ops, 0, ops.size(), head);
        if (head.compare(0, own.size(), own) != 0 || head.size() < own.size())
            return text_layer_refusal("recognize text: appending changed a byte of the page's existing content");
        for (size_t i = own.size(); i < head.size(); ++i)
            if (!pdf_space(head[i]))
                return text_layer_refusal("recognize text: the seam absorbed more than whitespace");
        // Equal bytes and counts could still hide an operator read differently, so the codes are
        // compared one by one.
        for (size_t i = 0; i < ops.size(); ++i)
            if (again.ops[i].code != ops[i].code)
                return text_layer_refusal("recognize text: appending re-read one of the page's own operators");

        Change add;
        add.kind = content_replace;
        add.content_page = row;
        // One past the page's last operator, so the layer is added at the end.
        add.content_first = static_cast<int32_t>(ops.size());
        // The layer's own operators: the first one's span keeps the line feed
        // that holds it apart from the page's last token.
        add.content_added = parsed_layer.ops;
        add.content_edited_before = page.content_edited;
        changes.push_back(std::move(add));
        Doc::history(doc).commit(doc, Step{"Recognize Text", std::move(changes)});
        result.ok = true;
        result.label = "Recognize Text";
        return result;
    } catch (const std::exception& e) {
        // The commit is inside the try as well, so a standard exception thrown there or by the
        // steps before it reaches the caller as a refusal.
        return text_layer_refusal(std::string("recognize text: ") + e.what());
    }
}

}  // namespace pdfm
