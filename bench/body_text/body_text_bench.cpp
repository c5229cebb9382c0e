// The decoding of a notes answer of about 17 MB, as the client decodes a body:
//   Utf8Valid       valid UTF-8: validated and moved through.
//   Utf8Malformed   the same with one malformed byte at its end: decoded whole.
//   Legacy/NAME     the answer in a double-byte encoding, its notes' text all two-byte characters
//                   of the encoding's main block (GBK, Big5, Shift_JIS, EUC-JP, EUC-KR, gb18030).
// Counter bytes_per_second: of the body.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "http/body_text.h"

namespace memoquill::http {
namespace {

constexpr size_t kBodySize = 17'000'000;

struct DoubleByte {
  const char* label;
  unsigned char lead_low, lead_high;  // a block of leads whose trails below are all characters
  unsigned char trail_low, trail_high;
};

constexpr DoubleByte kDoubleByte[] = {
    {"gbk", 0xB0, 0xD6, 0xA1, 0xFE},    {"gb18030", 0xB0, 0xD6, 0xA1, 0xFE},
    {"big5", 0xA4, 0xC5, 0xA1, 0xFE},   {"shift_jis", 0x89, 0x97, 0x80, 0xFC},
    {"euc-jp", 0xB0, 0xCE, 0xA1, 0xFE}, {"euc-kr", 0xB0, 0xC8, 0xA1, 0xFE},
};

// A notes answer whose note texts are `character(i)`, each note 200 characters.
template <typename Character>
std::string answer(Character character) {
  std::string body = "{\"code\":0,\"data\":[";
  for (size_t note = 0, i = 0; body.size() < kBodySize; ++note) {
    body += "{\"id\":\"n-" + std::to_string(note) + "\",\"book_name\":\"b\",\"content\":\"";
    for (int k = 0; k < 200; ++k) body += character(i++);
    body += "\",\"created_at\":\"2024-05-01T09:30:00Z\"},";
  }
  body.back() = ']';
  return body + "}";
}

std::string double_byte_answer(const DoubleByte& encoding) {
  int leads = encoding.lead_high - encoding.lead_low + 1;
  int trails = encoding.trail_high - encoding.trail_low + 1;
  return answer([&](size_t i) {
    std::string pair(2, '\0');
    pair[0] = static_cast<char>(encoding.lead_low + (i / trails) % leads);
    pair[1] = static_cast<char>(encoding.trail_low + i % trails);
    return pair;
  });
}

std::string utf8_answer() {
  return answer([](size_t i) {
    char32_t c = 0x4E00 + i % 0x5000;
    return std::string{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (c & 0x3F))};
  });
}

void run(benchmark::State& state, const std::string& body, const char* content_type) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string bytes = body;  // the client hands its body over: no copy in the timing
    state.ResumeTiming();
    std::string text = decode_body(std::move(bytes), content_type);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void Utf8Valid(benchmark::State& state) {
  static const std::string body = utf8_answer();
  run(state, body, "application/json; charset=utf-8");
}

void Utf8Malformed(benchmark::State& state) {
  static const std::string body = utf8_answer() + "\xFF";
  run(state, body, "application/json; charset=utf-8");
}

void Legacy(benchmark::State& state) {
  const DoubleByte& encoding = kDoubleByte[state.range(0)];
  static std::vector<std::string> bodies(std::size(kDoubleByte));
  std::string& body = bodies[state.range(0)];
  if (body.empty()) body = double_byte_answer(encoding);
  state.SetLabel(encoding.label);
  run(state, body, (std::string("application/json; charset=") + encoding.label).c_str());
}

BENCHMARK(Utf8Valid)->Unit(benchmark::kMillisecond);
BENCHMARK(Utf8Malformed)->Unit(benchmark::kMillisecond);
BENCHMARK(Legacy)->DenseRange(0, std::size(kDoubleByte) - 1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace memoquill::http

BENCHMARK_MAIN();
