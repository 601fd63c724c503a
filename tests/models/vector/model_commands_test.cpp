// The drawing model as the engines call it: operations it lacks answer the
// refusal and change nothing, and the list of those operations is known.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "model_test_util.h"
#include "models/vector/model_commands.h"

using namespace vxmtest;

TEST(ModelCommands, OperationsTheModelLacksRefuseAndChangeNothing) {
  auto m = loaded(kLayered);
  VXMSkiaModelCommands& commands = *m;
  const std::string r = nid_of(*m, "r");
  const std::string before = *m->serializeMaster();
  EXPECT_FALSE(commands.masterSetTextAttr({r}, std::string("font-size"), std::string("9"), false));
  EXPECT_TRUE(commands.masterCompoundMake({r}).empty());
  EXPECT_EQ(commands.masterPathfinderOperands(), nullptr);
  EXPECT_EQ(*m->serializeMaster(), before);
  EXPECT_EQ(m->undoCursor(), 0);
  // Through the interface the landed commands are the model's own.
  EXPECT_TRUE(commands.masterHideSelection({r}));
  EXPECT_EQ(m->undoLabel(), "Hide");
  EXPECT_TRUE(commands.masterZOrder({r}, std::string("top")));
  EXPECT_EQ(m->undoLabel(), "Move to top");
  bool make = true, release = true;
  commands.masterClipCaps({r}, &make, &release);
  EXPECT_FALSE(make || release);
}

TEST(ModelCommands, TheRefusedOperationsAreListed) {
  const VXMStrings refused = vxm_model_commands_answering_refusal();
  auto has = [&](const char* name) { return std::find(refused.begin(), refused.end(), name) != refused.end(); };
  EXPECT_FALSE(has("masterSetBlur"));
  EXPECT_FALSE(has("masterSetPatternChildren"));
  EXPECT_TRUE(has("masterSetTextAttr"));
  EXPECT_FALSE(has("masterHideSelection"));
  std::printf("model operations answering the refusal (%zu): %s\n", refused.size(),
              nlohmann::json(refused).dump().c_str());
}
