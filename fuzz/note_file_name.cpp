// The note file's name and the date stamp of its blocks: a sanitised book name holds none of the
// nine characters " * / : < > ? \ | and keeps every other byte in place; the stamp keeps the
// date's characters but "-" and the time's but ":", split by one "_".
#include <algorithm>

#include "fuzz_check.h"
#include "notes/note_files.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::string_view text = fuzz::text_of(data, size);
  constexpr std::string_view kReplaced = "\"*/:<>?\\|";

  std::string name = memoquill::sanitize_file_name(text);
  FUZZ_CHECK(name.find_first_of(kReplaced) == std::string::npos);
  FUZZ_CHECK(name.size() == text.size());
  for (size_t i = 0; i < text.size(); ++i)
    FUZZ_CHECK(name[i] == (kReplaced.find(text[i]) == std::string_view::npos ? text[i] : '_'));

  std::string stamp = memoquill::date_stamp(text);
  std::string_view date = text.substr(0, text.find('T'));
  std::string kept;
  std::copy_if(date.begin(), date.end(), std::back_inserter(kept), [](char c) { return c != '-'; });
  FUZZ_CHECK(stamp.starts_with(kept + "_"));
  FUZZ_CHECK(std::string_view(stamp).substr(kept.size() + 1).find(':') == std::string_view::npos);
  FUZZ_CHECK(stamp.size() <= text.size() + 1);
  return 0;
}
