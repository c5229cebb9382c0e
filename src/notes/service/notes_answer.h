#pragma once
// Reading the notes answer: one JSON value (at most 128 levels deep), written to the diagnostics
// in debug notation, a success exactly when `code` is the literal 0, then the notes of `data`.

#include <string>
#include <vector>

#include "base/result.h"
#include "notes/records.h"
#include "notes/service/simdjson_notes.h"

namespace memoquill::service {

// Takes the decoded text (its spare capacity spares the parser a copy) and writes the lines
// "fetch_notes_impl: API 响应: {}" and, on success, "fetch_notes_impl: 解析到 {} 条笔记". Fails with
// "解析响应失败: {}", the answer's `message` when it is a string, or "获取笔记失败".
Result<std::vector<Note>> read_notes_answer(std::string text);

// The same, leaving out the notes that `skip` names; the count line counts them all the same. With
// `unchecked_utf8`, `text` is a body in UTF-8 whose bytes were not checked: the reader checks them
// as it parses, and a text that does not parse is decoded (U+FFFD for faults) and read again.
Result<ReadNotes> read_notes_answer(std::string text, const SkipNote& skip, bool unchecked_utf8 = false);

}  // namespace memoquill::service
