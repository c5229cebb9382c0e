#pragma once
// The notes answer read over nlohmann-json's value tree, by the rules that the program's reader
// keeps over simdjson's: slower, but the tree reads every integer (one beyond 64 bits as a floating
// number), counts nesting as the rule does (128 levels are read, 129 are not), keeps one value per
// key (the last) and tells the literal 0 from -0, 0.0 and 0e0 by itself.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "notes/records.h"
#include "notes/service/simdjson_notes.h"

namespace memoquill::oracle {

// The note of one element of `data`: an object or a five-element array; or nothing.
std::optional<Note> note_from_json_value(const nlohmann::json& value);

// The notes of a `data` array, the ones `skip` names left out but counted.
service::ReadNotes notes_from_data_array(const nlohmann::json& elements, const service::SkipNote& skip);

// The notes answer's result: its notes, or "解析响应失败: " with nlohmann-json's error text, the
// answer's `message` when it is a string, or "获取笔记失败". Writes no diagnostic lines.
Result<service::ReadNotes> read_notes_answer(std::string_view text, const service::SkipNote& skip);

}  // namespace memoquill::oracle
