#!/usr/bin/env python3
"""The batch former keeps two files that define the same name at namespace
scope apart, and sees names only where a batch would make them collide."""

import io
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake"))
import unity_batches  # noqa: E402


class DefinedNamesTest(unittest.TestCase):
    def test_names_a_batch_would_define_twice(self):
        cases = [
            ("namespace { int helper(int x) { return x; } }", {"helper"}),
            ("namespace pdf { namespace { struct Walk { int depth; }; } }", {"Walk"}),
            ("static bool is_blank(char c) { return c == ' '; }", {"is_blank"}),
            ("namespace scene { constexpr double kEps = 1e-9; const int kMax{4}; }", {"kEps", "kMax"}),
            ("enum class Check { Found, Absent };", {"Check"}),
            ("using Px = int; typedef long Big;", {"Px", "Big"}),
            ("namespace scene { using flatten::opacity; using namespace detail; }", {"opacity"}),
            ("template <typename T> T pick(T a, T b) { return a < b ? a : b; }", {"pick"}),
            ("const auto lerp = [](double t) { return t * 2; };", {"lerp"}),
            ("Registry registry(1, 2); std::vector<int> table{1, 2};", {"registry", "table"}),
            ('extern "C" { int c_entry(void) { return 0; } }', {"c_entry"}),
            ("int counter;", {"counter"}),
            # Braces inside parentheses: the statement goes on after them.
            ("Foo foo({1, 2}); auto reg = make({1}, [] { return 0; }, Tail{3});", {"foo", "reg"}),
            ("void fill(std::vector<int> v = {}, int n = int{2}) { }", {"fill"}),
        ]
        for src, want in cases:
            with self.subTest(src=src):
                self.assertEqual(unity_batches.defined_names(src), want)

    def test_declarations_members_and_inner_names_are_not_taken(self):
        src = """
            struct Forward;
            int declared(int value);
            Result parse(const std::string& text);
            int Foo::bar() const { int inner = 1; return inner; }
            Foo::Foo() : a_(1) { static int once = 0; }
            bool operator==(const A& a, const A& b) { return true; }
            class Shape { int width = 0; void draw(); };
            void run() { struct Local {}; auto l = [] { int deep = 0; }; }
            extern "C" int c_run(const char* d) { int local = 0; return local; }
            template <> struct std::hash<Key> { size_t operator()(const Key&) const; };
            TEST(ShapeTest, Draws) { EXPECT_TRUE(true); }
            INSTANTIATE_TEST_SUITE_P(All, ShapeTest, ::testing::Values(1, 2));
            INSTANTIATE_TEST_SUITE_P(Rows, RowTest, ::testing::Values(Row{"a", 1}, Row{"b", 2}));
            BENCHMARK(BM_Fit)->Args({10, 0})->Args({40, 1})->Apply([](auto* b) { b->Arg(3); });
        """
        self.assertEqual(unity_batches.defined_names(src), {"Shape", "run"})

    def test_comments_literals_and_directives_hide_nothing_after_them(self):
        src = r"""
            // int commented() { return 0; }
            /* namespace { int blocked() {} } */
            #define MAKE(name) int name() { return 0; }
            #include "scene/core/scene.h"
            const char* text = "int fake() { namespace {";
            const char* raw = R"x( } namespace { int raw() {} )x";
            char brace = '{';
            int big = 1'000'000;
            namespace { int after_all() { return 1; } }
        """
        self.assertEqual(unity_batches.defined_names(src), {"text", "raw", "brace", "big", "after_all"})


class BatchesTest(unittest.TestCase):
    def test_path_order_in_batches_of_the_size(self):
        files = [f"f{i}" for i in range(10)]
        got = unity_batches.batches(files, 4, lambda f: {f})
        self.assertEqual(got, [files[0:4], files[4:8], files[8:10]])

    def test_files_sharing_a_name_never_share_a_batch(self):
        names = {"a": {"trim"}, "b": {"trim", "x"}, "c": {"y"}, "d": {"x"}, "e": {"trim"}}
        got = unity_batches.batches(list(names), 8, names.get)
        # b cannot join a; d cannot join b, so it goes back to a's batch; e
        # shares trim with both and starts a third.
        self.assertEqual(got, [["a", "d"], ["b", "c"], ["e"]])
        for batch in got:
            seen = [n for f in batch for n in names[f]]
            self.assertEqual(len(seen), len(set(seen)), batch)

    def test_one_using_declaration_in_many_files_shares_a_batch(self):
        srcs = {
            "a": "using nlohmann::json; namespace { int helper() { return 1; } }",
            "b": "using nlohmann::json;\nusing pdfm::AnnotRow;",
            "c": "using other::json;",  # names another json
            "d": "namespace { struct json {}; }",  # defines one
            "e": "using pdfm::AnnotRow; using nlohmann::json;",
            "f": "static int helper() { return 2; }",
        }
        got = unity_batches.batches(list(srcs), 8, lambda f: unity_batches.defined_entries(srcs[f]))
        self.assertEqual(got, [["a", "b", "e"], ["c"], ["d", "f"]])
        self.assertEqual(unity_batches.defined_names(srcs["e"]), {"AnnotRow", "json"})

    def test_main_prints_a_line_per_batch(self):
        with tempfile.TemporaryDirectory() as d:
            paths = []
            for stem, body in (("a", "namespace { int trim() { return 0; } }"), ("b", "static int trim() { return 1; }"),
                               ("c", "namespace { int other() { return 2; } }")):
                path = os.path.join(d, stem + ".cpp")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(body)
                paths.append(path)
            out = io.StringIO()
            with redirect_stdout(out):
                self.assertEqual(unity_batches.main(["8"] + paths), 0)
            self.assertEqual(out.getvalue(), f"{paths[0]}\n{paths[1]}|{paths[2]}\n")
            with redirect_stdout(io.StringIO()):
                self.assertEqual(unity_batches.main(["0"] + paths), 2)


if __name__ == "__main__":
    unittest.main()
