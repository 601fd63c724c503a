/*
 * Aligns the elements a and b of five small drawings by each of six codes through masterAlign, and
 * expects every call to report success. The drawings differ in where the elements get their place
 * from, such as nested transforms, a reference or a percentage.
 */
#include <gtest/gtest.h>
#include "model_test_util.h"
using vxmtest::loaded;
using vxmtest::nid_of;
TEST(Scratch, AlignKinds) {
  // Each body needs both ids, a and b, since the loop below looks them up by name.
  const char* bodies[] = {
    "<g id=\"a\" transform=\"translate(30 10)\"><path d=\"M0 0 L20 0 L20 20 Z\"/></g><g id=\"b\" transform=\"matrix(1 0 0 1 100 100)\"><circle r=\"10\"/></g>",
    "<path id=\"a\" transform=\"scale(2)\" d=\"M10 10 L20 10 L20 20 Z\"/><rect id=\"b\" x=\"100\" y=\"100\" width=\"10\" height=\"10\" transform=\"rotate(20 105 105)\"/>",
    "<use id=\"a\" href=\"#s\" x=\"10\" y=\"10\"/><rect id=\"b\" x=\"100\" y=\"100\" width=\"10\" height=\"10\"/><defs><rect id=\"s\" width=\"5\" height=\"5\"/></defs>",
    "<rect id=\"a\" x=\"10%\" y=\"10\" width=\"5\" height=\"5\"/><rect id=\"b\" x=\"100\" y=\"100\" width=\"10\" height=\"10\"/>",
    "<g id=\"a\"><g transform=\"translate(5,5)\"><rect x=\"1\" y=\"1\" width=\"5\" height=\"5\"/></g></g><path id=\"b\" d=\"M100,100 h10 v10 z\" transform=\"translate(3)\"/>",
  };
  for (const char* body : bodies) {
    for (const char* code : {"l", "c", "r", "t", "m", "b"}) {
      // A new model for each code, so one alignment cannot move the elements the next starts from.
      auto m = loaded(std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\"><g id=\"L\"><title>L</title>") + body + "</g></svg>");
      EXPECT_TRUE(m->masterAlign({nid_of(*m, "a"), nid_of(*m, "b")}, std::string(code), std::string("selected"))) << body << " " << code;
    }
  }
}
