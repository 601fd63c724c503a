#!/usr/bin/env python3
"""No backtracking pattern matcher runs in the program's sources.

std::regex (libstdc++'s executor recurses once a character, so a long run ends
the program on a stack overflow) and PCRE (QRegularExpression, QRegExp: time
that grows with the square of the text, or worse) are named wherever they
appear outside tests/, fuzz/ and bench/, unless the site is on the list below:
sites whose matcher sees only text this program wrote itself, each with the
reason. Text a user, a file, a model, a server or another program controls is
read by scans of our own (see services/ai/transcript_page.cpp,
services/ai/console_rules.cpp, services/scripting/script_params.cpp).

Comments and string literals are not code: "std::regex" in a sentence is no
use of it. Run with the source folder as its argument (else the one above
tests/)."""

import os
import re
import sys
import tempfile
import unittest

SOURCE = None

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc", ".ipp", ".mm")
# Folders whose code never ships: their matchers run over test inputs.
CONSUMERS = ("tests", "fuzz", "bench")

# A use of a backtracking matcher: the standard library's regex types and
# calls, Qt's and PCRE's.
MATCHER = re.compile(r"\bstd::(?:w?regex|basic_regex|regex_(?:search|match|replace)|[sc]regex_\w+)\b"
                     r"|\bregex_(?:search|match|replace)\s*\("
                     r"|\bQRegularExpression\w*|\bQRegExp\w*|\bpcre2?_\w+|\bboost::regex\w*"
                     r"|#\s*include\s*<(?:regex|pcre2?\.h|boost/regex\.hpp)>")

# Sites that see only our own text: path -> why. A site that no longer holds
# a matcher fails the check, so the list stays true.
OWN_TEXT = {}

# Sites over outside text that another branch is replacing, as they stand:
# allowed until then. An entry whose site is gone is only reported (branches
# land in any order), then taken off.
PENDING = {}


def code_only(text):
    """The text with comments and string and character literals blanked
    (lines kept), so that only code is searched."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
        elif c == "R" and i + 1 < n and text[i + 1] == '"' and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            if open_paren < 0:
                out.append(c)
                i += 1
                continue
            close = ")" + text[i + 2:open_paren] + '"'
            end = text.find(close, open_paren)
            end = n if end < 0 else end + len(close)
            out.append('""' + "\n" * text.count("\n", i, end))
            i = end
        elif c in "\"'":
            # A character literal or a digit separator ('): only a quote that
            # closes on the same line is a literal.
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            if j < n and text[j] == c:
                out.append(c + c)
                i = j + 1
            else:
                out.append(c)
                i += 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def matcher_sites(source, consumers=CONSUMERS):
    """[(file, line, what)] of every matcher in the sources outside the consumers."""
    found = []
    folders = sorted(d for d in os.listdir(source) if os.path.isdir(os.path.join(source, d)) and
                     not d.startswith(".") and not d.startswith("build") and d not in consumers)
    for folder in folders:
        for here, dirs, names in os.walk(os.path.join(source, folder)):
            dirs[:] = [d for d in dirs if not d.startswith(".") and d != "node_modules"]
            for name in sorted(names):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(here, name), source).replace(os.sep, "/")
                with open(os.path.join(here, name), encoding="utf-8", errors="replace") as f:
                    code = code_only(f.read())
                for number, line in enumerate(code.split("\n"), 1):
                    for m in MATCHER.finditer(line):
                        found.append((path, number, m.group(0)))
    return found


def unlisted(sites, own=OWN_TEXT, pending=PENDING):
    """The sites on neither list, as 'file:line: what'."""
    return [f"{path}:{line}: {what}" for path, line, what in sites if path not in own and path not in pending]


def stale(sites, listed):
    present = {path for path, _, _ in sites}
    return sorted(path for path in listed if path not in present)


def write_tree(root, files):
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)


class CheckerTest(unittest.TestCase):
    """The check itself, over a small tree."""

    FILES = {
        "app/uses.cpp": "#include <regex>\nstatic const std::regex r(\"a+\");\nbool f(const char* s) { return std::regex_search(s, r); }\n",
        "services/qt.cpp": "#include <QRegularExpression>\nvoid g() { QRegularExpressionValidator* v = nullptr; (void)v; }\n",
        "palettes/old.cpp": "using namespace std;\nbool h(const string& s) { return regex_match (s, regex(\"x\")); }\n",
        "pdf/words.cpp": "// no std::regex here: a scan\n/* nor QRegExp,\n QRegularExpression */\n"
                         "const char* t = \"std::regex in a string\";\nconst char* u = R\"x(QRegExp \" std::regex)x\";\n"
                         "int n = 1'000'000; char q = '\"';\n",
        "tools/own.h": "#include <regex>\n",
        "sync/pending.cpp": "#include <regex>\n",
        "tests/t.cpp": "#include <regex>\n",
        "fuzz/f.cpp": "std::regex r;\n",
        "build/x.cpp": "std::regex r;\n",
    }

    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as d:
            write_tree(d, cls.FILES)
            cls.sites = matcher_sites(d)

    def test_each_use_in_code_is_named_with_its_file_and_line(self):
        self.assertEqual(unlisted(self.sites, own={"tools/own.h": "x"}, pending={"sync/pending.cpp": "y"}), [
            "app/uses.cpp:1: #include <regex>",
            "app/uses.cpp:2: std::regex",
            "app/uses.cpp:3: std::regex_search",
            "palettes/old.cpp:2: regex_match (",
            "services/qt.cpp:1: QRegularExpression",
            "services/qt.cpp:2: QRegularExpressionValidator",
        ])

    def test_comments_strings_and_the_consumers_are_not_searched(self):
        paths = {path for path, _, _ in self.sites}
        self.assertNotIn("pdf/words.cpp", paths)
        self.assertFalse(paths & {"tests/t.cpp", "fuzz/f.cpp", "build/x.cpp"})

    def test_a_listed_site_that_is_gone_is_named(self):
        self.assertEqual(stale(self.sites, {"tools/own.h": "x", "app/gone.cpp": "y"}), ["app/gone.cpp"])


class TreeTest(unittest.TestCase):
    """This tree."""

    @classmethod
    def setUpClass(cls):
        cls.sites = matcher_sites(SOURCE)
        for path in stale(cls.sites, PENDING):
            print(f"note: {path} holds no matcher any more: take it off PENDING", file=sys.stderr)

    def test_the_tree_was_read(self):
        # The shipped folders hold no matcher: the tests' own do, when read too.
        read = matcher_sites(SOURCE, consumers=())
        self.assertIn("tests/services/mcp/http_route_test.cpp", {path for path, _, _ in read})

    def test_no_backtracking_matcher_outside_the_list(self):
        found = unlisted(self.sites)
        self.assertFalse(found, f"{len(found)} uses of a backtracking matcher; read outside text with a scan, or, for "
                                "text this program wrote itself, add the file to OWN_TEXT with the reason:\n" +
                         "\n".join(found))

    def test_every_own_text_site_still_has_its_matcher(self):
        gone = stale(self.sites, OWN_TEXT)
        self.assertFalse(gone, "take these off OWN_TEXT:\n" + "\n".join(gone))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    SOURCE = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.normpath(os.path.join(here, "..", ".."))
    unittest.main(argv=sys.argv[:1])
