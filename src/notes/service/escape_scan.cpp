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
  static void copy(char* to, const char* from) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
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
  [[gnu::target("avx2")]] static void copy(char* to, const char* from) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
  }
};

// The scan with blocks of one kind, with or without the copy. It never reads past the text: a text
// shorter than a block is scanned in a copy, and the last block of a longer one ends at the text's
// end, overlapping the block before it (whose bytes hold nothing to escape). Inlined into a caller
// of the blocks' instruction set, whose code the compiler may then use here too.
template <class Blocks, bool Copy>
[[gnu::always_inline]] inline size_t first_to_escape_in_blocks(char* to, std::string_view text) {
  constexpr size_t kWidth = Blocks::kWidth;
  static_assert(kWidth <= kCopyRoom);
  const char* bytes = text.data();
  size_t size = text.size();
  if (size < kWidth) {
    char own_block[kWidth] = {};
    char* block = Copy ? to : own_block;
    if (size > 0) std::memcpy(block, bytes, size);
    uint32_t mask = Blocks::escapes(block) & ((uint32_t{1} << size) - 1);
    return mask ? static_cast<size_t>(__builtin_ctz(mask)) : size;
  }
  for (size_t at = 0; at + kWidth < size; at += kWidth) {
    uint32_t mask = Blocks::escapes(bytes + at);
    if constexpr (Copy) Blocks::copy(to + at, bytes + at);
    if (mask) return at + static_cast<size_t>(__builtin_ctz(mask));
  }
  size_t last = size - kWidth;
  uint32_t mask = Blocks::escapes(bytes + last);
  if constexpr (Copy) Blocks::copy(to + last, bytes + last);
  return mask ? last + static_cast<size_t>(__builtin_ctz(mask)) : size;
}

template <bool Copy>
size_t first_to_escape_sse2(char* to, std::string_view text) {
  return first_to_escape_in_blocks<Sse2Blocks, Copy>(to, text);
}

template <bool Copy>
[[gnu::target("avx2")]] size_t first_to_escape_avx2(char* to, std::string_view text) {
  return first_to_escape_in_blocks<Avx2Blocks, Copy>(to, text);
}

using Scan = size_t (*)(char* to, std::string_view text);

// Chosen once: a large answer has a hundred thousand texts.
template <bool Copy>
const Scan best_scan = has_avx2() ? first_to_escape_avx2<Copy> : first_to_escape_sse2<Copy>;

template <bool Copy>
size_t first_to_escape_with(char* to, std::string_view text, ScanBlocks blocks) {
  switch (blocks) {
    case ScanBlocks::best:
      return best_scan<Copy>(to, text);
    case ScanBlocks::avx2:
      return first_to_escape_avx2<Copy>(to, text);
    case ScanBlocks::sse2:
      break;
  }
  return first_to_escape_sse2<Copy>(to, text);
}

#else

template <bool Copy>
size_t first_to_escape_with(char* to, std::string_view text, ScanBlocks) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F) return i;
    if constexpr (Copy) to[i] = text[i];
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
  return first_to_escape_with<false>(nullptr, text, blocks);
}

size_t copy_to_first_escape(char* to, std::string_view text, ScanBlocks blocks) {
  return first_to_escape_with<true>(to, text, blocks);
}

}  // namespace memoquill::service
