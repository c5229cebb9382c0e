/*
 * Implements the Encoding Standard decoders from bytes to UTF-8. decode_with wraps the input in a
 * Bytes reader, sizes a Utf8Out writer at one and a half times the input, and dispatches on the
 * encoding's decoder. Each decoder reads bytes and may restore some to be read again. It maps
 * multi-byte sequences to pointers into the encoding_index tables and writes a code point, or
 * U+FFFD on error. A pointer past its table and a table entry of 0 both count as no code point.
 */
#include "http/encoding_decoders.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <simdjson.h>

#include "encoding_index.h"

namespace memoquill::http {

namespace {

namespace index = encoding_index;

constexpr char32_t kReplacement = 0xFFFD;

// UTF-8 written straight into a string that grows ahead of need: at most 4 bytes a code point.
class Utf8Out {
 public:
  // text_ is a buffer whose size is the room available, not the text; at_ marks where the text
  // ends.
  explicit Utf8Out(size_t expected) { text_.resize(expected + kSlack); }

  void put(char32_t c) {
    // Keeping kSlack spare rather than 4 bytes leaves the padding free after every write; when
    // less remains, the buffer doubles.
    if (text_.size() - at_ < kSlack) text_.resize(text_.size() * 2);
    char* out = text_.data() + at_;
    if (c < 0x80) {
      out[0] = static_cast<char>(c);
      at_ += 1;
    } else if (c < 0x800) {
      // Two bytes for U+0080 to U+07FF: U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
      out[0] = static_cast<char>(0xC0 | (c >> 6));
      out[1] = static_cast<char>(0x80 | (c & 0x3F));
      at_ += 2;
    } else if (c < 0x10000) {
      // Three bytes up to U+FFFF: U+20AC gives 0xE2 0x82 0xAC.
      out[0] = static_cast<char>(0xE0 | (c >> 12));
      out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[2] = static_cast<char>(0x80 | (c & 0x3F));
      at_ += 3;
    } else {
      out[0] = static_cast<char>(0xF0 | (c >> 18));
      out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[3] = static_cast<char>(0x80 | (c & 0x3F));
      at_ += 4;
    }
  }

  void error() { put(kReplacement); }

  // Callable once, on an rvalue: the size shrinks to the text, and the reserve covers the case
  // where the capacity no longer holds the padding.
  std::string take() && {
    text_.resize(at_);
    if (text_.capacity() < at_ + simdjson::SIMDJSON_PADDING) text_.reserve(at_ + simdjson::SIMDJSON_PADDING);
    return std::move(text_);
  }

 private:
  // Room kept for one code point and the padding that simdjson wants after the text.
  static constexpr size_t kSlack = 4 + simdjson::SIMDJSON_PADDING;
  std::string text_;
  size_t at_ = 0;
};

// The input as the standard's I/O queue: reading moves on, restoring steps back over what was read.
class Bytes {
 public:
  explicit Bytes(std::string_view bytes) : bytes_(bytes) {}
  bool at_end() const { return at_ == bytes_.size(); }
  // No bounds check: every caller tests at_end first.
  uint8_t read() { return static_cast<uint8_t>(bytes_[at_++]); }
  // count must not exceed what has been read so far.
  void restore(size_t count) { at_ -= count; }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

constexpr bool in_range(unsigned value, unsigned low, unsigned high) { return value >= low && value <= high; }

template <size_t N>
char32_t index_code_point(const std::array<char16_t, N>& table, size_t pointer) {
  // 0 stands for no code point, both past the table and inside it.
  return pointer < N ? table[pointer] : 0;
}

char32_t big5_code_point(size_t pointer) {
  char32_t c = index_code_point(index::big5, pointer);
  // The 16-bit table cannot hold code points above U+FFFF, so big5_plane2 has one bit per pointer,
  // 64 to a word, saying to add 0x20000; a pointer past the table yields 0 before its bit is read.
  if (c != 0 && (index::big5_plane2[pointer / 64] >> (pointer % 64) & 1) != 0) c += 0x20000;
  return c;
}

char32_t gb18030_ranges_code_point(uint32_t pointer) {
  // Pointers in the gap above 39419 and below 189000, or past 1237575, have no code point.
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
  if (pointer == 7457) return 0xE7C7;
  // upper_bound finds the first range starting after the pointer; the range before it holds the
  // pointer, and code points run on linearly from its start.
  auto after = std::upper_bound(index::gb18030_ranges.begin(), index::gb18030_ranges.end(), pointer,
                                [](uint32_t p, const index::RangeStart& range) { return p < range.pointer; });
  const index::RangeStart& range = *(after - 1);  // the first range starts at pointer 0
  return range.code_point + pointer - range.pointer;
}

void decode_utf8(Bytes in, Utf8Out& out) {
  while (!in.at_end()) {
    uint8_t byte = in.read();
    if (byte < 0x80) {
      out.put(byte);
      continue;
    }
    int needed = 0;
    char32_t c = 0;
    // Bounds for the first continuation byte: after E0 it must be A0 or more (no overlong form),
    // after ED at most 9F (no surrogate), after F0 at least 90 and after F4 at most 8F (nothing
    // past U+10FFFF).
    uint8_t lower = 0x80;
    uint8_t upper = 0xBF;
    if (in_range(byte, 0xC2, 0xDF)) {
      needed = 1;
      c = byte & 0x1F;
    } else if (in_range(byte, 0xE0, 0xEF)) {
      if (byte == 0xE0) lower = 0xA0;
      if (byte == 0xED) upper = 0x9F;
      needed = 2;
      c = byte & 0xF;
    } else if (in_range(byte, 0xF0, 0xF4)) {
      if (byte == 0xF0) lower = 0x90;
      if (byte == 0xF4) upper = 0x8F;
      needed = 3;
      c = byte & 0x7;
    } else {
      out.error();
      continue;
    }
    bool whole = true;
    for (int seen = 0; seen < needed; ++seen) {
      // A sequence cut off by the end of input is one error.
      if (in.at_end()) {
        whole = false;
        break;
      }
      uint8_t next = in.read();
      if (!in_range(next, lower, upper)) {
        // The bad byte starts the next sequence: E2 41 gives U+FFFD, then 'A'.
        in.restore(1);
        whole = false;
        break;
      }
      // Later continuation bytes take the full 80 to BF range.
      lower = 0x80;
      upper = 0xBF;
      c = (c << 6) | (next & 0x3F);
    }
    if (whole) {
      out.put(c);
    } else {
      out.error();
    }
  }
}

void decode_single_byte(Bytes in, Utf8Out& out, const std::array<char16_t, 128>& table) {
  while (!in.at_end()) {
    uint8_t byte = in.read();
    char32_t c = byte < 0x80 ? byte : table[byte - 0x80];
    // Table entries of 0 mark high bytes with no code point.
    if (byte >= 0x80 && c == 0) {
      out.error();
    } else {
      out.put(c);
    }
  }
}

// The end the double-byte decoders share: a pair's code point, or, for a pair without one, one
// error, its second byte read again when it is ASCII. (A lead byte at the end of the input is one
// error too.)
void put_pair(Bytes& in, Utf8Out& out, char32_t c, uint8_t second) {
  if (c != 0) return out.put(c);
  // A non-ASCII second byte is consumed by the error; an ASCII one is read again, so a lead byte
  // followed by 'A' with no code point gives U+FFFD, then 'A'.
  if (second < 0x80) in.restore(1);
  out.error();
}

void decode_gb18030(Bytes in, Utf8Out& out) {
  while (!in.at_end()) {
    uint8_t first = in.read();
    if (first < 0x80) {
      out.put(first);
      continue;
    }
    // 0x80 alone is the euro sign.
    if (first == 0x80) {
      out.put(0x20AC);
      continue;
    }
    // 0xFF, or a lead byte with nothing after it, is one error.
    if (first == 0xFF || in.at_end()) {
      out.error();
      continue;
    }
    uint8_t second = in.read();
    if (!in_range(second, 0x30, 0x39)) {
      // The offset skips 0x7F: second bytes 40 to 7E give 0 to 62 and 80 to FE give 63 to 189, so
      // 82 80 is pointer 190 + 63 = 253.
      uint8_t offset = second < 0x7F ? 0x40 : 0x41;
      char32_t c = 0;
      if (in_range(second, 0x40, 0x7E) || in_range(second, 0x80, 0xFE))
        c = index_code_point(index::gb18030, (first - 0x81) * 190 + (second - offset));
      put_pair(in, out, c, second);
      continue;
    }
    // Two bytes at the end of input are one error, and neither is read again.
    if (in.at_end()) {
      out.error();
      continue;
    }
    uint8_t third = in.read();
    // A bad third byte makes the first byte alone the error.
    if (!in_range(third, 0x81, 0xFE)) {
      in.restore(2);  // second, third
      out.error();
      continue;
    }
    if (in.at_end()) {
      out.error();
      continue;
    }
    uint8_t fourth = in.read();
    if (!in_range(fourth, 0x30, 0x39)) {
      in.restore(3);  // second, third, fourth
      out.error();
      continue;
    }
    // Four-byte pointers count in mixed radix 126, 10, 126, 10: 84 31 A4 39 gives 3*12600 + 1*1260
    // + 35*10 + 9 = 39419, the last pointer before the gap.
    uint32_t pointer = ((first - 0x81) * (10 * 126 * 10)) + ((second - 0x30) * (10 * 126)) +
                       ((third - 0x81) * 10) + fourth - 0x30;
    char32_t c = gb18030_ranges_code_point(pointer);
    if (c != 0) {
      out.put(c);
    } else {
      out.error();
    }
  }
}

// The loop that Big5, EUC-JP and EUC-KR share: ASCII stands for itself, a byte that `is_lead`
// refuses or that ends the input is one error, and `decode_pair` takes a lead byte and the next.
template <class IsLead, class DecodePair>
void decode_pairs(Bytes& in, Utf8Out& out, IsLead is_lead, DecodePair decode_pair) {
  while (!in.at_end()) {
    uint8_t lead = in.read();
    if (lead < 0x80) {
      out.put(lead);
    } else if (!is_lead(lead) || in.at_end()) {
      out.error();
    } else {
      decode_pair(lead, in.read());
    }
  }
}

bool in_euc_range(uint8_t byte) { return in_range(byte, 0x81, 0xFE); }

void decode_big5(Bytes in, Utf8Out& out) {
  decode_pairs(in, out, in_euc_range, [&](uint8_t lead, uint8_t byte) {
    // Trail bytes 40 to 7E give 0 to 62 and A1 to FE give 63 to 156; the offset 0x62 makes A1
    // follow 7E.
    uint8_t offset = byte < 0x7F ? 0x40 : 0x62;
    char32_t c = 0;
    if (in_range(byte, 0x40, 0x7E) || in_range(byte, 0xA1, 0xFE)) {
      // 88 62 gives 7*157 + 34 = 1133, the first of the four pointers below.
      size_t pointer = (lead - 0x81) * 157 + (byte - offset);
      // Four pointers stand for a letter and a combining mark, which no single code point is.
      switch (pointer) {
        case 1133:
          out.put(0x00CA);
          out.put(0x0304);
          return;
        case 1135:
          out.put(0x00CA);
          out.put(0x030C);
          return;
        case 1164:
          out.put(0x00EA);
          out.put(0x0304);
          return;
        case 1166:
          out.put(0x00EA);
          out.put(0x030C);
          return;
        default:
          c = big5_code_point(pointer);
      }
    }
    put_pair(in, out, c, byte);
  });
}

void decode_euc_jp(Bytes in, Utf8Out& out) {
  auto is_lead = [](uint8_t byte) { return byte == 0x8E || byte == 0x8F || in_range(byte, 0xA1, 0xFE); };
  decode_pairs(in, out, is_lead, [&](uint8_t lead, uint8_t byte) {
    // 8E with A1 to DF is half-width katakana, U+FF61 to U+FF9F.
    if (lead == 0x8E && in_range(byte, 0xA1, 0xDF)) return out.put(0xFF61 - 0xA1 + byte);
    bool jis0212 = false;
    // 8F begins a three-byte JIS X 0212 character: its second byte becomes the lead and a third
    // byte the trail.
    if (lead == 0x8F && in_range(byte, 0xA1, 0xFE)) {
      // 8F and one byte at the end of input are one error.
      if (in.at_end()) return out.error();
      jis0212 = true;
      lead = byte;
      byte = in.read();
    }
    char32_t c = 0;
    if (in_range(lead, 0xA1, 0xFE) && in_range(byte, 0xA1, 0xFE)) {
      // B0 A1 gives 15*94 + 0 = 1410.
      size_t pointer = (lead - 0xA1) * 94 + byte - 0xA1;
      c = jis0212 ? index_code_point(index::jis0212, pointer) : index_code_point(index::jis0208, pointer);
    }
    put_pair(in, out, c, byte);
  });
}

void decode_shift_jis(Bytes in, Utf8Out& out) {
  while (!in.at_end()) {
    uint8_t lead = in.read();
    // 0x80 passes through as U+0080.
    if (lead <= 0x80) {
      out.put(lead);
      continue;
    }
    // A1 to DF are half-width katakana on their own.
    if (in_range(lead, 0xA1, 0xDF)) {
      out.put(0xFF61 - 0xA1 + lead);
      continue;
    }
    if (!(in_range(lead, 0x81, 0x9F) || in_range(lead, 0xE0, 0xFC)) || in.at_end()) {
      out.error();
      continue;
    }
    uint8_t byte = in.read();
    uint8_t offset = byte < 0x7F ? 0x40 : 0x41;
    // Lead bytes 81 to 9F count from 0 and E0 to FC from 31, so the two ranges meet in pointer
    // space; 88 9F gives 7*188 + 94 = 1410, the same JIS X 0208 pointer that EUC-JP's B0 A1 gives.
    uint8_t lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
    char32_t c = 0;
    if (in_range(byte, 0x40, 0x7E) || in_range(byte, 0x80, 0xFC)) {
      size_t pointer = (lead - lead_offset) * 188 + byte - offset;
      // Windows' end-user-defined characters: the Private Use Area.
      c = in_range(pointer, 8836, 10715) ? 0xE000 - 8836 + pointer
                                         : index_code_point(index::jis0208, pointer);
    }
    put_pair(in, out, c, byte);
  }
}

void decode_euc_kr(Bytes in, Utf8Out& out) {
  decode_pairs(in, out, in_euc_range, [&](uint8_t lead, uint8_t byte) {
    char32_t c = 0;
    // B0 A1 gives 47*190 + 96 = 9026.
    if (in_range(byte, 0x41, 0xFE)) c = index_code_point(index::euc_kr, (lead - 0x81) * 190 + (byte - 0x41));
    put_pair(in, out, c, byte);
  });
}

void decode_iso2022_jp(Bytes in, Utf8Out& out) {
  // ascii, roman, katakana and lead_byte are the output states that escape sequences switch
  // between; output_state remembers which one to return to after a failed escape.
  enum class State { ascii, roman, katakana, lead_byte, trail_byte, escape_start, escape };
  State state = State::ascii;
  State output_state = State::ascii;
  uint8_t lead = 0;
  bool output = false;  // an escape sequence was the last thing read: a second one in a row is an error
  while (true) {
    // End of input is handled in each state, since the trail and escape states still owe an error
    // there.
    bool end = in.at_end();
    uint8_t byte = end ? 0 : in.read();
    switch (state) {
      case State::ascii:
      case State::roman:
      case State::katakana:
      case State::lead_byte:
        if (end) return;
        if (byte == 0x1B) {
          state = State::escape_start;
          continue;
        }
        output = false;
        if (state == State::lead_byte) {
          if (in_range(byte, 0x21, 0x7E)) {
            lead = byte;
            state = State::trail_byte;
          } else {
            out.error();
          }
        } else if (state == State::katakana) {
          if (in_range(byte, 0x21, 0x5F)) {
            out.put(0xFF61 - 0x21 + byte);
          } else {
            out.error();
          }
        } else if (byte > 0x7F || byte == 0x0E || byte == 0x0F) {
          out.error();
        } else if (state == State::roman && byte == 0x5C) {
          out.put(0x00A5);
        } else if (state == State::roman && byte == 0x7E) {
          out.put(0x203E);
        } else {
          out.put(byte);
        }
        continue;
      case State::trail_byte:
        // An escape inside a pair makes the lead byte an error before the escape is read.
        if (!end && byte == 0x1B) {
          state = State::escape_start;
          out.error();
          continue;
        }
        // Whether or not the pair maps, the next byte is a lead again; at end this gives one
        // error, and the lead_byte state then returns.
        state = State::lead_byte;
        if (!end && in_range(byte, 0x21, 0x7E)) {
          char32_t c = index_code_point(index::jis0208, (lead - 0x21) * 94 + byte - 0x21);
          if (c != 0) {
            out.put(c);
            continue;
          }
        }
        out.error();
        continue;
      case State::escape_start:
        // lead holds '$' or '(' until the final byte decides the set.
        if (!end && (byte == 0x24 || byte == 0x28)) {
          lead = byte;
          state = State::escape;
          continue;
        }
        // The byte after ESC is read again in the old state; ESC alone is the error.
        if (!end) in.restore(1);
        output = false;
        state = output_state;
        out.error();
        continue;
      case State::escape: {
        uint8_t leading = lead;
        lead = 0;
        std::optional<State> next;
        if (!end && leading == 0x28 && byte == 0x42) next = State::ascii;
        if (!end && leading == 0x28 && byte == 0x4A) next = State::roman;
        if (!end && leading == 0x28 && byte == 0x49) next = State::katakana;
        if (!end && leading == 0x24 && (byte == 0x40 || byte == 0x42)) next = State::lead_byte;
        if (next) {
          state = output_state = *next;
          // Two escapes with nothing decoded between them give one error.
          if (output) out.error();
          output = true;
          continue;
        }
        // ESC stays consumed as the error; '$' or '(' and any byte after it are decoded again in
        // the old state.
        in.restore(end ? 1 : 2);  // leading, and the byte after it
        output = false;
        state = output_state;
        out.error();
        continue;
      }
    }
  }
}

void decode_utf16(Bytes in, Utf8Out& out, bool big_endian) {
  char16_t lead_surrogate = 0;
  bool odd_byte = false;
  while (!in.at_end()) {
    uint8_t first = in.read();
    if (in.at_end()) {
      odd_byte = true;
      break;
    }
    uint8_t second = in.read();
    // Two bytes make one unit in the given byte order.
    auto unit = static_cast<char16_t>(big_endian ? (first << 8) | second : (second << 8) | first);
    bool trailing = unit >= 0xDC00 && unit <= 0xDFFF;
    if (lead_surrogate != 0) {
      char16_t leading = lead_surrogate;
      lead_surrogate = 0;
      if (trailing) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        out.put(0x10000 + ((leading - 0xD800) << 10) + (unit - 0xDC00));
      } else {
        // A lead surrogate without a trail is one error, and the unit after it is read again.
        in.restore(2);
        out.error();
      }
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead_surrogate = unit;
    } else if (trailing) {
      // A trail surrogate alone is one error.
      out.error();
    } else {
      out.put(unit);
    }
  }
  // A lone last byte or leading surrogate: one error at the end.
  if (odd_byte || lead_surrogate != 0) out.error();
}

}  // namespace

std::string decode_with(const Encoding& encoding, std::string_view bytes) {
  Bytes in(bytes);
  // One and a half times the input is a first guess; Utf8Out grows when needed.
  Utf8Out out(bytes.size() + bytes.size() / 2);
  switch (encoding.decoder) {
    case Decoder::utf8:
      decode_utf8(in, out);
      break;
    case Decoder::single_byte:
      decode_single_byte(in, out, *encoding.single_byte_index);
      break;
    case Decoder::gb18030:
      decode_gb18030(in, out);
      break;
    case Decoder::big5:
      decode_big5(in, out);
      break;
    case Decoder::euc_jp:
      decode_euc_jp(in, out);
      break;
    case Decoder::iso2022_jp:
      decode_iso2022_jp(in, out);
      break;
    case Decoder::shift_jis:
      decode_shift_jis(in, out);
      break;
    case Decoder::euc_kr:
      decode_euc_kr(in, out);
      break;
    case Decoder::replacement:
      // The whole input is one error.
      if (!bytes.empty()) out.error();
      break;
    case Decoder::utf16be:
    case Decoder::utf16le:
      decode_utf16(in, out, encoding.decoder == Decoder::utf16be);
      break;
    case Decoder::user_defined:
      while (!in.at_end()) {
        uint8_t byte = in.read();
        // Bytes 80 to FF map to U+F780 to U+F7FF.
        out.put(byte < 0x80 ? byte : 0xF780 + byte - 0x80);
      }
      break;
  }
  // take leaves the padding room after the text.
  return std::move(out).take();
}

}  // namespace memoquill::http
