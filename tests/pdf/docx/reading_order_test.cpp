// The reading order of the Word export on pages built to show one layout
// each: words whose letters two text objects draw, cells spaced a size
// apart, list markers set apart from their items, a justified line's last
// letter beside a gutter, columns and tables, forms, headers beside titles.
// The pages are set in Courier (6 points a letter at 10 points), so every
// gap is known.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/docx/export.h"
#include "pdf/pdf_test_util.h"

namespace {

// One string of a page: where it starts, its text (WinAnsi bytes, or a TJ
// array when it begins with "["), the text object it is drawn in (strings
// of one object follow each other), its size, its character spacing and
// the angle its baseline is turned by, counter-clockwise in degrees.
struct ReadingOrderText {
    // Points from the page's bottom left corner, with y growing upwards: of two baselines, 688
    // lies below 700. The cases fill this struct by position, as in {138, 688, "pecifically", 1},
    // so a field added or moved anywhere but at the end would change what their numbers mean
    // without an error in many of them.
    double x, y;
    // Written into the content stream as it stands, so a case does its own PDF escaping: an
    // unbalanced parenthesis needs a backslash, as in "b\\) a lettered item", while balanced ones
    // such as "(cm)" may stay plain. "\x95" is the WinAnsi bullet, which the expectations give as
    // its UTF-8 bytes.
    std::string text;
    // Compared with the neighbouring entries only. Numbers running 0, 1, 0 therefore make three
    // text objects, not two, and strings that leave the field out share one object as long as they
    // follow each other.
    int object = 0;
    double size = 10;
    // Added to the advance of each glyph: at size 10 a Courier letter with a spacing of 1 moves
    // the pen 7 points instead of 6.
    double tc = 0;
    double angle = 0;
};

// `drawing` is content drawn before the text (rules of a table).
std::string reading_order_pdf(const std::vector<ReadingOrderText>& texts, const std::string& drawing = "")
{
    // The drawing goes in first, so the text is painted over it, and a fill such as a shaded box
    // does not cover the words.
    std::ostringstream content;
    content << drawing;
    for (size_t i = 0; i < texts.size(); ++i) {
        const ReadingOrderText& t = texts[i];
        // Opens a text object at the first string and wherever the number differs from the string
        // before; the mirrored test after the string closes it when the next one differs or there
        // is none. The two conditions have to stay a pair, or BT and ET would no longer match.
        // Objects 0, 0, 1 give two blocks, the first with two strings.
        if (i == 0 || texts[i - 1].object != t.object)
            content << "BT\n";
        // (Rounded: a PDF number has no exponent.)
        const double c = std::round(std::cos(t.angle * M_PI / 180) * 1e6) / 1e6,
                     s = std::round(std::sin(t.angle * M_PI / 180) * 1e6) / 1e6;
        // Font, size, character spacing and matrix are set anew for each string. The spacing would
        // otherwise carry over, even past ET, into strings meant to have none. Tm places a string
        // absolutely, so its position does not depend on where the last one ended. The matrix
        // turns the baseline counter-clockwise; unrounded, the cosine of 90 degrees would print as
        // something like 6.12323e-17.
        content << "/F1 " << t.size << " Tf " << t.tc << " Tc " << c << ' ' << s << ' ' << -s << ' ' << c << ' ' << t.x
                << ' ' << t.y << " Tm ";
        // A leading bracket chooses TJ, whose numbers are thousandths of the text size taken off
        // the advance. At size 10, 600 moves the pen back 6 points, one Courier letter, and -7000
        // moves it 70 points forward. Text that should show a bracket as its first letter cannot
        // be given to this helper plainly.
        if (t.text.rfind('[', 0) == 0)
            content << t.text << " TJ\n";
        else
            content << '(' << t.text << ") Tj\n";
        if (i + 1 == texts.size() || texts[i + 1].object != t.object)
            content << "ET\n";
    }
    // The objects refer to each other by their place in this list, the contents being the fourth
    // and the font the fifth, so an object put in between means renumbering the references. The
    // font gets no width table: Courier is one of PDF's standard fonts, with 600 thousandths for a
    // letter.
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        pdftest::stream_obj("", content.str()),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
    });
}

// Each string its own text object, in the order given.
std::vector<ReadingOrderText> reading_order_apart(std::vector<ReadingOrderText> texts)
{
    // Overwrites whatever object number a case gave. In cases passed through here the 0 before a
    // size, as in {228, 704, "12", 0, 6}, only fills the place so that the size can follow. Since
    // the numbers run upwards, no two neighbours share an object.
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i].object = int(i);
    return texts;
}

// The export's paragraphs as plain texts.
std::vector<std::string> reading_order_paragraphs(const std::string& pdf)
{
    pdfm::Doc doc;
    EXPECT_TRUE(pdfm::Doc::open(doc, pdf, "").ok);
    pdfdocx::DocxBuilder b;
    // Only the first page is exported, which is the one page these files have. The result is read
    // from the builder's body directly, so no package is built or unzipped on the way.
    pdfdocx::vxm_docx_add_page(b, doc, doc.page_order.at(0));
    std::vector<std::string> out;
    // Looks for the tag with its closing bracket, so neither "<w:pPr>" nor an empty "<w:p/>"
    // starts a paragraph here. The next search begins one character on, which is enough to leave
    // the tag just found.
    for (size_t at = b.body.find("<w:p>"); at != std::string::npos; at = b.body.find("<w:p>", at + 1)) {
        const size_t end = b.body.find("</w:p>", at);
        std::string text;
        // The tag is matched without its closing bracket because a text element may carry
        // xml:space="preserve"; the text then starts after the next '>'. The bound at `end` keeps
        // the text of later paragraphs out of this one.
        for (size_t t = b.body.find("<w:t", at); t != std::string::npos && t < end; t = b.body.find("<w:t", t + 1)) {
            const size_t open = b.body.find('>', t) + 1;
            // Runs are joined with nothing between them, so a space in an expected string must
            // have been written by the export itself. Entities are not decoded either: an
            // ampersand in a case would have to be expected in its escaped form.
            text += b.body.substr(open, b.body.find("</w:t>", open) - open);
        }
        out.push_back(text);
    }
    return out;
}

}  // namespace

// Words, word spaces and lines are what a reader sees, whatever text
// objects, spacing and sizes draw them, and accents drawn over their
// letters are accented letters.
TEST(DocxReadingOrder, WordsAndLinesAsTheyStand)
{
    // Letters 6 points wide at steps of 17 leave 11 points of white, a little over the text size.
    // They should still read as one line with a space after each letter, not as eight columns. The
    // entries name no object, so the whole comb is drawn in one.
    std::vector<ReadingOrderText> comb;
    for (int i = 0; i < 8; ++i)
        comb.push_back({100.0 + 17 * i, 700, std::string(1, char('a' + i))});
    // Each case becomes a one-page file of its own, so cases do not affect each other and may
    // stand in any order. The coordinates decide the outcome: a gap is the next x less the last x
    // and 6 points a letter at size 10, and changing a word's length changes the gap after it.
    const struct {
        // Shown by SCOPED_TRACE when the case fails; it is the only thing that tells one case of
        // the loop from another in the output.
        const char* what;
        std::vector<ReadingOrderText> texts;
        // The exponent cases show why nearness to a baseline is not enough: the one at 693 stands
        // 7 points above its own row at 686 and 7 below the row at 700. It belongs to the row
        // whose base ends at 254, where it starts. In the accent case u and e have composed forms
        // and become single letters, while q has none and keeps a combining mark behind it.
        std::vector<std::string> paragraphs;
    } cases[] = {
        {"a word whose first letter ends a text object begun on the line above",
         {{72, 700, "first line of the", 0}, {72, 688, "paragraph s", 0}, {138, 688, "pecifically", 1}},
         {"first line of the paragraph specifically"}},
        {"the cells of a comb field, each letter nearly twice a size from the last", comb,
         {"a b c d e f g h"}},
        {"a line ending in a huge dot, another line of the small size just under it beside the dot",
         {{72, 700, "first line of small text", 0}, {216, 700, ".", 0, 150}, {320, 688, "other text here", 1}},
         {"first line of small text.", "other text here"}},
        {"a justified line of three words, its word spaces alike, under a paragraph's short last line",
         reading_order_apart({{92, 452, "follows rows."}, {92, 440, "Together"}, {152, 440, "nevertheless"},
                              {236, 440, "side"}, {92, 428, "administrative in"}, {202, 428, "rows"},
                              {234, 428, "into"}, {92, 416, "the blocks and the lines of"}, {92, 404, "the item."}}),
         {"follows rows. Together nevertheless side administrative in rows into the blocks and the lines of the item."}},
        {"a space drawn, the next letter moved back over it all (a form's line number and its letter)",
         {{72, 700, "[(Line 15 ) 600 (a IRA distributions)]"}}, {"Line 15a IRA distributions"}},
        {"a space drawn, the next letter moved back over half of it: white remains",
         {{72, 700, "[(Line 15 ) 300 (a IRA distributions)]"}}, {"Line 15 a IRA distributions"}},
        {"a word hyphenated at a line's end, a space drawn after the hyphen",
         {{72, 700, "the heads are mova- ", 0}, {72, 688, "ble, and the edges", 0}},
         {"the heads are movable, and the edges"}},
        {"a footnote mark raised and a subscript lowered, each drawn apart at a small size",
         reading_order_apart({{72, 700, "the first line with a mark"}, {228, 704, "12", 0, 6},
                              {236, 700, " and water, H"}, {314, 697, "2", 0, 6}, {318, 700, "O"},
                              {72, 688, "the second line of the paragraph"}}),
         {"the first line with a mark12 and water, H2O the second line of the paragraph"}},
        {"exponents raised by two thirds of a size in a table's rows, each drawn apart after its base",
         reading_order_apart({{72, 700, "centimeter (cm)"}, {200, 700, "3.94 x 10"}, {254, 706.5, "-1", 0, 6},
                              {300, 700, "inch"}, {72, 686, "kilopascal (kPa)"}, {200, 686, "1.45 x 10"},
                              {254, 693, "-5", 0, 6}, {300, 686, "pounds per square inch"}}),
         {"centimeter (cm) 3.94 x 10-1 inch", "kilopascal (kPa) 1.45 x 10-5 pounds per square inch"}},
        // (Courier's letters and accents are 6 points wide at 10 points: a
        // kern of 600 sets the next glyph back over the one before.)
        {"spacing accents drawn over their letters, before or after them, with and without a composed form",
         {{72, 700, "[(in M) (\\250) 600 (unchen, a caf) (e) 600 (\\264) ( and ) (\\250) 600 (q)]"}},
         {"in M\xC3\xBCnchen, a caf\xC3\xA9 and q\xCC\x88"}},
        {"an accent standing apart from the letters", {{72, 700, "the mark \\250 alone"}}, {"the mark \xC2\xA8 alone"}},
        {"a line of small print under a signature, a little lower than the label beside it",
         reading_order_apart({{41, 567.4, "Signature:"}, {106, 562.7, "Jay Tlibnerkeb on Dec 24", 0, 6},
                              {113, 570.2, "Tlibnerkeb", 0, 16}, {41, 549, "Email: the address"}}),
         {"Signature: Tlibnerkeb", "Jay Tlibnerkeb on Dec 24", "Email: the address"}},
        {"a label over two lines beside a large brace that closes a line, all in one text object",
         {{72, 700, "Spouse was Blind.", 0}, {176, 705, "}", 0, 15}, {186, 712, "Total boxes", 0, 9},
          {186, 700, "checked", 0, 9}, {260, 700, "39a", 0}},
         {"Spouse was Blind.} Total boxes", "checked 39a"}},
        {"a line drawn as two text objects a little more than a size apart, the lines above and below running "
         "across the white (an operator drawn apart)",
         {{72, 700, "To check that the bound holds for the pair,", 0},
          {72, 676, "use that the mechanism satisfies the bound.", 1}, {221, 688, "the terms of it, and we", 1},
          {72, 688, "we decompose the sum as", 2}},
         {"To check that the bound holds for the pair, we decompose the sum as the terms of it, and we use that the "
          "mechanism satisfies the bound."}},
        {"a heading letter-spaced wider than a word space",
         reading_order_apart({{72, 700, "SPACED TITLE", 0, 10, 8}, {72, 680, "body text under the heading line"}}),
         {"SPACED TITLE", "body text under the heading line"}},
    };
    // The justified case has word spaces of 12 points on one line and 8 on the next, alike within
    // each line, and both are wider than the 6 points of a plain space; they must not be taken for
    // gutters. In the letter-spaced heading a letter advances 14 points, so the 8 points between
    // letters exceed a plain space and yet split no word.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole list is compared, so a paragraph too many, one missing or two exchanged fails
        // the case just as wrong text does.
        EXPECT_EQ(reading_order_paragraphs(reading_order_pdf(c.texts)), c.paragraphs);
    }
}

// Where the export puts what stands beside what.
TEST(DocxReadingOrder, ColumnsTablesFormsAndMarkers)
{
    // Two columns of three lines, a text object each: the left one's
    // letters spaced a point apart (12 letters of 7 points), so the advance
    // of its last letter reaches a point into the 9.5-point gutter; a space
    // drawn alone in the gutter.
    const char* const left[] = {"alpha bravo1", "delta echo 2", "kilo lima 33"};
    // The last of the 12 letters starts at 72 + 11 * 7 = 149 and ends at 155, and its character
    // spacing carries the pen to 156. The right column begins at 164.5. White measured from the
    // pen is thus 8.5 points, a point less than the eye sees.
    std::vector<ReadingOrderText> gutter;
    for (int row = 0; row < 3; ++row)
        gutter.push_back({72, 700.0 - 12 * row, left[row], 0, 10, 1});
    // Drawn after the whole left column and in one object of its own, so in this case the drawing
    // order agrees with the reading order; what is at stake is the gutter, not the sequence.
    for (int row = 0; row < 3; ++row)
        gutter.push_back({72 + 11 * 7 + 6 + 9.5, 700.0 - 12 * row, "right column line" + std::to_string(row + 1), 1});
    // The space covers 157 to 163 on the middle baseline, nearly the full gutter. Counted as text,
    // it would bridge the two columns there.
    gutter.push_back({72 + 11 * 7 + 6 + 2, 688, " ", 2});
    // A table of contents in two columns, the right one's entries falling
    // between the left one's.
    std::vector<ReadingOrderText> contents;
    // The left entries stand at 700, 676, 652 and 628, the right ones at 688, 664, 640 and 616.
    // Sorting by height alone would alternate between the columns, and no right entry shares a
    // baseline with a left one. The expected order has the four left entries first, each a
    // paragraph.
    for (int i = 0; i < 4; ++i) {
        contents.push_back({72, 700.0 - 24 * i, "Left entry " + std::to_string(i + 1) + " . . . " + std::to_string(i)});
        contents.push_back({320, 688.0 - 24 * i, "Right entry " + std::to_string(i + 1) + " . . " + std::to_string(i)});
    }
    // A table of a line a row under its header, each row one text object,
    // its last cells a digit or two.
    std::vector<ReadingOrderText> torque = {{72, 700, "Thread (M)", 0}, {160, 700, "Range (mm)", 0},
                                            {260, 700, "Torque (NM)", 0}};
    // The last cells read 8, 11, 14 and so on up to 29, so they are only 6 or 12 points wide,
    // beside first cells of 42 points. Each row has an object number of its own, 1 + row, as the
    // header has number 0. The export should give one paragraph a row and not cut the table down
    // its gutters.
    for (int row = 0; row < 8; ++row) {
        torque.push_back({72, 688.0 - 12 * row, "M" + std::to_string(20 + 5 * row) + "x1.5", 1 + row});
        torque.push_back({160, 688.0 - 12 * row, std::to_string(8 + row) + ".0 - 15.0", 1 + row});
        torque.push_back({260, 688.0 - 12 * row, std::to_string(8 + 3 * row), 1 + row});
    }
    // Two columns, the left one shorter, a box's large heading at its foot,
    // the box's two columns under both, set apart from theirs.
    std::vector<ReadingOrderText> boxed_heading;
    // The left lines end at 72 + 26 * 6 = 228 and the right column starts at 300. The left
    // column's last baseline is 640, while the right one goes on to 592, so there is room under
    // the left column for the heading.
    for (int row = 0; row < 6; ++row)
        boxed_heading.push_back({72, 700.0 - 12 * row, "left column line " + std::to_string(row + 1) + " of text"});
    for (int row = 0; row < 10; ++row)
        boxed_heading.push_back({300, 700.0 - 12 * row, "right column line " + std::to_string(row + 1)});
    // At size 20 the six letters reach from 72 to 144, on a baseline between the right column's
    // last two, 604 and 592. The heading stands beside that column, yet belongs to the box below
    // and must be read after both columns.
    boxed_heading.push_back({72, 600, "LATEST", 0, 20});
    // The box has another gutter than the columns above it: its left lines end at 132 and its
    // right ones run from 200 to 344, straight across the white between 228 and 300. A single
    // vertical cut cannot serve both halves of the page.
    for (int row = 0; row < 3; ++row) {
        boxed_heading.push_back({72, 570.0 - 12 * row, "box left " + std::to_string(row + 1)});
        boxed_heading.push_back({200, 570.0 - 12 * row, "box right line " + std::to_string(row + 1) + " of text"});
    }
    // Two columns two thirds of a size apart, a text object a line, the
    // left one's lines all of 20 letters of 6 points.
    std::vector<ReadingOrderText> close;
    // The lines have to keep their 20 letters: they end together at 192, and the right column
    // starts at 198.5. The white of 6.5 points is hardly more than a word space, so what marks it
    // as a gutter is that it stands at the same place in four lines. A longer or shorter line
    // would change the case.
    const char* const close_left[] = {"the left side runs a", "long way down to its", "foot while the right",
                                      "side runs beside it,"};
    const char* const close_right[] = {"right side one", "right side two", "right side three", "right side four"};
    // Both columns use the same baselines, and the strings are drawn left, right, left, right.
    // Following the drawing order would mix the two columns line by line.
    for (int row = 0; row < 4; ++row) {
        close.push_back({72, 700.0 - 12 * row, close_left[row]});
        close.push_back({72 + 20 * 6 + 6.5, 700.0 - 12 * row, close_right[row]});
    }
    // Two columns under a large title across both, the left one's first
    // line begun by a drop cap that reaches down beside its second line
    // (in the first line's text object) and up past the title's foot.
    std::vector<ReadingOrderText> dropped = {{72, 720, "A Title Across", 0, 24},
                                             {72, 688, "T", 1, 30},
                                             {92, 700, "he left column starts", 1}};
    // The cap "T" is 18 points wide at size 30 and ends at 90, so the text beside it starts at 92.
    // Its baseline is the second line's, 688, not that of the first line at 700, which it begins.
    // The expected "The left column" joins it to "he" without a space.
    const char* const dropped_left[] = {"beside its drop cap", "and then runs on a", "long way down the page"};
    // The first of these lines still stands beside the cap at 92; the ones after it return to the
    // margin at 72. They get objects 2 to 4, so that only the cap and the first line share one.
    for (int row = 0; row < 3; ++row)
        dropped.push_back({row == 0 ? 92.0 : 72.0, 688.0 - 12 * row, dropped_left[row], 2 + row});
    // Objects 5 to 8 follow on from the left column's 2 to 4; a number equal to its neighbour's
    // would merge two lines into one text object.
    for (int row = 0; row < 4; ++row)
        dropped.push_back({280, 700.0 - 12 * row, "right column line " + std::to_string(row + 1), 5 + row});
    // Two columns under a header across both, each with white between two
    // paragraphs at the same height.
    std::vector<ReadingOrderText> under;
    // The header runs well past x = 300, so it closes the gutter at its height, and the columns
    // can only be told apart below it.
    under.push_back({72, 722, "A header across both of the columns of running text below"});
    for (const double x : {72.0, 300.0})
        for (int row = 0; row < 6; ++row)
            under.push_back({x, (row < 3 ? 700.0 : 680.0) - 12 * row,
                             std::string(x < 100 ? "left" : "right") + " column, line " + std::to_string(row + 1) +
                                 " of six lines"});
    // Many cases here come in pairs that look alike and must come out differently, so a change to
    // the export that mends one can break another. Rows read across in the table of capitals,
    // while the two addresses, also short lines on shared baselines, read down. When adding a
    // case, keep the traits that set it apart from its neighbours.
    const struct {
        // Names the layout that the case stands for; the loop hands it to SCOPED_TRACE, so a
        // failure shows which of the pages went wrong.
        const char* what;
        // Lists go through reading_order_apart when the object numbers do not matter. The others
        // spell them out, since there the grouping is part of the case: the tax form's numbers are
        // all in object 0 and the entries in object 1, so a number and its line meet only by their
        // shared baseline. In the title case, -7000 moves "Disadvantages" to 150 + 66 + 70 = 286,
        // the left edge of the column under it.
        std::vector<ReadingOrderText> texts;
        // One string a paragraph, in reading order. The lists of figures and of tables show how a
        // number finds its entry: 28 stands at 434, the baseline of the entry's last line, and
        // closes that paragraph. In the pump table, 12 stands beside the first of three lines, and
        // there the cell is read whole and the number stays a paragraph of its own.
        std::vector<std::string> paragraphs;
    } cases[] = {
        {"two columns under a header, white across both between paragraphs", reading_order_apart(under),
         {"A header across both of the columns of running text below",
          "left column, line 1 of six lines left column, line 2 of six lines left column, line 3 of six lines",
          "left column, line 4 of six lines left column, line 5 of six lines left column, line 6 of six lines",
          "right column, line 1 of six lines right column, line 2 of six lines right column, line 3 of six lines",
          "right column, line 4 of six lines right column, line 5 of six lines right column, line 6 of six lines"}},
        {"two columns under a title, a drop cap beginning the left one", dropped,
         {"A Title Across",
          "The left column starts beside its drop cap and then runs on a long way down the page",
          "right column line 1 right column line 2 right column line 3 right column line 4"}},
        {"two columns, a justified line's last letter beside the gutter", gutter,
         {"alpha bravo1 delta echo 2 kilo lima 33", "right column line1 right column line2 right column line3"}},
        {"two columns set close together, their lines on shared baselines", reading_order_apart(close),
         {"the left side runs a long way down to its foot while the right side runs beside it,",
          "right side one right side two right side three right side four"}},
        {"justified lines whose wide word spaces line up a few lines apart, the lines between running across",
         {{72, 700, "is more stringent than", 0}, {210, 700, "required by the view", 0},
          {72, 688, "privacy that is described above and here", 1},
          {72, 676, "runs on over the width of the whole column", 2}, {72, 664, "in this formalization,", 3},
          {210.5, 664, "results are", 3}, {72, 652, "greater detail.", 4}, {84, 640, "Consider one who has", 5},
          {209.5, 640, "to decide between", 5}, {72, 628, "joining the data sets,", 6}, {213, 628, "or not, to see", 6},
          {72, 616, "how her data will be used by the others.", 7}},
         {"is more stringent than required by the view privacy that is described above and here runs on over the "
          "width of the whole column in this formalization, results are greater detail.",
          "Consider one who has to decide between joining the data sets, or not, to see how her data will be used "
          "by the others."}},
        {"justified lines whose word spaces a size wide line up on two lines, the lines two away running across",
         {{72, 712, "assigns to each one a probability of its", 0}, {72, 700, "over F.", 1},
          {84, 688, "To check", 2}, {142, 688, "that the bound holds", 2}, {72, 676, "Pr{A{M{D}}", 3},
          {143, 676, "is at most its share,", 3}, {72, 664, "we decompose the sum as it stands here and", 4}},
         {"assigns to each one a probability of its over F.",
          "To check that the bound holds Pr{A{M{D}} is at most its share, we decompose the sum as it stands here and"}},
        {"a list's terms hanging in the margin, a little apart from their items' text, which runs on under it",
         reading_order_apart({{72, 700, "@t"}, {90.5, 700, "the first item runs on to"},
                              {94, 688, "a second line and"}, {94, 676, "a third."}, {72, 664, "@="},
                              {90.5, 664, "the second item, one line"}, {72, 652, "@q"},
                              {90.5, 652, "the third item runs on to"}, {94, 640, "a line of its own too."}}),
         {"@t the first item runs on to a second line and a third.",
          "@= the second item, one line @q the third item runs on to a line of its own too."}},
        {"a contents line's leader after white, a table's gutter in line with that white six lines lower",
         {{72, 700, "Introduction", 0}, {156, 700, "- - - - - - - - 1", 0}, {72, 688, "Acknowledgements - - - 2", 1},
          {72, 640, "AGOCARE", 2}, {190, 640, "AGENT ORANGE CARE", 2}, {72, 628, "AOR", 3},
          {190, 628, "AGENT ORANGE EXPOSURE", 3}},
         {"Introduction - - - - - - - - 1 Acknowledgements - - - 2", "AGOCARE AOR",
          "AGENT ORANGE CARE AGENT ORANGE EXPOSURE"}},
        {"a table's gutter running down through rows whose last cells are too short to make one", torque,
         {"Thread (M) Range (mm) Torque (NM)", "M20x1.5 8.0 - 15.0 8", "M25x1.5 9.0 - 15.0 11",
          "M30x1.5 10.0 - 15.0 14", "M35x1.5 11.0 - 15.0 17", "M40x1.5 12.0 - 15.0 20", "M45x1.5 13.0 - 15.0 23",
          "M50x1.5 14.0 - 15.0 26", "M55x1.5 15.0 - 15.0 29"}},
        {"a list in two columns, a long item reaching into the gap after a short one under it drawn with the "
         "item beside it",
         {{72, 712, "The impact of addiction can be far-reaching to the body:", 0},
          {72, 700, "Cardiovascular disease", 1}, {214, 700, "Hepatitis C", 2}, {72, 688, "Stroke", 3},
          {214, 688, "Obesity", 3}},
         {"The impact of addiction can be far-reaching to the body:", "Cardiovascular disease Stroke",
          "Hepatitis C Obesity"}},
        {"a box's heading at the foot of the shorter column over it", reading_order_apart(boxed_heading),
         {"left column line 1 of text left column line 2 of text left column line 3 of text left column line 4 of "
          "text left column line 5 of text left column line 6 of text",
          "right column line 1 right column line 2 right column line 3 right column line 4 right column line 5 right "
          "column line 6 right column line 7 right column line 8 right column line 9 right column line 10",
          "LATEST", "box left 1 box left 2 box left 3",
          "box right line 1 of text box right line 2 of text box right line 3 of text"}},
        {"two columns of a table of contents", reading_order_apart(contents),
         {"Left entry 1 . . . 0", "Left entry 2 . . . 1", "Left entry 3 . . . 2", "Left entry 4 . . . 3",
          "Right entry 1 . . 0", "Right entry 2 . . 1", "Right entry 3 . . 2", "Right entry 4 . . 3"}},
        {"a form's groups of boxes, each under a label set beside its first box or a little above it, small "
         "print beside them",
         reading_order_apart({{72, 600, "check"}, {130, 592, "Check Box"}, {130, 566, "Check Box 2"},
                              {130, 540, "Check Box 3"}, {72, 480, "radio 2"}, {130, 460, "Option Button"},
                              {130, 434, "Option Button 2"}, {130, 408, "Option Button 3"},
                              {400, 580, "small", 0, 4}, {400, 545, "print", 0, 4}, {400, 510, "beside", 0, 4},
                              {400, 475, "the", 0, 4}, {400, 440, "boxes", 0, 4}}),
         {"check", "Check Box", "Check Box 2", "Check Box 3", "radio 2", "Option Button", "Option Button 2",
          "Option Button 3", "small", "print", "beside", "the", "boxes"}},
        {"a table's rows set close, exponents raised in the middle cells of some",
         std::vector<ReadingOrderText>{{81, 645, "centimeter (cm)", 0, 12}, {263, 645, "3.94 x 10", 0, 12},
                                       {327.8, 652.5, "-1", 0, 6.5}, {357, 645, "inch", 0, 12},
                                       {81, 630.8, "kilopascal (kPa)", 1, 12}, {263, 630.8, "1.45 x 10", 1, 12},
                                       {327.8, 638.3, "-1", 1, 6.5}, {357, 630.8, "pounds per square inch", 1, 12},
                                       {81, 616.6, "meter (m)", 2, 12}, {263, 616.6, "3.94 x 10", 2, 12},
                                       {327.8, 624.1, "1", 2, 6.5}, {357, 616.6, "inch", 2, 12}},
         {"centimeter (cm) 3.94 x 10-1 inch", "kilopascal (kPa) 1.45 x 10-1 pounds per square inch",
          "meter (m) 3.94 x 101 inch"}},
        {"a table whose cells stack into a block a column: a row a paragraph",
         reading_order_apart({{72, 700, "Country"}, {200, 700, "Capital"}, {320, 700, "People"},
                              {72, 688, "Austria"}, {200, 688, "Vienna"}, {320, 688, "8.9"},
                              {72, 676, "Belgium"}, {200, 676, "Brussels"}, {320, 676, "11.5"},
                              {72, 664, "Denmark"}, {200, 664, "Copenhagen"}, {320, 664, "5.8"}}),
         {"Country Capital People", "Austria Vienna 8.9", "Belgium Brussels 11.5", "Denmark Copenhagen 5.8"}},
        {"two addresses side by side under headings of their own",
         reading_order_apart({{72, 736, "For more, write"}, {320, 736, "For copies, write"},
                              {72, 724, "to the office:"}, {320, 724, "to the shop:"},
                              {72, 700, "Geological Survey"}, {320, 700, "Geological Survey"},
                              {72, 688, "Water Laboratory"}, {320, 688, "Information Services"},
                              {72, 676, "Box 25046, Stop 407"}, {320, 676, "Box 25286, Stop 407"},
                              {72, 664, "Denver, CO 80225"}, {320, 664, "Denver, CO 80225"}}),
         {"For more, write to the office:", "Geological Survey Water Laboratory Box 25046, Stop 407 Denver, CO 80225",
          "For copies, write to the shop:",
          "Geological Survey Information Services Box 25286, Stop 407 Denver, CO 80225"}},
        {"a table's header drawn as one line across its columns stays apart from the last column",
         reading_order_apart({{72, 699, "Alternative Advantages Disadvantages"},
                              {72, 676, "Plan A"},
                              {140, 688, "Cheap"}, {140, 676, "Simple"}, {140, 664, "Known"},
                              {210, 688, "High cost"}, {210, 676, "Slow build"}, {210, 664, "Needs land"},
                              {210, 652, "Brine waste"}}),
         {"Alternative Advantages Disadvantages", "Cheap High cost", "Plan A Simple Slow build", "Known Needs land",
          "Brine waste"}},
        {"a table under its title, two headings drawn as one line: its columns left to right, each under its heading",
         reading_order_apart({{186, 736, "Table 1"}, {150, 724, "Comparison of Plans"}, {72, 712, "Alternative"},
                              {150, 712, "[(Advantages ) -7000 (Disadvantages)]"},
                              {286, 700, "Land is dear"}, {286, 688, "Slow build"}, {286, 676, "Needs water"},
                              {286, 664, "Brine waste"}, {72, 680, "Plan A"}, {72, 668, "by the river"},
                              {150, 685, "Cheap to run"}, {150, 673, "Simple"}, {150, 661, "and quiet"}}),
         {"Alternative", "Plan A by the river", "Table 1 Comparison of Plans Advantages",
          "Cheap to run Simple and quiet", "Disadvantages Land is dear Slow build Needs water Brine waste"}},
        {"a form: labels beside their values, one of them running over lines",
         reading_order_apart({{72, 700, "Name:"}, {200, 700, "Jane Smith"},
                              {72, 670, "Email:"}, {200, 670, "jane@example.org"},
                              {72, 640, "City:"}, {200, 640, "Vienna"},
                              {72, 610, "Notes:"}, {200, 610, "The notes run over three lines of"},
                              {200, 598, "their own, as long lines of text do in"},
                              {200, 586, "a field that holds more than one line."}}),
         {"Name: Jane Smith", "Email: jane@example.org", "City: Vienna", "Notes:",
          "The notes run over three lines of their own, as long lines of text do in a field that holds more than "
          "one line."}},
        {"a header at the top right, beside the title",
         reading_order_apart({{450, 770, "Form 4040-0004"}, {450, 758, "Expires 01/31/2009"},
                              {72, 740, "Application Title"}, {480, 740, "Version 2"},
                              {72, 720, "1. First question:"}, {72, 706, "2. Second question:"},
                              {72, 692, "3. Third question:"}, {72, 678, "4. Fourth question:"}}),
         {"Form 4040-0004 Expires 01/31/2009", "Application Title Version 2", "1. First question:",
          "2. Second question:", "3. Third question:", "4. Fourth question:"}},
        {"a footer: its left end over a longer line, its page number far right on the same line",
         {{72, 700, "Body text of the page, a line of its own.", 0}, {72, 60, "May 2008 v1.0", 1},
          {450, 60, "Page 2 of 11", 1}, {72, 48, "Prepared by the office of the study", 2}},
         {"Body text of the page, a line of its own.", "May 2008 v1.0 Prepared by the office of the study",
          "Page 2 of 11"}},
        {"a large heading on the baseline of a small side note far right of it, small text between below",
         {{72, 500, "LATEST", 0, 24}, {394.6, 503.8, " cdc.gov/tobacco", 1, 9}, {394.6, 493.5, " smokefree.gov", 2, 9},
          {100, 488, "running text below the heading and the gap", 3, 9}},
         {"LATEST", "running text below the heading and the gap", "cdc.gov/tobacco smokefree.gov"}},
        {"a table of contents without leaders, its page numbers drawn after all its entries",
         reading_order_apart({{72, 700, "Abstract"}, {72, 686, "Introduction"},
                              {72, 672, "Analytical method of the study"}, {72, 658, "1. Scope and application"},
                              {72, 644, "2. Summary of method"}, {480, 700, "1"}, {480, 686, "2"}, {480, 672, "iv"},
                              {480, 658, "14"}, {480, 644, "12"}}),
         {"Abstract 1", "Introduction 2", "Analytical method of the study iv", "1. Scope and application 14",
          "2. Summary of method 12"}},
        {"a footer under the left column only, far below the right column's end",
         reading_order_apart({{72, 700, "left column line 1 of text"}, {72, 688, "left column line 2 of text"},
                              {72, 676, "left column line 3 of text"}, {72, 664, "left column line 4 of text"},
                              {340, 700, "right column line 1 of text"}, {340, 688, "right column line 2 of text"},
                              {340, 676, "right column line 3 of text"}, {72, 640, "Footer of the page"}}),
         {"left column line 1 of text left column line 2 of text left column line 3 of text left column line 4 of "
          "text",
          "right column line 1 of text right column line 2 of text right column line 3 of text",
          "Footer of the page"}},
        {"a header over the right column only, far above the left column's start",
         reading_order_apart({{340, 740, "Header of the page"}, {72, 676, "left column line 1 of text"},
                              {72, 664, "left column line 2 of text"}, {72, 652, "left column line 3 of text"},
                              {340, 712, "right column line 1 of text"}, {340, 700, "right column line 2 of text"},
                              {340, 688, "right column line 3 of text"}, {340, 676, "right column line 4 of text"}}),
         {"Header of the page",
          "left column line 1 of text left column line 2 of text left column line 3 of text",
          "right column line 1 of text right column line 2 of text right column line 3 of text right column line 4 "
          "of text"}},
        {"a list of figures without leaders, its entries over lines, each page number on its entry's last line",
         reading_order_apart({{238, 520, "ILLUSTRATIONS"}, {486, 490, "Page"}, {72, 462, "Figure"},
                              {130, 462, "1. Chromatogram of a set blank"}, {486, 462, "26"},
                              {130, 448, "2. Chromatogram of a continuing standard at"},
                              {148, 434, "microgram per liter"}, {486, 434, "28"},
                              {130, 420, "3. Graphs showing a sample that passed"},
                              {148, 406, "identification criteria, detected at a"},
                              {148, 392, "0.03 microgram per liter"}, {486, 392, "32"},
                              {130, 378, "4. Graphs showing a compound that does"},
                              {148, 364, "not pass the identification criteria"}, {486, 364, "34"}}),
         {"ILLUSTRATIONS", "Page", "Figure", "1. Chromatogram of a set blank 26",
          "2. Chromatogram of a continuing standard at microgram per liter 28",
          "3. Graphs showing a sample that passed identification criteria, detected at a 0.03 microgram per liter 32",
          "4. Graphs showing a compound that does not pass the identification criteria 34"}},
        {"a list of tables without leaders under a heading over its page numbers, each number on its entry's "
         "last line",
         reading_order_apart({{250, 560, "TABLES"}, {468, 530, "Page"},
                              {114, 502, "1. Compounds tested for precision in"}, {130, 488, "this method, and those"},
                              {130, 474, "deleted from it"}, {474, 474, "5"},
                              {114, 460, "2. Summary of the operating conditions"}, {130, 446, "of the instruments"},
                              {474, 446, "10"}, {114, 432, "3. Concentrations for calibration"},
                              {474, 432, "15"}}),
         {"TABLES", "Page", "1. Compounds tested for precision in this method, and those deleted from it 5",
          "2. Summary of the operating conditions of the instruments 10", "3. Concentrations for calibration 15"}},
        {"a table's last column of numbers, each beside the first line of a cell that runs on under it",
         reading_order_apart({{72, 700, "Pump"}, {160, 700, "Moves water from"}, {160, 688, "the well to the"},
                              {160, 676, "tank"}, {400, 700, "12"}, {72, 660, "Filter"}, {160, 660, "Holds the"},
                              {160, 648, "cartridge"}, {400, 660, "7"}, {72, 632, "Valve"},
                              {160, 632, "Shuts off flow"}, {160, 620, "when it is full"}, {400, 632, "30"}}),
         {"Pump", "Moves water from the well to the tank", "12", "Filter", "Holds the cartridge", "7", "Valve",
          "Shuts off flow when it is full", "30"}},
        {"a tax form's lines: their numbers, some lettered, in a column left of the entries",
         std::vector<ReadingOrderText>{{72, 700, "38", 0}, {72, 686, "39a", 0}, {72, 672, "b", 0}, {72, 658, "40", 0},
                                       {72, 644, "41", 0},
                                       {100, 700, "Amount from line 37 (adjusted gross income) . . . 38", 1},
                                       {100, 686, "Check if you were born before January 2 . . . 39a", 1},
                                       {100, 672, "If your spouse itemizes, check here . . . 39b", 1},
                                       {100, 658, "Itemized deductions or your standard deduction 40", 1},
                                       {100, 644, "Subtract line 40 from line 38 . . . . . . . . 41", 1}},
         {"38 Amount from line 37 (adjusted gross income) . . . 38", "39a Check if you were born before January 2 . . . 39a",
          "b If your spouse itemizes, check here . . . 39b", "40 Itemized deductions or your standard deduction 40",
          "41 Subtract line 40 from line 38 . . . . . . . . 41"}},
        {"a form's line numbers in a column of their own between a side heading and the lines they number, a "
         "side note beside one of them",
         std::vector<ReadingOrderText>{{92, 494, "56", 1, 8}, {92, 482, "57", 1, 8}, {92, 470, "58", 1, 8},
                                       {92, 458, "59", 1, 8},
                                       {115, 494, "Self-employment tax. Attach Schedule SE . . . . 56", 2, 8},
                                       {115, 482, "Unreported social security and Medicare tax . . 57", 2, 8},
                                       {115, 470, "Additional tax on IRAs, other plans . . . . . . 58", 2, 8},
                                       {115, 458, "Add lines 55 through 58. This is your total tax 59", 2, 8},
                                       {36, 490.5, "Other", 3, 12}, {36, 476, "Taxes", 3, 12},
                                       {36, 482, "see page 7.", 4, 7}},
         {"Other Taxes", "see page 7.", "56 Self-employment tax. Attach Schedule SE . . . . 56",
          "57 Unreported social security and Medicare tax . . 57", "58 Additional tax on IRAs, other plans . . . . . . 58",
          "59 Add lines 55 through 58. This is your total tax 59"}},
        {"a form's rows begun right of a side heading, a footer across the page a line's step under the last row",
         reading_order_apart({{113, 230, "23 Educator expenses . . . . . . . . . . . . . . 23", 0, 8},
                              {113, 218, "24 Certain business expenses of reservists . . 24", 0, 8},
                              {113, 206, "25 Health savings account deduction . . . . . 25", 0, 8},
                              {113, 194, "26 Moving expenses. Attach Form 3903 . . . . . 26", 0, 8},
                              {113, 182, "27 Subtract line 26 from line 22. This is it . 27", 0, 8},
                              {36, 221, "Adjusted", 0, 12}, {36, 209, "Gross", 0, 12}, {36, 197, "Income", 0, 12},
                              {36, 169, "For Disclosure and Paperwork Reduction Act Notice, see the instructions.", 0,
                               8}}),
         {"Adjusted Gross Income",
          "23 Educator expenses . . . . . . . . . . . . . . 23 24 Certain business expenses of reservists . . 24 25 "
          "Health savings account deduction . . . . . 25 26 Moving expenses. Attach Form 3903 . . . . . 26 27 "
          "Subtract line 26 from line 22. This is it . 27",
          "For Disclosure and Paperwork Reduction Act Notice, see the instructions."}},
        {"numbered items, their numbers set apart or not: each item a paragraph",
         reading_order_apart({{72, 700, "1."}, {96, 700, "the first item of the list"}, {72, 688, "12."},
                              {96, 688, "the twelfth item, which runs"}, {96, 676, "on to a second line"},
                              {72, 664, "b\\) a lettered item"}, {72, 652, "(iv) a numbered item"}}),
         {"1. the first item of the list", "12. the twelfth item, which runs on to a second line",
          "b) a lettered item", "(iv) a numbered item"}},
        {"two lists side by side under a heading across both, their items running over lines and beginning at "
         "heights of their own, the left one's last under the left list only",
         reading_order_apart({{72, 730, "Inside this compilation of the student editions:"},
                              {72, 700, "\x95 The Science of"}, {84, 688, "Addiction"}, {84, 676, "Page 2"},
                              {72, 652, "\x95 The Deadly Effects of"}, {84, 640, "Tobacco Addiction"},
                              {84, 628, "Page 8"}, {72, 604, "\x95 Stress and Drug Abuse"}, {84, 592, "Page 14"},
                              {300, 700, "\x95 Get the Facts:"}, {312, 688, "Drug Abuse Puts Your"},
                              {312, 676, "Whole Body at Risk"}, {312, 664, "Page 18"},
                              {300, 640, "\x95 Plus additional"}, {312, 628, "supplements to each"},
                              {312, 616, "article"}}),
         {"Inside this compilation of the student editions:", "\xE2\x80\xA2 The Science of Addiction Page 2",
          "\xE2\x80\xA2 The Deadly Effects of Tobacco Addiction Page 8",
          "\xE2\x80\xA2 Stress and Drug Abuse Page 14",
          "\xE2\x80\xA2 Get the Facts: Drug Abuse Puts Your Whole Body at Risk Page 18",
          "\xE2\x80\xA2 Plus additional supplements to each article"}},
        {"a figure's labels scattered about it, one to the left of the others and lower than the first",
         reading_order_apart({{72, 740, "The text above the figure runs across the page"},
                              {220, 700, "Cell body"}, {110, 682, "Dendrites"}, {212, 660, "Nucleus"},
                              {236, 620, "Axon terminals"}, {160, 600, "Direction"},
                              {72, 570, "Figure 2. The parts of a nerve cell"}}),
         {"The text above the figure runs across the page", "Cell body", "Dendrites", "Nucleus", "Axon terminals",
          "Direction", "Figure 2. The parts of a nerve cell"}},
        {"a page's title at the head of the article, a side column beside the article begun lower",
         reading_order_apart({{240, 700, "The Science", 0, 40}, {72, 660, "Legal but", 0, 14},
                              {72, 640, "Addiction can occur"}, {72, 628, "with many drugs, and"},
                              {72, 616, "not just the street"}, {240, 650, "The body of the article runs"},
                              {240, 638, "on down the page beside the"}, {240, 626, "side column and under the"},
                              {240, 614, "title of the page."}}),
         {"The Science", "Legal but", "Addiction can occur with many drugs, and not just the street",
          "The body of the article runs on down the page beside the side column and under the title of the page."}},
        {"a page's title and the subtitle under it, the subtitle begun below the top of a side column",
         reading_order_apart({{240, 720, "The Science", 0, 40}, {72, 700, "Legal but", 0, 14},
                              {240, 690, "What Research Tells", 0, 20}, {72, 680, "Addiction can occur"},
                              {72, 668, "with many drugs, and"}, {72, 656, "not just the street"},
                              {240, 665, "The body of the article runs"}, {240, 653, "on down the page beside the"},
                              {240, 641, "side column and under the"}, {240, 629, "title of the page."}}),
         {"The Science", "What Research Tells", "Legal but",
          "Addiction can occur with many drugs, and not just the street",
          "The body of the article runs on down the page beside the side column and under the title of the page."}},
        {"numbered items whose numbers two narrow spaces set apart, the second running on under its text",
         {{72, 700, "[(1.) ( ) 400 ( ) 400 (Chromatogram of a set blank)]", 0},
          {72, 688, "[(2.) ( ) 400 ( ) 400 (Chromatogram of a standard at)]", 1},
          {82, 676, "one microgram per liter", 2}},
         {"1. Chromatogram of a set blank", "2. Chromatogram of a standard at one microgram per liter"}},
        {"a list heading the right column, its bullets hanging in the gutter's white beside the left column",
         reading_order_apart({{72, 700, "The left column of the page runs on"}, {318, 700, "\x95"},
                              {336, 700, "First item of the list, which runs"}, {72, 688, "down beside a list set in the right"},
                              {336, 688, "on to a second line."}, {72, 676, "column, each of its lines set full"},
                              {318, 676, "\x95"}, {336, 676, "Second item of the list, that runs"},
                              {72, 664, "to the gutter as justified text is"}, {336, 664, "on as well."},
                              {72, 652, "set, until the paragraph ends with"}, {318, 652, "\x95"},
                              {336, 652, "Third item of the list."}, {72, 640, "this line."}}),
         {"The left column of the page runs on down beside a list set in the right column, each of its lines set "
          "full to the gutter as justified text is set, until the paragraph ends with this line.",
          "\xE2\x80\xA2 First item of the list, which runs on to a second line.",
          "\xE2\x80\xA2 Second item of the list, that runs on as well.", "\xE2\x80\xA2 Third item of the list."}},
        {"a small table set in a column between two paragraphs, its first column under the text's left edge",
         reading_order_apart({{72, 700, "The text of the column runs on across its width a"},
                              {72, 688, "little way and then ends its paragraph just above"},
                              {72, 676, "the small table set under it in the column."},
                              {72, 662, "Name", 0, 9}, {150, 662, "Kind", 0, 9}, {230, 662, "Count", 0, 9},
                              {72, 650, "alpha", 0, 9}, {150, 650, "first kind", 0, 9}, {230, 650, "12", 0, 9},
                              {72, 638, "beta", 0, 9}, {150, 638, "second kind", 0, 9}, {230, 638, "345", 0, 9},
                              {72, 624, "Text after the table goes on across the column as"},
                              {72, 612, "the paragraph continues to its end here."}}),
         {"The text of the column runs on across its width a little way and then ends its paragraph just above "
          "the small table set under it in the column.",
          "Name Kind Count", "alpha first kind 12", "beta second kind 345",
          "Text after the table goes on across the column as the paragraph continues to its end here."}},
        {"a narrow justified column beside another, the wide word spaces of four lines lining up (a river), "
         "lines above and below running across them",
         {{72, 700, "the cat sat on a mat", 0}, {72, 688, "we administrated it.", 1},
          {72, 676, "alpha", 2}, {126, 676, "bravos echo", 2}, {72, 664, "kilo", 3}, {121, 664, "limas oscar", 3},
          {72, 652, "papas", 4}, {126, 652, "romeo tango", 4}, {72, 640, "zulu", 5}, {124, 640, "xrays whisk", 5},
          {72, 628, "my understanding is.", 6}, {72, 616, "the end.", 7},
          {216, 700, "the second column", 8}, {216, 688, "runs down beside the", 9},
          {216, 676, "first one, its lines", 10}, {216, 664, "set on the same", 11},
          {216, 652, "baselines as the", 12}, {216, 640, "lines of the left", 13},
          {216, 628, "column of the page", 14}, {216, 616, "to its end.", 15}},
         {"the cat sat on a mat we administrated it. alpha bravos echo kilo limas oscar papas romeo tango zulu "
          "xrays whisk my understanding is. the end.",
          "the second column runs down beside the first one, its lines set on the same baselines as the lines of "
          "the left column of the page to its end."}},
        {"the same river at the foot of the column, lines above running across it",
         {{72, 700, "the cat sat on a mat", 0}, {72, 688, "we administrated it.", 1},
          {72, 676, "alpha", 2}, {126, 676, "bravos echo", 2}, {72, 664, "kilo", 3}, {121, 664, "limas oscar", 3},
          {72, 652, "papas", 4}, {126, 652, "romeo tango", 4}, {72, 640, "zulu", 5}, {124, 640, "xrays whisk", 5},
          {216, 700, "the second column", 8}, {216, 688, "runs down beside the", 9},
          {216, 676, "first one, its lines", 10}, {216, 664, "set on the same", 11},
          {216, 652, "baselines as the", 12}, {216, 640, "left column ends.", 13}},
         {"the cat sat on a mat we administrated it. alpha bravos echo kilo limas oscar papas romeo tango zulu "
          "xrays whisk",
          "the second column runs down beside the first one, its lines set on the same baselines as the left "
          "column ends."}},
        {"a bullet hanging two sizes left of its item's text, the item's last line a word or two",
         reading_order_apart({{72, 700, "\x95"}, {92, 700, "The first item of the list, which runs"},
                              {92, 688, "on."}, {72, 676, "\x95"}, {92, 676, "The second item of the list"}}),
         {"\xE2\x80\xA2 The first item of the list, which runs on.", "\xE2\x80\xA2 The second item of the list"}},
        {"bullets set apart from their items: each item a paragraph, its bullet first",
         reading_order_apart({{72, 700, "\x95"}, {92, 700, "The first item of the list"},
                              {72, 686, "\x95"}, {92, 686, "The second item of the list"},
                              {72, 672, "\x95"}, {92, 672, "The third item, which runs on"},
                              {92, 660, "to a second line"}}),
         {"\xE2\x80\xA2 The first item of the list", "\xE2\x80\xA2 The second item of the list",
          "\xE2\x80\xA2 The third item, which runs on to a second line"}},
    };
    // In the river cases the word spaces measure 24, 25, 24 and 28 points, and the real gutter
    // from 192 to 216 only 24, so width cannot tell them apart. The strip from 102 to 121 stays
    // white through four lines, but the lines above cross it, while the gutter stays open through
    // the whole column. The second of these cases has no crossing lines below, only above.
    for (const auto& c : cases) {
        // The footer and header cases mirror each other. The footer at 640 lies under the left
        // column alone, yet is expected after the right column, which ended at 676. The header at
        // 740 lies over the right column alone, yet comes before the left one, which starts at
        // 676.
        SCOPED_TRACE(c.what);
        // Bullets and numbers set apart are expected in front of their item with one space,
        // however wide the white is: a bullet at 72 ends at 78, and its text starts 14 points on
        // at 92. With the two kerned spaces each advances 6 - 4 = 2 points, and the 4 points
        // together still give a single space.
        EXPECT_EQ(reading_order_paragraphs(reading_order_pdf(c.texts)), c.paragraphs);
    }
}

// Three narrow columns of justified text (19 letters a line, under twelve
// sizes wide), their paragraphs begun on shared baselines: a column after
// the other, each paragraph whole, not rows of a table.
TEST(DocxReadingOrder, NarrowJustifiedColumns)
{
    // Pads to three digits so that each word has four letters and full lines come out equally
    // long. The count must stay below 1000, since the padding is 3 less the number's length; this
    // test uses 6 paragraphs of 21 words and ends at w126.
    auto word = [](int n) {
        std::string w = std::to_string(n);
        return "w" + std::string(3 - w.size(), '0') + w;
    };
    std::vector<ReadingOrderText> texts;
    std::vector<std::string> expected;
    // Runs on through the lines, paragraphs and columns in the order in which they should be read.
    // In a failed comparison the jump in the numbers therefore shows where the reading left its
    // column.
    int n = 1;
    for (int column = 0; column < 3; ++column)
        for (int paragraph = 0; paragraph < 2; ++paragraph) {
            std::string text;
            for (int line = 0; line < 6; ++line) {
                // Four words of four letters and three spaces make 19 letters, or 114 points. With
                // columns 132 points apart, the gutter is 18 points wide.
                std::string s = word(n++);
                // The line number is tested inside the loop's condition, so the sixth line gets no
                // more words. It stays a single word with a full stop, the short last line that
                // ends a justified paragraph.
                for (int k = 0; line < 5 && k < 3; ++k)
                    s += " " + word(n++);
                if (line == 5)
                    s += ".";
                // The second paragraph starts at 700 - 84 = 616, 24 points under the last line of
                // the first at 640, in all three columns alike. That makes the page look like a
                // table of two rows and three cells. The number of strings so far serves as the
                // object, so each line is drawn apart without reading_order_apart.
                texts.push_back({72.0 + 132 * column, 700.0 - 12 * line - 84 * paragraph, s, int(texts.size())});
                // Lines are joined by one space, as the export is expected to join them.
                text += (text.empty() ? "" : " ") + s;
            }
            // Pushed once a paragraph, inside the column loop, so the list holds both paragraphs
            // of a column before the next column's.
            expected.push_back(text);
        }
    EXPECT_EQ(reading_order_paragraphs(reading_order_pdf(texts)), expected);
}

// A table of three columns whose cells run over two or three lines, uneven
// from cell to cell: each row's cells in order, each cell's lines together,
// with the rows closer than a block's line step or not, ruled or not. Rows
// of single lines stay a paragraph each.
TEST(DocxReadingOrder, TableCellsOverLines)
{
    // Rows top down: each cell's lines; rows `gap` points apart, baseline to
    // baseline, from a row's last line to the next row's first.
    const std::vector<std::vector<std::vector<std::string>>> rows = {
        {{"Item"}, {"Description"}, {"Notes"}},
        {{"Pump"}, {"Moves water from", "the well to the", "tank"}, {"Check each", "spring"}},
        {{"Filter", "housing"}, {"Holds the", "cartridge"}, {"Replace it", "yearly or", "sooner"}},
        {{"Valve"}, {"Shuts off flow"}, {"Rarely fails"}},
    };
    // Left edges of the three columns. The widest cell of the middle one, "Moves water from", ends
    // at 160 + 96 = 256 and leaves 34 points before 290. The vertical rules stand 6 points left of
    // the second and third edge.
    const double xs[] = {72, 160, 290};
    // Lays out the same rows with a chosen gap and, if `rules` is not null, writes the drawing for
    // them there. The texts do not depend on the rules, so a ruled and an unruled page differ in
    // their lines alone.
    auto table = [&](double gap, std::string* rules) {
        std::vector<ReadingOrderText> texts;
        std::ostringstream drawn;
        double y = 700;
        for (const auto& row : rows) {
            size_t tallest = 0;
            for (size_t c = 0; c < row.size(); ++c) {
                // Cells are aligned at their top lines, and each goes down in steps of 12 from
                // there. Cells with fewer lines leave white at the bottom of the row.
                for (size_t l = 0; l < row[c].size(); ++l)
                    texts.push_back({xs[c], y - 12 * double(l), row[c][l]});
                // The longest cell sets the row's height, for the rule under it as well as for the
                // next row's start.
                tallest = std::max(tallest, row[c].size());
            }
            // A rule under the row, halfway to the next one's first line.
            const double under = y - 12 * double(tallest - 1) - gap / 2 + 3;
            // With a gap of 16 the rule under the header falls at 700 - 8 + 3 = 695, and the next
            // baseline at 684. The 3 points raise it because letters stand above their baseline:
            // the middle of the white lies higher than the middle between the baselines.
            drawn << "66 " << under << " m 420 " << under << " l S\n";
            // The gap counts from the last line of the longest cell. At a gap of 16 the rows start
            // at 700, 684, 644 and 604, and y ends at 588, one step past the last row.
            y -= 12 * double(tallest - 1) + gap;
        }
        // Since y has moved past the last row, y + gap / 2 + 3 is exactly the height of the last
        // rule: 588 + 8 + 3 = 599 at a gap of 16. The vertical rules thus reach from the top rule
        // at 712 to the bottom one. The line width is set first so that it holds for the lines
        // drawn after it.
        if (rules)
            *rules = "0.5 w 66 712 m 420 712 l S\n" + drawn.str() + "154 712 m 154 " + std::to_string(y + gap / 2 + 3) +
                     " l S\n284 712 m 284 " + std::to_string(y + gap / 2 + 3) + " l S\n";
        return reading_order_apart(texts);
    };
    // One result for both gaps, ruled or not. The header and the last row have single lines only
    // and are one paragraph each. In the rows between, where a cell runs over lines, each cell is
    // a paragraph, even one of a single word such as "Pump".
    const std::vector<std::string> expected = {
        "Item Description Notes", "Pump", "Moves water from the well to the tank", "Check each spring",
        "Filter housing", "Holds the cartridge", "Replace it yearly or sooner", "Valve Shuts off flow Rarely fails"};
    // Lines within a cell are 12 points apart, so a gap of 16 is only a third more than the step
    // inside a cell, while 24 is twice that step.
    for (const double gap : {16.0, 24.0})
        for (const bool ruled : {false, true}) {
            SCOPED_TRACE("rows " + std::to_string(gap) + " points apart" + (ruled ? ", ruled" : ""));
            std::string rules;
            // Without rules the string stays empty, and the page gets text alone.
            const std::vector<ReadingOrderText> texts = table(gap, ruled ? &rules : nullptr);
            EXPECT_EQ(reading_order_paragraphs(reading_order_pdf(texts, rules)), expected);
        }
    // Two columns of prose, a paragraph of each ending at its own height:
    // a column after the other, not a table.
    const char* const left[] = {"The pump moves the water", "from the well to the tank", "on the hill.",
                                "It runs every morning and", "again at night whenever", "the tank is low."};
    const char* const right[] = {"The filter holds a small", "cartridge that we replace",
                                 "each year, or sooner when", "the water is hard.", "The valve shuts off the",
                                 "flow and rarely fails."};
    std::vector<ReadingOrderText> prose;
    // The left column breaks after its third line and the right one after its fourth, each with a
    // step of 18 points in place of 12. Only the fourth lines are out of step for it, at 658 and
    // 664; the fifth and sixth share their baselines again. No white runs across both columns at
    // one height, as it does between the rows of the table above.
    for (int row = 0; row < 6; ++row) {
        prose.push_back({72, 700.0 - 12 * row - (row >= 3 ? 6 : 0), left[row]});
        prose.push_back({240, 700.0 - 12 * row - (row >= 4 ? 6 : 0), right[row]});
    }
    // Here the left column's two paragraphs come before the right column's, whereas the table
    // above goes row by row. Both pages have short lines in columns, so a change that favours one
    // reading is caught by the other.
    EXPECT_EQ(reading_order_paragraphs(reading_order_pdf(reading_order_apart(prose))),
              (std::vector<std::string>{"The pump moves the water from the well to the tank on the hill.",
                                        "It runs every morning and again at night whenever the tank is low.",
                                        "The filter holds a small cartridge that we replace each year, or sooner "
                                        "when the water is hard.",
                                        "The valve shuts off the flow and rarely fails."}));
}

// Tables whose rows the page rules: cells set in the middle of their rows,
// the last column's running on with no white from one row to the next,
// read row by row, each cell whole; rows of single lines between the rules
// read a line a row, the caption over the top rule apart from the header.
TEST(DocxReadingOrder, RuledTables)
{
    // Thin filled bars across the table, as word processors draw rules.
    auto rules = [](std::initializer_list<double> heights) {
        // Each bar is a filled rectangle half a point high from x = 66 to 426, not a stroked line
        // as in the table test, so both ways of drawing a rule are covered. std::to_string writes
        // plain decimals, which a content stream needs.
        std::string drawn;
        for (const double y : heights)
            drawn += "66 " + std::to_string(y) + " 360 0.5 re f\n";
        return drawn;
    };
    // In the first body row the cells stand at 667, at 673 and 662, and at 684 to 651: "Pump"
    // shares no baseline with the others. The last column steps by 11 points inside a row and by
    // 14 from 651 to 637 into the next, so its white hardly marks the border.
    const std::vector<ReadingOrderText> centred = reading_order_apart({
        {72, 700, "Item"}, {160, 700, "Use"}, {290, 700, "Notes"},
        {72, 667, "Pump"}, {160, 673, "Moves water"}, {160, 662, "to the tank"},
        {290, 684, "check each"}, {290, 673, "spring and"}, {290, 662, "autumn for"}, {290, 651, "leaks"},
        {72, 626, "Filter"}, {160, 631, "Holds the"}, {160, 620, "cartridge"},
        {290, 637, "replace it"}, {290, 626, "every year"}, {290, 615, "or sooner"},
    });
    // The rule at 646 lies between the last column's lines at 651 and 637 and parts "leaks" from
    // "replace it". Those at 711 and 696 enclose the header, and 609 closes the table.
    EXPECT_EQ(reading_order_paragraphs(reading_order_pdf(centred, rules({711, 696, 646, 609}))),
              (std::vector<std::string>{"Item Use Notes", "Pump", "Moves water to the tank",
                                        "check each spring and autumn for leaks", "Filter", "Holds the cartridge",
                                        "replace it every year or sooner"}));
    // The rules enclose the header and then all three body rows at once, so here a space between
    // two rules is not one row. The rows at 692, 680 and 668 are single lines on shared baselines
    // and are expected as a paragraph each.
    const std::vector<ReadingOrderText> grid = reading_order_apart({
        {120, 722, "Table 1: Capitals"},
        {72, 708, "Country"}, {200, 708, "Capital"}, {320, 708, "People"},
        {72, 692, "Austria"}, {200, 692, "Vienna"}, {320, 692, "8.9"},
        {72, 680, "Belgium"}, {200, 680, "Brussels"}, {320, 680, "11.5"},
        {72, 668, "Denmark"}, {200, 668, "Copenhagen"}, {320, 668, "5.8"},
    });
    // The top rule at 720.5 is only 1.5 points under the caption's baseline at 722. The caption is
    // still above it and has to stay apart from the header 14 points below.
    EXPECT_EQ(reading_order_paragraphs(reading_order_pdf(grid, rules({720.5, 703, 664}))),
              (std::vector<std::string>{"Table 1: Capitals", "Country Capital People", "Austria Vienna 8.9",
                                        "Belgium Brussels 11.5", "Denmark Copenhagen 5.8"}));
    // Bars that are no rules: a box shaded in touching stripes behind a
    // paragraph, and a fraction's bar between its numerator and denominator.
    std::string stripes;
    // Sixty bars of half a point at steps of half a point leave no white between them and fill the
    // height from 680 to 710. Each bar has the shape of a rule in the tests above; only the
    // touching neighbours show that it is shading. Both lines of the paragraph, at 700 and 688,
    // lie on it.
    for (int k = 0; k < 60; ++k)
        stripes += "66 " + std::to_string(680 + 0.5 * k) + " 360 0.5 re f\n";
    const std::vector<ReadingOrderText> paragraph = reading_order_apart(
        {{72, 700, "a paragraph over a shaded box"}, {72, 688, "runs on to its second line"}});
    // Stripes taken for rules would set the two lines apart as table rows; one paragraph is
    // expected.
    EXPECT_EQ(reading_order_paragraphs(reading_order_pdf(paragraph, stripes)),
              std::vector<std::string>{"a paragraph over a shaded box runs on to its second line"});
    const std::vector<ReadingOrderText> fraction = reading_order_apart({{72, 700, "x + y + z"}, {87, 688, "n"}});
    // The bar is 54 points wide, exactly the nine letters of the numerator, and lies between the
    // baselines 700 and 688. It has the height of the table rules but spans the one expression
    // only, and numerator and denominator are expected in one paragraph.
    EXPECT_EQ(reading_order_paragraphs(reading_order_pdf(fraction, "72 696 54 0.5 re f\n")),
              std::vector<std::string>{"x + y + z n"});
}

// The text inside a stroked box reads together, whatever stands beside
// part of it: a framed side box beside a figure's labels (drawn as a
// rectangle, or as four lines closed); a box that text reaches into, or a
// path that is no rectangle, keeps nothing together.
TEST(DocxReadingOrder, FramedBoxes)
{
    // The labels at 668 and 656 stand beside the first paragraph in the left part and far above
    // the two starred items at 600 and 520. Whether the labels come before or after those items is
    // the one thing that the drawing has to decide.
    const std::vector<ReadingOrderText> slide = reading_order_apart({
        {72, 740, "Losses at the injection, and why they occur", 0, 16},
        {72, 680, "Major sources of the loss"}, {72, 668, "that go to the dump:"},
        {72, 600, "* Foil inefficiency"}, {72, 588, "two to ten percent"},
        {72, 520, "* Foil miss of the beam"}, {72, 508, "see the figures"},
        {330, 668, "Transverse error"}, {330, 656, "of the position"},
        {470, 668, "Emittance error"}, {470, 656, "of the linac"},
    });
    // The order when the box from 64 to 264 and 496 to 696 counts as a frame: its three
    // paragraphs, then the two labels beside it.
    const std::vector<std::string> boxed = {"Losses at the injection, and why they occur",
                                            "Major sources of the loss that go to the dump:",
                                            "* Foil inefficiency two to ten percent",
                                            "* Foil miss of the beam see the figures",
                                            "Transverse error of the position", "Emittance error of the linac"};
    // The order without a frame: the labels follow the paragraph they stand beside, and the
    // starred items below come last. The paragraphs themselves are the same as in the boxed order.
    const std::vector<std::string> banded = {"Losses at the injection, and why they occur",
                                             "Major sources of the loss that go to the dump:",
                                             "Transverse error of the position", "Emittance error of the linac",
                                             "* Foil inefficiency two to ten percent",
                                             "* Foil miss of the beam see the figures"};
    // The text is the same for each case and only the drawing changes, so a difference in the
    // result comes from the path alone.
    const struct {
        const char* what;
        // The rejected box is 300 points wide and ends at x = 364, inside "Transverse error",
        // which runs from 330 to 426. The curved path has the same extent as the accepted box, 64
        // to 264 by 496 to 696, so a test of the extent alone would wrongly take it for a frame.
        std::string drawing;
        std::vector<std::string> paragraphs;
    } cases[] = {
        {"a rectangle stroked around the side box", "1 w 64 496 200 200 re S\n", boxed},
        {"four lines closed and stroked", "1 w 64 496 m 264 496 l 264 696 l 64 696 l h S\n", boxed},
        {"no box", "", banded},
        {"a box the labels reach into", "1 w 64 496 300 200 re S\n", banded},
        {"a curve's extent around the side box", "1 w 64 496 m 264 496 l 264 696 64 696 64 696 c 64 600 64 550 64 496 c S\n",
         banded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The drawing ends in a line break where it is not empty, which keeps its last operator
        // apart from the BT that follows.
        EXPECT_EQ(reading_order_paragraphs(reading_order_pdf(slide, c.drawing)), c.paragraphs);
    }
}

// Text in other directions than the page's reads in its own direction,
// where it stands on the page: boxes turned a quarter or a half among the
// page's text top to bottom, those that begin at one height left to right,
// a label turned inside a column among its paragraphs;
// labels set a few degrees askew read with the page's text, by position.
TEST(DocxReadingOrder, TextInOtherDirections)
{
    // A second line lies below the first in the text's own direction, not the page's. Upside down,
    // it has the greater y, 212 after 200. Turned by 90 degrees, the lines step to the right, from
    // 100 to 112 and 124; turned by -90, they step to the left, from 500 to 488.
    const std::vector<ReadingOrderText> boxes = reading_order_apart({
        {250, 740, "(T) box text at the top"}, {250, 728, "read across the page"},
        {330, 200, "(B) upside-down box text", 0, 10, 0, 180}, {330, 212, "at the bottom of the page", 0, 10, 0, 180},
        {100, 530, "(L) box text on the left side", 0, 10, 0, 90}, {112, 530, "written up the page, a quarter", 0, 10, 0, 90},
        {112 + 12, 530, "turned to the left of the page", 0, 10, 0, 90},
        {500, 700, "(R) box text on the right", 0, 10, 0, -90}, {488, 700, "written down the page", 0, 10, 0, -90},
    });
    // The left box starts at 530 and runs up the page; its longest lines have 30 letters, or 180
    // points, and end at 710. The right box starts at 700 and runs down. Their tops are thus
    // nearly level, and the left one is read first, although its text begins lower. The strings of
    // the upside-down box are drawn second and are read last.
    EXPECT_EQ(reading_order_paragraphs(reading_order_pdf(boxes)),
              (std::vector<std::string>{"(T) box text at the top read across the page",
                                        "(L) box text on the left side written up the page, a quarter turned to "
                                        "the left of the page",
                                        "(R) box text on the right written down the page",
                                        "(B) upside-down box text at the bottom of the page"}));
    // A figure's axis label turned a quarter inside the column reads with the
    // figure, not after the page's text.
    const std::vector<ReadingOrderText> figure = reading_order_apart({
        {72, 740, "The text above the plot in its column"}, {150, 600, "axis label turned", 0, 10, 0, 90},
        {160, 580, "the label under the plot"}, {72, 540, "Figure 2: the caption below the plot"},
    });
    // The turned label has 16 letters and covers the heights from 600 to 696, between the text at
    // 740 and the label at 580. It is read at that place, and not put behind the upright text for
    // its direction.
    EXPECT_EQ(reading_order_paragraphs(reading_order_pdf(figure)),
              (std::vector<std::string>{"The text above the plot in its column", "axis label turned",
                                        "the label under the plot", "Figure 2: the caption below the plot"}));
    // A word turned a quarter just left of a title's line, beside its text,
    // reads before the title, as it stands.
    const std::vector<ReadingOrderText> form = reading_order_apart({
        {50, 738, "Form", 0, 7, 0, 90}, {60, 740, "1040 Tax Return", 0, 24},
        {36, 700, "Name, address and the first line of the form"}, {36, 688, "Second line of the form"},
    });
    // At size 7 the turned word is about 17 points long and covers 738 to 755, beside the title on
    // its baseline at 740. It starts at x = 50, left of the title at 60, and so comes first, as a
    // paragraph of its own.
    EXPECT_EQ(reading_order_paragraphs(reading_order_pdf(form)),
              (std::vector<std::string>{"Form", "1040 Tax Return",
                                        "Name, address and the first line of the form Second line of the form"}));
    // The angles are at most 2 degrees. Over the 66 points of "Lake Breton" that lifts the
    // baseline by about 2.3 points, far less than a line's step, so these labels count as upright
    // text.
    const std::vector<ReadingOrderText> map = reading_order_apart({
        {72, 740, "North Quarter"}, {300, 600, "Lake Breton", 0, 10, 0, 2}, {72, 500, "Old Mill", 0, 10, 0, -1.5},
        {200, 400, "Town Hall"}, {300, 300, "South Bridge", 0, 10, 0, 1}, {72, 100, "Map 25 of the flood zones"},
    });
    // The order is that of the heights, from 740 down to 100. The slanted labels keep their places
    // among the level ones and are not gathered into a group for each angle.
    EXPECT_EQ(reading_order_paragraphs(reading_order_pdf(map)),
              (std::vector<std::string>{"North Quarter", "Lake Breton", "Old Mill", "Town Hall", "South Bridge",
                                        "Map 25 of the flood zones"}));
}

// A page number in the margin, beside two columns rather than under them
// and close to them, reads where the footer or the header does, not as a column
// after the header.
TEST(DocxReadingOrder, PageNumbersInTheMargins)
{
    // Builds the page anew for each case and takes the margin's strings by value. The fixed part
    // is a header at 740 and, far below it, two columns near the foot of the page.
    auto page = [](std::vector<ReadingOrderText> margin) {
        std::vector<ReadingOrderText> texts = {{72, 740, "Supplement to the Study", 0, 18}};
        const char* const body[] = {"The pump moves the water from the well", "to the tank on the hill, and it runs",
                                    "every morning and again at night when", "the tank is low. The filter holds a",
                                    "cartridge that we replace each year."};
        const char* const side[] = {"The valve shuts off the flow", "of the water when the tank is full,",
                                    "and it rarely fails at all."};
        // The left column goes down to 52 and the right one only to 76. The longest left line has
        // 37 letters and ends at 294, which leaves a gutter of 46 points before 340.
        for (int row = 0; row < 5; ++row)
            texts.push_back({72, 100.0 - 12 * row, body[row]});
        for (int row = 0; row < 3; ++row)
            texts.push_back({340, 100.0 - 12 * row, side[row]});
        // The margin's strings are drawn last in each case. The numerals at the top are
        // nevertheless expected first, so the drawing order cannot be what places them.
        texts.insert(texts.end(), margin.begin(), margin.end());
        return reading_order_apart(texts);
    };
    // The three texts are the same in each expectation below; only the place of the margin's
    // strings among them differs.
    const std::string header = "Supplement to the Study";
    const std::string body = "The pump moves the water from the well to the tank on the hill, and it runs every "
                             "morning and again at night when the tank is low. The filter holds a cartridge that "
                             "we replace each year.";
    const std::string side = "The valve shuts off the flow of the water when the tank is full, and it rarely fails at all.";
    const struct {
        const char* what;
        // The lone 6 covers x = 30 to 36, wholly left of the columns at 72, on a baseline 25
        // points under the last body line. Read as a narrow column of its own at the left, it
        // would come before the body. "Page 6 of 9" reaches 86 and so lies partly under the left
        // column, and the footer beside it runs from 240 to 384, across the gutter.
        std::vector<ReadingOrderText> margin;
        std::vector<std::string> paragraphs;
    } cases[] = {
        {"a page number alone in the bottom left margin", {{30, 27, "6"}}, {header, body, side, "6"}},
        {"\"Page N of M\" in the bottom left margin, left of a footer",
         {{20, 27, "Page 6 of 9"}, {240, 27, "The Study of Pumps, 2024"}},
         {header, body, side, "Page 6 of 9", "The Study of Pumps, 2024"}},
        {"a roman page number in the top right margin, above the header", {{560, 770, "xiv"}},
         {"xiv", header, body, side}},
        {"a roman page number alone in the top left margin", {{20, 770, "iv"}}, {"iv", header, body, side}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The page text goes through reading_order_apart in the lambda, so the case table can list
        // the margin's strings without object numbers.
        EXPECT_EQ(reading_order_paragraphs(reading_order_pdf(page(c.margin))), c.paragraphs);
    }
}
