#include "services/ai/transcript_page.h"

#include <QString>
#include <QStringView>
#include <algorithm>
#include <optional>

namespace {

constexpr const char* kTranscriptStyle =
    "html,body{background:#fff;color:#1d1d1f;margin:0;padding:10px 12px;"
    "font:12px/1.45 -apple-system,\"SF Pro Text\",Helvetica,Arial,sans-serif;"
    "-webkit-text-size-adjust:none;word-wrap:break-word;overflow-wrap:anywhere;}"
    ".line{margin:0 0 8px 0;white-space:pre-wrap;}"
    ".line.user{color:#000;font-weight:600;}"
    ".line.assistant{color:#1d1d1f;}"
    ".line.error{color:#c62828;}"
    ".line.info{color:#6e6e73;font-size:11px;}"
    ".gap{height:6px;}"
    "code{font:11px ui-monospace,Menlo,monospace;background:#f2f2f7;border-radius:3px;padding:0 3px;}"
    "pre{background:#f2f2f7;border-radius:5px;padding:8px;overflow-x:auto;white-space:pre;}"
    "pre code{background:none;padding:0;}"
    "a{color:#0a66c2;}"
    "ul{margin:2px 0 2px 18px;padding:0;}"
    "li{margin:1px 0;}"
    "h2,h3,h4{margin:6px 0 3px 0;font-weight:600;}"
    "h2{font-size:15px}"
    "h3{font-size:14px}"
    "h4{font-size:13px}";

std::string transcriptTrimBlanks(const std::string& text) {
  const size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const size_t e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

bool transcriptStarts(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The inline Markdown runs as five passes over the text, each a scan that
// reads every character a bounded number of times (no pattern engine: a model
// can send a megabyte of backquotes, stars or brackets). Each pass sees what
// the one before it wrote, as a chain of pattern replacements would.

// White space as the pattern languages' \s with Unicode properties: the
// separators, the ASCII controls from tab to carriage return, U+0085 and U+180E.
bool transcriptSpace(QChar c) {
  const char16_t u = c.unicode();
  if ((u >= 0x09 && u <= 0x0d) || u == 0x85 || u == 0x180e) return true;
  const QChar::Category k = c.category();
  return k == QChar::Separator_Space || k == QChar::Separator_Line || k == QChar::Separator_Paragraph;
}

// The code point before i, or none at the start.
std::optional<char32_t> transcriptPointBefore(const QString& s, qsizetype i) {
  if (i <= 0) return std::nullopt;
  const QChar low = s[i - 1];
  if (low.isLowSurrogate() && i >= 2 && s[i - 2].isHighSurrogate()) return QChar::surrogateToUcs4(s[i - 2], low);
  return low.unicode();
}

// The code point at i, or none past the end.
std::optional<char32_t> transcriptPointAt(const QString& s, qsizetype i) {
  if (i >= s.size()) return std::nullopt;
  const QChar high = s[i];
  if (high.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) return QChar::surrogateToUcs4(high, s[i + 1]);
  return high.unicode();
}

// A word character (a letter, a number or "_") or a star.
bool transcriptWordOrStar(std::optional<char32_t> c) {
  return c && (*c == '_' || *c == '*' || QChar::isLetterOrNumber(*c));
}

// `code` (one or more characters other than a backquote).
QString transcriptCodeSpans(const QString& s) {
  QString out;
  qsizetype i = 0;
  for (qsizetype open = s.indexOf(u'`'); open != -1; open = s.indexOf(u'`', i)) {
    const qsizetype close = s.indexOf(u'`', open + 1);
    if (close == -1) break;
    if (close == open + 1) {  // two backquotes: the second may open a span
      out.append(QStringView(s).mid(i, open + 1 - i));
      i = open + 1;
      continue;
    }
    out.append(QStringView(s).mid(i, open - i));
    out.append(u"<code>").append(QStringView(s).mid(open + 1, close - open - 1)).append(u"</code>");
    i = close + 1;
  }
  return out.append(QStringView(s).mid(i));
}

// **bold** (one or more characters other than a star).
QString transcriptBold(const QString& s) {
  QString out;
  qsizetype i = 0, from = 0;
  while (true) {
    const qsizetype open = s.indexOf(u"**", from);
    if (open == -1) break;
    const qsizetype close = s.indexOf(u'*', open + 2);
    if (close == -1) break;
    if (close == open + 2 || close + 1 >= s.size() || s[close + 1] != u'*') {
      from = open + 1;
      continue;
    }
    out.append(QStringView(s).mid(i, open - i));
    out.append(u"<b>").append(QStringView(s).mid(open + 2, close - open - 2)).append(u"</b>");
    i = from = close + 2;
  }
  return out.append(QStringView(s).mid(i));
}

// *italic* (one or more characters other than a star or a line feed), its
// stars touching no word character and no other star.
QString transcriptItalic(const QString& s) {
  QString out;
  qsizetype i = 0, from = 0;
  while (true) {
    const qsizetype open = s.indexOf(u'*', from);
    if (open == -1) break;
    from = open + 1;
    if (transcriptWordOrStar(transcriptPointBefore(s, open))) continue;
    qsizetype close = open + 1;
    while (close < s.size() && s[close] != u'*' && s[close] != u'\n') ++close;
    if (close == open + 1 || close >= s.size() || s[close] != u'*' ||
        transcriptWordOrStar(transcriptPointAt(s, close + 1))) {
      from = std::max(from, close);
      continue;
    }
    out.append(QStringView(s).mid(i, open - i));
    out.append(u"<i>").append(QStringView(s).mid(open + 1, close - open - 1)).append(u"</i>");
    i = from = close + 1;
  }
  return out.append(QStringView(s).mid(i));
}

// Where the scheme "http://" or "https://" at i ends, or -1.
qsizetype transcriptSchemeEnd(const QString& s, qsizetype i) {
  if (QStringView(s).mid(i).startsWith(u"https://")) return i + 8;
  if (QStringView(s).mid(i).startsWith(u"http://")) return i + 7;
  return -1;
}

// [text](http(s)://address), the text one or more characters other than "]",
// the address one or more other than ")" and white space.
QString transcriptLinks(const QString& s) {
  QString out;
  qsizetype i = 0, from = 0;
  // The last address scan: from where, and where it stopped (an address
  // that starts inside it stops there too).
  qsizetype scanned_from = -1, scanned_to = -1;
  while (true) {
    const qsizetype open = s.indexOf(u'[', from);
    if (open == -1) break;
    const qsizetype close = s.indexOf(u']', open + 1);
    if (close == -1) break;
    from = open + 1;
    if (close == open + 1) continue;
    // What follows the "]" decides for every "[" before it alike.
    qsizetype end = close + 1 < s.size() && s[close + 1] == u'(' ? transcriptSchemeEnd(s, close + 2) : -1;
    const qsizetype address = end;
    if (end != -1) {
      if (scanned_from == -1 || address < scanned_from || address > scanned_to) {
        scanned_from = scanned_to = address;
        while (scanned_to < s.size() && s[scanned_to] != u')' && !transcriptSpace(s[scanned_to])) ++scanned_to;
      }
      end = scanned_to;
      if (end == address || end >= s.size() || s[end] != u')') end = -1;
    }
    if (end == -1) {
      from = close;
      continue;
    }
    out.append(QStringView(s).mid(i, open - i));
    out.append(u"<a href=\"").append(QStringView(s).mid(close + 2, end - close - 2)).append(u"\">");
    out.append(QStringView(s).mid(open + 1, close - open - 1)).append(u"</a>");
    i = from = end + 1;
  }
  return out.append(QStringView(s).mid(i));
}

// A bare http(s) address not after a quote, "=" or ">": the scheme, then
// characters other than white space and "<", ending on one that is not
// ".,;:!?)" (and not the first after the scheme).
QString transcriptBareLinks(const QString& s) {
  static const QString closing = QStringLiteral(".,;:!?)");
  QString out;
  qsizetype i = 0, from = 0;
  while (true) {
    const qsizetype at = s.indexOf(u"http", from);
    if (at == -1) break;
    from = at + 1;
    const std::optional<char32_t> before = transcriptPointBefore(s, at);
    if (before && (*before == '"' || *before == '=' || *before == '>')) continue;
    const qsizetype run = transcriptSchemeEnd(s, at);
    if (run == -1) continue;
    qsizetype stop = run;
    while (stop < s.size() && s[stop] != u'<' && !transcriptSpace(s[stop])) ++stop;
    // Back from the end of the run to its last character that may end an
    // address, which must not be the run's first.
    qsizetype end = stop;
    while (end > run) {
      const qsizetype last = end - 1 > run && s[end - 1].isLowSurrogate() && s[end - 2].isHighSurrogate() ? end - 2 : end - 1;
      if (!closing.contains(s[last])) {
        if (last == run) end = run;
        break;
      }
      end = last;
    }
    if (end == run) {
      from = std::max(from, stop);
      continue;
    }
    const QStringView link = QStringView(s).mid(at, end - at);
    out.append(QStringView(s).mid(i, at - i));
    out.append(u"<a href=\"").append(link).append(u"\">").append(link).append(u"</a>");
    i = from = end;
  }
  return out.append(QStringView(s).mid(i));
}

std::string transcriptInline(const std::string& raw) { return inlineMarkdownToHTML(escapeHTML(raw)); }

}  // namespace

std::string escapeHTML(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string inlineMarkdownToHTML(const std::string& escaped) {
  QString text = QString::fromStdString(escaped);
  text = transcriptCodeSpans(text);
  text = transcriptBold(text);
  text = transcriptItalic(text);
  text = transcriptLinks(text);
  text = transcriptBareLinks(text);
  return text.toStdString();
}

std::string markdownBlocksToHTML(const std::string& text) {
  std::string out, code;
  bool inCode = false, inList = false;
  const auto flushCode = [&] {
    out += "<pre><code>" + escapeHTML(code) + "</code></pre>";
    code.clear();
  };
  size_t start = 0;
  while (true) {
    const size_t lf = text.find('\n', start);
    const std::string piece = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    if (transcriptStarts(piece, "```")) {
      if (inCode) {
        flushCode();
      } else if (inList) {
        out += "</ul>";
        inList = false;
      }
      inCode = !inCode;
    } else if (inCode) {
      if (!code.empty()) code += '\n';
      code += piece;
    } else {
      const std::string trimmed = transcriptTrimBlanks(piece);
      const bool bullet = transcriptStarts(trimmed, "- ") || transcriptStarts(trimmed, "* ") ||
                          transcriptStarts(trimmed, "\u2022 ");
      if (bullet) {
        if (!inList) {
          out += "<ul>";
          inList = true;
        }
        const size_t skip = transcriptStarts(trimmed, "\u2022 ") ? std::string("\u2022 ").size() : 2;
        out += "<li>" + transcriptInline(trimmed.substr(skip)) + "</li>";
      } else {
        if (inList) {
          out += "</ul>";
          inList = false;
        }
        if (transcriptStarts(trimmed, "### "))
          out += "<h4>" + transcriptInline(trimmed.substr(4)) + "</h4>";
        else if (transcriptStarts(trimmed, "## "))
          out += "<h3>" + transcriptInline(trimmed.substr(3)) + "</h3>";
        else if (transcriptStarts(trimmed, "# "))
          out += "<h2>" + transcriptInline(trimmed.substr(2)) + "</h2>";
        else if (trimmed.empty())
          out += "<div class=\"gap\"></div>";
        else
          out += "<div>" + transcriptInline(piece) + "</div>";
      }
    }
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  if (inCode) flushCode();
  if (inList) out += "</ul>";
  return out;
}

std::string transcriptPageHTML(const std::vector<VXMAIConsoleLine>& lines) {
  std::string page = std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>") + kTranscriptStyle +
                     "</style></head><body>";
  for (const VXMAIConsoleLine& line : lines) {
    const char* role = "info";
    const char* prefix = "";
    switch (line.role) {
      case VXMAIConsoleLine::Role::user: role = "user"; prefix = "&gt; "; break;
      case VXMAIConsoleLine::Role::assistant: role = "assistant"; break;
      case VXMAIConsoleLine::Role::error: role = "error"; prefix = "&#10007; "; break;
      case VXMAIConsoleLine::Role::info: break;
    }
    page += std::string("<div class=\"line ") + role + "\">" + prefix + markdownBlocksToHTML(line.text) + "</div>";
  }
  page += "\n<div id=\"vxm_end\"></div>\n<script>window.scrollTo(0,document.body.scrollHeight);</script>\n</body></html>";
  return page;
}
