// The check every command test makes: on a fresh document the command left
// exactly one undo step under its label; undo gives back the bytes before,
// redo the bytes after.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "scene_doc.h"

inline void expect_one_undo_step(SceneDoc& doc, const std::string& before, const std::string& label) {
  const std::string after = doc.text();
  EXPECT_NE(after, before);
  EXPECT_EQ(doc.scene.undo_label(), label);
  doc.scene.undo();
  EXPECT_EQ(doc.text(), before);
  EXPECT_FALSE(doc.scene.can_undo()) << "more than one step";
  doc.scene.redo();
  EXPECT_EQ(doc.text(), after);
}

// How often piece occurs in text.
inline size_t count_of(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// A source of fresh ids "n1", "n2", … that counts its calls.
struct CountingIds {
  int calls = 0;
  std::string operator()() { return "n" + std::to_string(++calls); }
};
