#include "notes/service/escape_scan.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace memoquill::service {

namespace {

#ifdef __SSE2__

constexpr size_t kWidth = 16;
static_assert(kWidth <= kCopyRoom);

// One bit per byte of the block at `at`, set for a byte to escape.
uint32_t escapes(const char* at) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);  // unsigned <= 0x1F
  __m128i special = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)), control));
  return static_cast<uint32_t>(_mm_movemask_epi8(special));
}

void copy_block(char* to, const char* from) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
}

// The scan, with or without the copy. It never reads past the text: a text shorter than a block is
// scanned in a copy, and the last block of a longer one ends at the text's end, overlapping the
// block before it (whose bytes hold nothing to escape).
template <bool Copy>
size_t scan(char* to, std::string_view text) {
  const char* bytes = text.data();
  size_t size = text.size();
  if (size < kWidth) {
    char own_block[kWidth] = {};
    char* block = Copy ? to : own_block;
    if (size > 0) std::memcpy(block, bytes, size);
    uint32_t mask = escapes(block) & ((uint32_t{1} << size) - 1);
    return mask ? static_cast<size_t>(__builtin_ctz(mask)) : size;
  }
  for (size_t at = 0; at + kWidth < size; at += kWidth) {
    uint32_t mask = escapes(bytes + at);
    if constexpr (Copy) copy_block(to + at, bytes + at);
    if (mask) return at + static_cast<size_t>(__builtin_ctz(mask));
  }
  size_t last = size - kWidth;
  uint32_t mask = escapes(bytes + last);
  if constexpr (Copy) copy_block(to + last, bytes + last);
  return mask ? last + static_cast<size_t>(__builtin_ctz(mask)) : size;
}

#else

template <bool Copy>
size_t scan(char* to, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F) return i;
    if constexpr (Copy) to[i] = text[i];
  }
  return text.size();
}

#endif

}  // namespace

size_t first_to_escape(std::string_view text) { return scan<false>(nullptr, text); }

size_t copy_to_first_escape(char* to, std::string_view text) { return scan<true>(to, text); }

}  // namespace memoquill::service
