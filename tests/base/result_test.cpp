// Reading a Result as what it does not hold is a checked failure, never a read of nothing.
#include "base/result.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>

namespace memoquill {
namespace {

TEST(Result, AFailureGivesItsTextOnceReadOrTaken) {
  Result<void> failed = fail("写入文件失败: disk full");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "写入文件失败: disk full");
  EXPECT_EQ(std::move(failed).take_error().text, "写入文件失败: disk full");
}

TEST(Result, TheErrorOfASuccessThrowsInsteadOfReadingNothing) {
  Result<void> done;
  ASSERT_TRUE(done.ok());
  EXPECT_THROW((void)done.error(), std::logic_error);
  EXPECT_THROW((void)Result<void>().take_error(), std::logic_error);
  // As a valued result does.
  Result<std::string> value = std::string("x");
  EXPECT_THROW((void)value.error(), std::bad_variant_access);
}

}  // namespace
}  // namespace memoquill
