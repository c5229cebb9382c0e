/*
 * Builds JSON arrays of notes with id, book_name, content, created_at and processed_at fields, and
 * wraps any such array in the service's success envelope.
 */
#include "support/standin/sample_notes.h"

namespace memoquill::test_support {

nlohmann::json sample_notes() {
  // The samples vary what a parser must handle: created_at with milliseconds, with an offset and
  // plain, processed_at set, null (demo-2) and absent (demo-3), and content holding a newline.
  return nlohmann::json::array({
      {{"id", "demo-1"},
       {"book_name", "三体"},
       {"content", "弱小和无知不是生存的障碍，傲慢才是。"},
       {"created_at", "2024-01-15T08:30:45.123Z"},
       {"processed_at", "2024-01-15T08:31:02Z"}},
      {{"id", "demo-2"},
       {"book_name", "三体"},
       {"content", "给岁月以文明，而不是给文明以岁月。"},
       {"created_at", "2024-01-16T21:05:10+08:00"},
       {"processed_at", nullptr}},
      {{"id", "demo-3"},
       {"book_name", "百年孤独"},
       {"content", "生命中曾经有过的所有灿烂，原来终究，都需要用寂寞来偿还。"},
       {"created_at", "2024-02-01T12:00:00Z"}},
      {{"id", "demo-4"},
       {"book_name", "Sapiens: A Brief History of Humankind"},
       {"content",
        "We did not domesticate wheat. It domesticated us.\nHistory is something that very few people have "
        "been doing while everyone else was ploughing fields and carrying water buckets."},
       {"created_at", "2024-03-09T07:45:00Z"},
       {"processed_at", "2024-03-09T07:46:30Z"}},
  });
}

nlohmann::json generated_notes(std::size_t count, std::size_t books, const std::string& prefix) {
  // About 1.7 KB a note: 500 Chinese characters (1,500 bytes) and the other fields.
  std::string text;
  const char* phrase = "读书笔记内容示例，";  // 9 characters, 27 bytes
  while (text.size() < 1500) text += phrase;
  nlohmann::json notes = nlohmann::json::array();
  for (std::size_t i = 0; i < count; ++i) {
    // Notes cycle over the books: with count 5 and books 2, notes 0 to 4 go to books 0, 1, 0, 1,
    // 0; books is a divisor, so it must be at least 1.
    notes.push_back({{"id", prefix + "-" + std::to_string(i)},
                     {"book_name", "测试书籍 " + std::to_string(i % books)},
                     {"content", std::to_string(i) + " " + text},
                     {"created_at", "2024-05-20T10:15:30.000Z"},
                     {"processed_at", "2024-05-20T10:16:00.000Z"}});
  }
  return notes;
}

std::string notes_answer(const nlohmann::json& notes) {
  return nlohmann::json{{"code", 0}, {"message", "success"}, {"data", notes}}.dump();
}

}  // namespace memoquill::test_support
