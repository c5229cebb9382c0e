#include "notes/service/escape_scan.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace memoquill::service {

namespace {

#ifdef __SSE2__

// One bit per byte of the block at `at`, set for a byte to escape.
struct Sse2Blocks {
  static constexpr size_t kWidth = 16;
  static uint32_t escapes(const char* at) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);  // unsigned <= 0x1F
    __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)), control));
    return static_cast<uint32_t>(_mm_movemask_epi8(special));
  }
};

struct Avx2Blocks {
  static constexpr size_t kWidth = 32;
  [[gnu::target("avx2")]] static uint32_t escapes(const char* at) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, _mm256_set1_epi8(0x1F)), bytes);
    __m256i special =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('"')),
                                        _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\\'))),
                        _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(0x7F)), control));
    return static_cast<uint32_t>(_mm256_movemask_epi8(special));
  }
};

// The scan with blocks of one kind. Never reads past the text: a text shorter than a block is
// scanned in a copy, and the last block of a longer one ends at the text's end, overlapping the
// block before it (whose bytes hold nothing to escape). Inlined into a caller of the blocks'
// instruction set, whose code the compiler may then use here too.
template <class Blocks>
[[gnu::always_inline]] inline size_t first_to_escape_in_blocks(std::string_view text) {
  constexpr size_t kWidth = Blocks::kWidth;
  const char* bytes = text.data();
  size_t size = text.size();
  if (size < kWidth) {
    char block[kWidth] = {};
    if (size > 0) std::memcpy(block, bytes, size);
    uint32_t mask = Blocks::escapes(block) & ((uint32_t{1} << size) - 1);
    return mask ? static_cast<size_t>(__builtin_ctz(mask)) : size;
  }
  size_t at = 0;
  for (; at + kWidth <= size; at += kWidth)
    if (uint32_t mask = Blocks::escapes(bytes + at)) return at + static_cast<size_t>(__builtin_ctz(mask));
  if (at == size) return size;
  at = size - kWidth;
  uint32_t mask = Blocks::escapes(bytes + at);
  return mask ? at + static_cast<size_t>(__builtin_ctz(mask)) : size;
}

size_t first_to_escape_sse2(std::string_view text) { return first_to_escape_in_blocks<Sse2Blocks>(text); }

[[gnu::target("avx2")]] size_t first_to_escape_avx2(std::string_view text) {
  return first_to_escape_in_blocks<Avx2Blocks>(text);
}

#else

size_t first_to_escape_bytewise(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F) return i;
  }
  return text.size();
}

#endif

}  // namespace

bool has_avx2() {
#ifdef __SSE2__
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return avx2;
#else
  return false;
#endif
}

size_t first_to_escape(std::string_view text, ScanBlocks blocks) {
#ifdef __SSE2__
  if (blocks == ScanBlocks::avx2 || (blocks == ScanBlocks::best && has_avx2()))
    return first_to_escape_avx2(text);
  return first_to_escape_sse2(text);
#else
  (void)blocks;
  return first_to_escape_bytewise(text);
#endif
}

}  // namespace memoquill::service
