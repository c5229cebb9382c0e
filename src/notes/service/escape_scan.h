#pragma once
// Finding, in a text, the first byte that the debug notation escapes: a control character, DEL, the
// double quote or the backslash. A block of 16 or 32 bytes at a time: the texts of a large answer
// are long, and most hold nothing to escape.

#include <cstddef>
#include <string_view>

namespace memoquill::service {

// The blocks the scan reads. `best` is 32 bytes with AVX2 where the processor has it, else 16 with
// SSE2 (every x86-64 has it); elsewhere a byte at a time. The others are for the tests, which hold
// each one to the same results (`avx2` only where has_avx2()).
enum class ScanBlocks { best, sse2, avx2 };

// True when the processor runs AVX2 instructions.
bool has_avx2();

// The index of the first byte of `text` that the notation escapes, or text.size().
size_t first_to_escape(std::string_view text, ScanBlocks blocks = ScanBlocks::best);

// The same, copying the bytes before it to `to` on the way, block by block: one pass over the text
// where a scan and then a copy would make two. `to` has room for text.size() + kCopyRoom bytes,
// which the copy may all write, and read: a text shorter than a block is scanned in its copy.
inline constexpr size_t kCopyRoom = 32;
size_t copy_to_first_escape(char* to, std::string_view text, ScanBlocks blocks = ScanBlocks::best);

}  // namespace memoquill::service
