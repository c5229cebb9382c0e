#pragma once
// The notes answer read over nlohmann-json's value tree: the same rules as the simdjson reader of
// notes_answer.h, slower, but it reads every integer (one beyond 64 bits as a floating number) and
// counts nesting exactly as the answer's rule does (128 levels are read, 129 are not). It reads the
// answers that simdjson cannot, and the fuzz target holds the fast reader to it.

#include <string_view>

#include "base/result.h"
#include "notes/service/simdjson_notes.h"

namespace memoquill::service {

// Writes the lines "fetch_notes_impl: API 响应: {}" and, on success, "fetch_notes_impl: 解析到 {}
// 条笔记"; fails with "解析响应失败: {}", the answer's `message` when it is a string, or "获取笔记失败".
Result<ReadNotes> read_notes_answer_reference(std::string_view text, const SkipNote& skip);

}  // namespace memoquill::service
