#include "services/ai/transcript_page.h"

#include <QRegularExpression>
#include <QString>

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
  static const QRegularExpression code("`([^`]+)`", QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression bold("\\*\\*([^*]+)\\*\\*", QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression italic("(?<![\\w*])\\*([^*\\n]+)\\*(?![\\w*])", QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression link("\\[([^\\]]+)\\]\\((https?://[^)\\s]+)\\)", QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression bare("(?<![\"=>])(https?://[^\\s<]+[^\\s<.,;:!?)])", QRegularExpression::UseUnicodePropertiesOption);
  QString text = QString::fromStdString(escaped);
  text.replace(code, "<code>\\1</code>");
  text.replace(bold, "<b>\\1</b>");
  text.replace(italic, "<i>\\1</i>");
  text.replace(link, "<a href=\"\\2\">\\1</a>");
  text.replace(bare, "<a href=\"\\1\">\\1</a>");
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
