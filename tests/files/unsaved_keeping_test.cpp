// The program kept ready for a signal that ends the console: handed over
// when the program or the program filed changes, and only then.
#include "files/unsaved_keeping.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(UnsavedKeeping, HandsOverTheProgramNoFileHoldsWhenItChanges) {
    console::ConsoleState state;
    std::vector<std::optional<std::string>> held;
    files::UnsavedKeeping keeping(state, [&held](const std::optional<std::string>& bytes) {
        held.push_back(bytes);
    });
    keeping.service(1.0);
    EXPECT_TRUE(held.empty()) << "an empty program: nothing to hand over";
    EXPECT_EQ(keeping.nextDeadline(1.0), platform::kNoDeadline) << "it never wakes a wait";

    state.Store.edit(1).command = "GO";
    keeping.service(1.001);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0], "\"GO\",\"\",\"\",\"\",\"\"\r\n");
    keeping.service(2.0);
    EXPECT_EQ(held.size(), 1u) << "nothing changed";

    state.Store.edit(1).comment = "ONE";
    keeping.service(2.001);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[1], "\"GO\",\"\",\"\",\"ONE\",\"\"\r\n");

    state.FiledProgram = *held[1];  // saved
    keeping.service(3.0);
    ASSERT_EQ(held.size(), 3u);
    EXPECT_FALSE(held[2]) << "saved: nothing to keep";
}

}  // namespace
