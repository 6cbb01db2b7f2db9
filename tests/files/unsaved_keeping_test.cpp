// The program kept ready for a signal that ends the console: handed over
// when it changes, looked at no more often than the look interval, and
// looked at once more when a look was put off.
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
    double now = 10.0;
    keeping.service(now);
    EXPECT_TRUE(held.empty()) << "an empty program: nothing to hand over";

    state.Store.edit(1).command = "GO";
    now += 0.001;
    keeping.service(now);
    EXPECT_TRUE(held.empty()) << "looked at too soon after the last look";
    EXPECT_DOUBLE_EQ(keeping.nextDeadline(now), 10.0 + files::UnsavedKeeping::kLookInterval)
        << "the put-off look comes at the interval's end";
    now = keeping.nextDeadline(now);
    keeping.service(now);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0], "\"GO\",\"\",\"\",\"\",\"\"\r\n");
    EXPECT_EQ(keeping.nextDeadline(now), platform::kNoDeadline);

    now += 1.0;
    keeping.service(now);
    EXPECT_EQ(held.size(), 1u) << "nothing changed";

    state.FiledProgram = "\"GO\",\"\",\"\",\"\",\"\"\r\n";  // saved
    now += 1.0;
    keeping.service(now);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_FALSE(held[1]) << "saved: nothing to keep";
}

}  // namespace
