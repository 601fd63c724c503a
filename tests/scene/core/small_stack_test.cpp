#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/small_stack.h"
#include "scene/geometry/node_walk.h"

using svgscene::Node;
using svgscene::NodeKind;
using svgscene::Walk;
using svgscene::detail::SmallStack;

namespace {

// A tree wide and deep enough that a walk's pending nodes outgrow the
// in-place stack more than once: 60 children under the top, every third with
// 40 children of its own, one with a chain 100 deep.
Node small_stack_tree() {
  uint64_t next = 1;
  auto element = [&](std::string name) {
    Node n;
    n.kind = NodeKind::Element;
    n.name = std::move(name);
    n.nid = next++;
    return n;
  };
  Node top = element("top");
  for (int i = 0; i < 60; ++i) {
    Node c = element("c" + std::to_string(i));
    if (i % 3 == 0)
      for (int k = 0; k < 40; ++k) c.children.push_back(element("l" + std::to_string(k)));
    top.children.push_back(std::move(c));
  }
  Node* deep = &top.children[7];
  for (int d = 0; d < 100; ++d) {
    deep->children.push_back(element("d" + std::to_string(d)));
    deep = &deep->children.back();
  }
  return top;
}

void small_stack_preorder(const Node& n, std::vector<uint64_t>& out) {
  out.push_back(n.nid);
  for (const Node& c : n.children) small_stack_preorder(c, out);
}

}  // namespace

// Pushes and pops in random runs that cross the in-place size both ways
// answer as a vector used as a stack does.
TEST(SmallStack, AnswersAsAVectorAcrossTheInlineSize) {
  std::mt19937 rng(7);
  SmallStack<int, 8> stack;
  std::vector<int> want;
  for (int round = 0; round < 200; ++round) {
    const int pushes = int(rng() % 20);
    for (int i = 0; i < pushes; ++i) {
      stack.push(round * 100 + i);
      want.push_back(round * 100 + i);
    }
    const int pops = int(rng() % 24);
    for (int i = 0; i < pops && !want.empty(); ++i) {
      ASSERT_FALSE(stack.empty());
      ASSERT_EQ(stack.pop(), want.back()) << "round " << round;
      want.pop_back();
    }
    ASSERT_EQ(stack.empty(), want.empty()) << "round " << round;
  }
  while (!want.empty()) {
    ASSERT_EQ(stack.pop(), want.back());
    want.pop_back();
  }
  EXPECT_TRUE(stack.empty());
}

// The walks and the node copy that use it keep document order however many
// nodes are pending.
TEST(SmallStack, WalksAndCopiesKeepDocumentOrder) {
  const Node tree = small_stack_tree();
  std::vector<uint64_t> want;
  small_stack_preorder(tree, want);

  std::vector<uint64_t> walked;
  svgscene::walk_preorder(tree, [&](const Node& n) {
    walked.push_back(n.nid);
    return Walk::Continue;
  });
  EXPECT_EQ(walked, want);

  // Skipping the wide children's subtrees, then stopping at the chain's end.
  std::vector<uint64_t> skipped;
  svgscene::walk_preorder(tree, [&](const Node& n) {
    skipped.push_back(n.nid);
    if (n.name == "d99") return Walk::Stop;
    return n.children.size() == 40 ? Walk::SkipChildren : Walk::Continue;
  });
  std::vector<uint64_t> expect_skipped;
  for (uint64_t nid : want) {
    const Node* n = tree.find(nid);
    bool under_wide = false;
    for (const Node& c : tree.children)
      if (c.children.size() == 40 && &c != n)
        for (const Node& l : c.children) under_wide = under_wide || &l == n;
    if (!under_wide) expect_skipped.push_back(nid);
    if (n->name == "d99") break;
  }
  EXPECT_EQ(skipped, expect_skipped);

  const Node copy = tree;
  std::vector<uint64_t> copied;
  small_stack_preorder(copy, copied);
  EXPECT_EQ(copied, want);
  EXPECT_EQ(copy.find(want.back())->name, tree.find(want.back())->name);
}
