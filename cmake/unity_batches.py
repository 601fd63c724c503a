#!/usr/bin/env python3
"""Forms the batches of a target's sources (cmake/Vxm.cmake, _vxm_unity_batches).

    cmake/unity_batches.py SIZE FILE...

Prints one line per batch, the batch's files separated by '|'.
Files are taken in the order given (path order) and each goes into the last
batch that has room and shares no name with it, else into an earlier one with
room, else into a new batch; so batches stay close to path order, and two
files that define the same name at namespace scope (an anonymous-namespace
helper, a static, a constant, a type) never share a batch, where the second
would be a redefinition or, worse, an overload that silently wins. The same
using-declaration (`using nlohmann::json;`) in several files is no clash: C++
allows it again at namespace scope, and it names the same thing each time.

The names come from a light scan, not a compiler: comments, strings and
preprocessor lines are skipped and braces counted, and every name a statement
at namespace scope defines (not `A::b`, not a plain declaration) is taken. It
errs towards taking too many names (overloads, names in different namespaces),
which only makes a batch smaller. What it cannot see (a macro left defined, a
file-scope using-directive reaching the next file) the compiler still reports.
"""

import re
import sys

KEYWORDS = frozenset("""
alignas alignof asm auto bool break case catch char char8_t char16_t char32_t class co_await co_return co_yield concept
const consteval constexpr constinit const_cast continue decltype default delete do double dynamic_cast else enum explicit
export extern false float for friend goto if inline int long mutable namespace new noexcept nullptr operator private
protected public register reinterpret_cast requires return short signed sizeof static static_assert static_cast struct
switch template this thread_local throw true try typedef typeid typename union unsigned using virtual void volatile
wchar_t while override final
""".split())

_IDENT = re.compile(r"[A-Za-z_]\w*$")
_MACRO = re.compile(r"[A-Z][A-Z0-9_]*$")
_TOKEN = re.compile(r"[A-Za-z_]\w*|::|\S")


def _is_name(tok):
    return bool(_IDENT.match(tok)) and tok not in KEYWORDS


# Comments, raw strings, strings, character literals (not a digit separator,
# 1'000) and preprocessor lines with their continuations, in one pass.
_NOISE = re.compile(
    r"(?P<gap>//[^\n]*|/\*.*?\*/|^[ \t]*#(?:\\\n|[^\n])*)"
    r'|\bR"(?P<delim>[^()\\ "]{0,16})\(.*?\)(?P=delim)"'
    r'|"(?:\\.|[^"\\\n])*"'
    r"|(?<![\w.])'(?:\\.|[^'\\\n])+'",
    re.S | re.M)


def strip_code(src):
    """The source without comments and preprocessor lines, each string or
    character literal left as the one token '@'."""
    return _NOISE.sub(lambda m: " " if m.group("gap") else " @ ", src)


def _skip_template_head(s):
    """The statement without its leading template<...> heads."""
    while s and s[0] == "template":
        depth, k = 0, 1
        while k < len(s):
            if s[k] == "<":
                depth += 1
            elif s[k] == ">":
                depth -= 1
                if depth == 0:
                    k += 1
                    break
            k += 1
        s = s[k:]
    return s


def _defined_name(stmt, has_body):
    """The name a statement at namespace scope defines, or None (a plain
    declaration, a definition of a member of something else, a directive);
    a using-declaration's name comes as (name, what it names)."""
    s = _skip_template_head(stmt)
    while s and s[0] in ("export", "inline", "static", "constexpr", "consteval", "constinit", "const"):
        s = s[1:]
    if not s or s[0] in ("namespace", "static_assert", "friend", "extern", "asm", "__extension__"):
        return None
    if s[0] == "using":
        if len(s) > 2 and _is_name(s[1]) and s[2] == "=":
            return s[1]  # an alias
        if len(s) > 2 and s[1] != "namespace" and s[-2] == "::" and _is_name(s[-1]):
            return (s[-1], "".join(s[1:]))  # `using other::name;` brings the name here
        return None
    if s[0] == "typedef":
        return s[-1] if _is_name(s[-1]) else None
    if s[0] in ("struct", "class", "union", "enum"):
        k = 2 if len(s) > 1 and s[1] in ("class", "struct") else 1
        while k < len(s) and s[k] in ("alignas", "[", "]"):
            k += 1
        if not has_body and "=" not in s and "(" not in s:
            return None  # a forward declaration (or `struct X x;`, rare at namespace scope)
        if k < len(s) and _is_name(s[k]) and (k + 1 >= len(s) or s[k + 1] != "::"):
            return s[k]
        return None
    # A function or variable: the name before the first '(', '=', '[' or '{'
    # outside template arguments.
    depth = 0
    for k, t in enumerate(s):
        if t == "<":
            depth += 1
        elif t == ">":
            depth = max(0, depth - 1)
        elif depth == 0 and t in ("(", "=", "[", "{"):
            if k == 0 or not _is_name(s[k - 1]):
                return None  # operators, specialisations, `X<...>::f`
            if k >= 2 and s[k - 2] in ("::", "operator", "~"):
                return None
            if t == "(" and _MACRO.match(s[k - 1]):
                return None  # a macro's use (TEST(Suite, Name) { ... })
            if t == "(" and not has_body:
                # `int f(int);` declares; `Foo foo(1, 2);` defines: a
                # declaration's parentheses start with a type or are empty.
                return s[k - 1] if _looks_like_call(s[k + 1:]) else None
            return s[k - 1]
    if len(s) >= 2 and _is_name(s[-1]) and s[-2] != "::":
        return s[-1]  # `int counter;`
    return None


def _looks_like_call(rest):
    """True when the tokens after '(' are arguments rather than parameters."""
    if not rest or rest[0] == ")":
        return False
    first = rest[0]
    return not (_is_name(first) or first in ("const", "unsigned", "signed", "int", "char", "bool", "double", "float",
                                             "long", "short", "void", "auto", "std", "::", "volatile", "struct",
                                             "class", "enum", "typename"))


def defined_names(src):
    """The names a source defines at namespace scope."""
    return {e if isinstance(e, str) else e[0] for e in defined_entries(src)}


def defined_entries(src):
    """As defined_names, but a name that a using-declaration brings is
    (name, what it names): the same using-declaration in two files of a batch
    declares the same thing twice, which C++ allows at namespace scope."""
    names = set()
    # 'n' for a namespace or extern "C" block, 'o' for any other brace, and
    # for a brace opened inside parentheses (a braced argument, a lambda
    # passed to a call) the statement it interrupts, which goes on after it.
    stack = []
    stmt = []
    for t in _TOKEN.findall(strip_code(src)):
        at_namespace = all(s == "n" for s in stack)
        if t == "{":
            # A namespace or an `extern "C" {` block; not the body of a
            # function declared `extern "C" int f(...) {`.
            if at_namespace and stmt and (stmt[0] == "namespace" or stmt == ["extern", "@"]):
                stack.append("n")
            elif at_namespace and stmt.count("(") > stmt.count(")"):
                # `BENCHMARK(f)->Args({1, 2})->Args({3, 4});`: no body, and
                # what follows the brace still belongs to the statement.
                stack.append(stmt)
            else:
                if at_namespace:
                    name = _defined_name(stmt, True)
                    if name:
                        names.add(name)
                stack.append("o")
            stmt = []
        elif t == "}":
            top = stack.pop() if stack else None
            stmt = top + ["@"] if isinstance(top, list) else []
        elif t == ";":
            if at_namespace:
                name = _defined_name(stmt, False)
                if name:
                    names.add(name)
            stmt = []
        elif at_namespace:
            stmt.append(t)
    return names


def _clash(held, entries):
    """True when a file's entries clash with those a batch holds (held: name
    -> what its using-declarations name, None for a definition): any name
    both define, unless each only brings it by the same using-declaration."""
    for e in entries:
        name, via = (e, None) if isinstance(e, str) else e
        if name in held and (via is None or held[name] != {via}):
            return True
    return False


def batches(files, size, names_of):
    """Lists of files, each at most `size` long, no two of a list sharing a
    name (names_of: as defined_entries gives them); in the order of `files`
    as far as that allows."""
    out = []  # (files, {name: {what brings it}})
    for f in files:
        entries = names_of(f)
        home = None
        for b in reversed(out):
            if len(b[0]) < size and not _clash(b[1], entries):
                home = b
                break
        if home is None:
            home = ([], {})
            out.append(home)
        home[0].append(f)
        for e in entries:
            name, via = (e, None) if isinstance(e, str) else e
            home[1].setdefault(name, set()).add(via)
    return [b[0] for b in out]


def _names_of_file(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as fh:
            return defined_entries(fh.read())
    except OSError:
        return set()


def main(argv):
    if len(argv) < 2 or not argv[0].isdigit() or int(argv[0]) < 1:
        print("usage: unity_batches.py SIZE FILE...", file=sys.stderr)
        return 2
    for b in batches(argv[1:], int(argv[0]), _names_of_file):
        print("|".join(b))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
