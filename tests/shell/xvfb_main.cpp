// The main of tests that need the real window: each run re-executes itself inside a private Xvfb
// display and session bus (tools/xvfb-session.sh), so every ctest entry gets fresh ones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing |= std::strcmp(argv[i], "--gtest_list_tests") == 0;
  if (!listing && !std::getenv("MEMOQUILL_XVFB_SESSION")) {
    setenv("MEMOQUILL_XVFB_SESSION", "1", 1);
    std::vector<char*> args{const_cast<char*>(MEMOQUILL_XVFB_SESSION_SCRIPT)};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(args[0], args.data());
    return 127;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
