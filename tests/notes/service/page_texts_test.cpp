// The page decides what follows a failed sync by fragments of the back end's error texts: each text
// that it tells apart must still hold the fragment that the page looks for.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "notes/service/page_texts.h"

namespace memoquill {
namespace {

std::string page_texts_source() {
  std::ifstream in(MEMOQUILL_PAGE_TEXTS_FILE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The quoted texts of the page's `export const NAME = …;` line.
std::vector<std::string> page_fragments(const std::string& name) {
  std::smatch line;
  const std::string source = page_texts_source();
  if (!std::regex_search(source, line, std::regex("export const " + name + " = ([^;]*);"))) return {};
  std::vector<std::string> fragments;
  const std::string value = line[1].str();
  const std::regex quoted("'([^']*)'");
  for (auto it = std::sregex_iterator(value.begin(), value.end(), quoted); it != std::sregex_iterator(); ++it)
    fragments.push_back((*it)[1].str());
  return fragments;
}

bool holds_any(std::string_view text, const std::vector<std::string>& fragments) {
  for (const std::string& fragment : fragments) {
    if (text.find(fragment) != std::string_view::npos) return true;
  }
  return false;
}

TEST(PageTexts, EveryTextThePageTellsApartHoldsItsFragment) {
  const std::vector<std::string> no_folder = page_fragments("NO_FOLDER_FRAGMENT");
  const std::vector<std::string> stop = page_fragments("STOP_POLLING_FRAGMENTS");
  ASSERT_EQ(no_folder.size(), 1u) << page_texts_source();
  ASSERT_FALSE(stop.empty()) << page_texts_source();

  EXPECT_TRUE(holds_any(kNoNotesFolderText, no_folder));
  EXPECT_FALSE(holds_any(kNoNotesFolderText, stop)) << "a missing folder would stop the polling";
  EXPECT_TRUE(holds_any(request_timeout_text(), stop)) << request_timeout_text();
  EXPECT_TRUE(holds_any(kCannotConnectText, stop));
}

}  // namespace
}  // namespace memoquill
