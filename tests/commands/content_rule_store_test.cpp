// The store behind request blocking and the offline switch: it compiles in
// the engine, answers from the main loop only while it lives, and leaves no
// folder behind.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/webkit/commands/content_rule_store.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_files.h"

namespace {

// Each test gives a store a folder name template, hands Compile a JSON rule list and turns the
// main loop with WaitUntil until the callback has written its answer into a local. Where the end
// of a store is what is tested, the store sits in a block of its own, and its folder's name is
// copied out first so that the folder can be looked for afterwards.
constexpr const char* kBlockImages =
    R"([{"trigger":{"url-filter":".*","resource-type":["image"]},"action":{"type":"block"}}])";

// Keeps only whether a rule came, so no test holds on to the rule itself after the callback.
struct TAnswer {
  bool Compiled = false;
  std::string Error;
};

bool FolderHasFiles(const std::string& aFolder) { return !FolderNames(aFolder).empty(); }

TEST(ContentRuleStore, CompilesIntoItsFolderAndRemovesItOnGoing) {
  std::string folder;
  {
    TContentRuleStore store("quillet-store-test-XXXXXX");
    std::optional<TAnswer> answer;
    ASSERT_TRUE(store.Compile("images", kBlockImages, [&](TContentRule aRule, const std::string& aError) {
      answer = TAnswer{aRule != nullptr, aError};
    }));
    EXPECT_FALSE(answer) << "the answer never comes inside Compile";
    folder = store.Folder();
    // An empty name would let the last check of this test pass without proving anything, since no
    // file exists under an empty path.
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(WaitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->Compiled) << answer->Error;
    EXPECT_EQ(answer->Error, "");
    EXPECT_TRUE(FolderHasFiles(folder)) << "the compiled rules are kept in the store's folder";

    // A second list goes into the same folder.
    std::optional<TAnswer> second;
    ASSERT_TRUE(store.Compile("images-too", kBlockImages, [&](TContentRule aRule, const std::string& aError) {
      second = TAnswer{aRule != nullptr, aError};
    }));
    EXPECT_EQ(store.Folder(), folder);
    ASSERT_TRUE(WaitUntil([&] { return second.has_value(); }));
    EXPECT_TRUE(second->Compiled) << second->Error;
  }
  EXPECT_FALSE(g_file_test(folder.c_str(), G_FILE_TEST_EXISTS)) << folder;
}

TEST(ContentRuleStore, ABadListIsRefusedWithTheEnginesReason) {
  TContentRuleStore store("quillet-store-test-XXXXXX");
  std::optional<TAnswer> answer;
  // Well-formed JSON, but the trigger has no url-filter and there is no action. Compile still
  // returns true, so the refusal has to come through the callback.
  ASSERT_TRUE(store.Compile("broken", R"([{"trigger":{}}])", [&](TContentRule aRule, const std::string& aError) {
    answer = TAnswer{aRule != nullptr, aError};
  }));
  ASSERT_TRUE(WaitUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(answer->Compiled);
  EXPECT_NE(answer->Error, "");
}

TEST(ContentRuleStore, AStoreGoneBeforeItsAnswerNeverCallsBack) {
  bool called = false;
  std::string folder;
  {
    TContentRuleStore store("quillet-store-test-XXXXXX");
    ASSERT_TRUE(store.Compile("images", kBlockImages, [&](TContentRule, const std::string&) { called = true; }));
    folder = store.Folder();
  }
  EXPECT_FALSE(g_file_test(folder.c_str(), G_FILE_TEST_EXISTS)) << folder;
  // A later compilation that surely finished proves the engine caught up.
  TContentRuleStore other("quillet-store-test-XXXXXX");
  bool otherDone = false;
  ASSERT_TRUE(other.Compile("images", kBlockImages, [&](TContentRule, const std::string&) { otherDone = true; }));
  ASSERT_TRUE(WaitUntil([&] { return otherDone; }));
  // The wait above ends as soon as the second store answers; the extra turns of the loop give a
  // late answer for the first one time to show up.
  PumpFor(0.1);
  EXPECT_FALSE(called);
}

}  // namespace
