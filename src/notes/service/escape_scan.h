#pragma once
// Finding, in a text, the first byte that the debug notation escapes: a control character, DEL, the
// double quote or the backslash. A block of 16 or 32 bytes at a time: the texts of a large answer
// are long, and most hold nothing to escape.

#include <cstddef>
#include <string_view>

namespace memoquill::service {

// The blocks the scan reads. `best` is 32 bytes with AVX2 where the processor has it, else 16 with
// SSE2 (every x86-64 has it); elsewhere a byte at a time. The others are for the tests, which hold
// each one to the same results.
enum class ScanBlocks { best, sse2, avx2 };

// True when the processor runs AVX2 instructions.
bool has_avx2();

// The index of the first byte of `text` that the notation escapes, or text.size().
size_t first_to_escape(std::string_view text, ScanBlocks blocks = ScanBlocks::best);

}  // namespace memoquill::service
