/*
 * Checks that a Result holds either a value or an Error and that ok() tells which, also for void.
 */
#include "platform/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using platform::Error;
using platform::Result;

// A unique_ptr cannot be copied, so this compiles only while Result takes its value by move and
// converts implicitly from Error.
Result<std::unique_ptr<int>> boxed(int n) {
    if (n < 0) return Error{"negative"};
    return std::make_unique<int>(n);
}

TEST(Result, HoldsAValueOrTheReasonItFailed) {
    Result<std::unique_ptr<int>> seven = boxed(7);
    ASSERT_TRUE(seven.ok());
    std::unique_ptr<int> taken = std::move(seven).value();
    EXPECT_EQ(*taken, 7);

    const Result<std::unique_ptr<int>> refused = boxed(-1);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "negative");

    // A string value is never taken for a reason, nor a reason for a value.
    const Result<std::string> text = std::string("negative");
    // Value and reason are both text here, so only the Error wrapper tells them apart.
    EXPECT_TRUE(text.ok());
    EXPECT_EQ(text.value(), "negative");
    EXPECT_FALSE(Result<std::string>(Error{"why"}).ok());
}

TEST(Result, VoidSaysDoneOrWhyNot) {
    EXPECT_TRUE(Result<void>().ok());
    const Result<void> refused = Error{"no room"};
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "no room");
}

}  // namespace
