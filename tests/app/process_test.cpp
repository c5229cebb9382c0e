// The program's start routine and its context thread.
#include "app/process.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace memoquill::app {
namespace {

// A body that returns normally gives 0; one that calls fatal gives 101, and the report on standard
// error carries the "fatal error: " prefix, the message and the name of the calling file.
TEST(StartRuntime, ExitCodeIsZeroUnlessTheBodyEndsWithAFatalError) {
  EXPECT_EQ(start_runtime([] {}), 0);

  // Capture starts before the run so that the report written on the fatal path is caught.
  test_support::StderrCapture captured;
  EXPECT_EQ(start_runtime([] { fatal("running the application failed: no display"); }), 101);
  std::string report = captured.finish();
  EXPECT_NE(report.find("fatal error: running the application failed: no display"), std::string::npos)
      << report;
  EXPECT_NE(report.find("process_test.cpp:"), std::string::npos) << "the place of the failure: " << report;
}

TEST(ContextThread, BuildsTheContextFromThePageFiles) {
  auto built = build_context_on_thread(context::embedded_page_assets());
  ASSERT_TRUE(built.ok()) << built.error();
  EXPECT_EQ(built->config.product_name, "岚知鹊笔记本");
  EXPECT_EQ(built->page_assets->files().size(), context::embedded_page_assets().files().size());
}

// Failing to start the thread raises FatalError rather than returning a failed Result.
TEST(ContextThread, AThreadThatCannotStartIsFatal) {
  // No system hands out a stack this large, so the thread cannot be created.
  try {
    (void)build_context_on_thread(context::embedded_page_assets(), std::size_t{1} << 60);
    FAIL() << "the thread started";
  } catch (const FatalError& e) {
    // rfind at position 0 is a prefix test: it finds the text only at the very start.
    EXPECT_EQ(std::string(e.what()).rfind("unable to create thread with 8MiB stack: ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace memoquill::app
