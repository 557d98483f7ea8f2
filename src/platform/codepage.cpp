#include "platform/codepage.h"

#include <iconv.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quill::platform {
namespace {

// One iconv descriptor per (thread, direction), opened on first use.
class Converter final {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `in`, calling `on_bad(in_left_ptr, in_left)` at a byte that cannot
  // be converted; it returns how many input bytes to skip and appends its own
  // replacement to the output. `unit` is the output code unit size.
  // The skip is clamped to the bytes left, and the conversion ends when none
  // are left, whatever iconv reports: some converters (glibc's ISO-2022-CN-EXT
  // on a final SO byte) use up the last byte and still report EILSEQ.
  template <typename OutString, typename OnBad>
  void run(const char* in, size_t in_left, OutString& out, OnBad on_bad) {
    using Unit = typename OutString::value_type;
    if (!ok()) return;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[4096];
    auto* src = const_cast<char*>(in);
    while (in_left > 0) {
      char* dst = buffer;
      size_t dst_left = sizeof buffer;
      size_t r = iconv(cd_, &src, &in_left, &dst, &dst_left);
      out.append(reinterpret_cast<const Unit*>(buffer), (dst - buffer) / sizeof(Unit));
      if (r != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (incomplete sequence at the end).
      if (in_left == 0) {
        out.push_back(static_cast<Unit>('?'));
        break;
      }
      const size_t skip = std::clamp<size_t>(on_bad(src, in_left, out), 1, in_left);
      src += skip;
      in_left -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
  }

 private:
  iconv_t cd_;
};

// The fixed directions between GBK, UTF-16 and UTF-8: a handful per thread.
Converter& converter(const char* to, const char* from) {
  thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<Converter>> cache;
  auto& slot = cache[{to, from}];
  if (!slot) slot = std::make_unique<Converter>(to, from);
  return *slot;
}

constexpr size_t kCharsetConvertersKept = 16;

// Converters from the charsets pages declare, by name folded to upper case
// (iconv ignores case), most recently used first. Pages choose these names,
// so only the last few are kept; names iconv does not know are kept too.
struct CharsetConverter {
  std::string name;
  std::unique_ptr<Converter> converter;
};

std::vector<CharsetConverter>& charset_converters() {
  thread_local std::vector<CharsetConverter> kept;
  return kept;
}

Converter& charset_converter(std::string_view charset) {
  std::string name(charset);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  auto& kept = charset_converters();
  auto it = std::find_if(kept.begin(), kept.end(), [&](const CharsetConverter& k) { return k.name == name; });
  if (it == kept.end()) {
    if (kept.size() == kCharsetConvertersKept) kept.pop_back();
    auto converter = std::make_unique<Converter>("UTF-16LE", name.c_str());
    kept.insert(kept.begin(), CharsetConverter{std::move(name), std::move(converter)});
  } else {
    std::rotate(kept.begin(), it, it + 1);
  }
  return *kept.front().converter;
}

// A bad GBK byte or pair: one '?', skipping the pair unless its second byte
// could stand on its own (below 0x40, which no GBK trail byte is).
template <typename OutString>
size_t replace_bad_gbk(const char* at, size_t left, OutString& out) {
  out.push_back('?');
  auto lead = static_cast<unsigned char>(at[0]);
  if (lead < 0x80 || left < 2) return 1;
  auto trail = static_cast<unsigned char>(at[1]);
  return trail < 0x40 ? 1 : 2;
}

// A character that cannot be encoded: one '?', skipping one whole input character.
size_t replace_bad_utf16(const char* at, size_t left, std::string& out) {
  out.push_back('?');
  if (left < 2) return left;
  auto unit = static_cast<unsigned char>(at[0]) | static_cast<unsigned char>(at[1]) << 8;
  bool high_surrogate = unit >= 0xD800 && unit < 0xDC00;
  if (high_surrogate && left >= 4) {
    auto next = static_cast<unsigned char>(at[2]) | static_cast<unsigned char>(at[3]) << 8;
    if (next >= 0xDC00 && next < 0xE000) return 4;
  }
  return 2;
}

size_t replace_bad_utf8(const char* at, size_t left, std::string& out) {
  out.push_back('?');
  auto lead = static_cast<unsigned char>(at[0]);
  size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  size_t skip = 1;
  while (skip < length && skip < left && (static_cast<unsigned char>(at[skip]) & 0xC0) == 0x80) ++skip;
  return skip;
}

// How many bytes the GBK character (or bad byte or pair) at `at` takes, as
// the converter and replace_bad_gbk read it: 0x80 stands alone, any other
// byte from 0x81 takes the next one with it when that could be a trail byte.
size_t gbk_unit_length(std::string_view gbk, size_t at) {
  if (static_cast<unsigned char>(gbk[at]) == 0x80 || at + 1 == gbk.size()) return 1;
  return static_cast<unsigned char>(gbk[at + 1]) >= 0x40 ? 2 : 1;
}

// End of the run of ASCII bytes starting at `at`; eight bytes at a time.
size_t ascii_run_end(std::string_view text, size_t at) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    memcpy(&word, text.data() + at, 8);
    if ((word & kHighBits) != 0) break;
  }
  while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
  return at;
}

// What the converter makes of each GBK character on its own, read from it
// once for the whole process and shared read-only by every thread: a lookup
// in place of an iconv call per stretch of Chinese text. The encoding keeps
// no state, so a character decodes alike on its own and inside a text.
class GbkCharacters final {
 public:
  GbkCharacters() {
    Converter converter("UTF-16LE", "CP936");
    euro_ = single(converter, "\x80");
    // Without the euro sign a bad 0x80 would take the next byte with it
    // inside a stretch: then every text goes through the converter.
    if (euro_ == 0) return;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
        pairs_[static_cast<size_t>((lead - 0x80) << 8 | trail)] = single(converter, std::string_view(pair, 2));
      }
    }
  }

  // The character of the unit of `length` bytes at `at` (see gbk_unit_length);
  // 0 when the converter must decide (a bad byte or pair, or no table).
  char16_t at(const char* at, size_t length) const {
    const auto lead = static_cast<unsigned char>(at[0]);
    if (length == 1) return lead == 0x80 ? euro_ : 0;
    return pairs_[static_cast<size_t>((lead - 0x80) << 8 | static_cast<unsigned char>(at[1]))];
  }

 private:
  // The one UTF-16 unit the converter makes of `bytes`, or 0.
  static char16_t single(Converter& converter, std::string_view bytes) {
    std::u16string out;
    bool bad = false;
    converter.run(bytes.data(), bytes.size(), out, [&bad](const char*, size_t, std::u16string&) {
      bad = true;
      return size_t{1};
    });
    const bool one = !bad && out.size() == 1 && out[0] != 0 && (out[0] < 0xD800 || out[0] > 0xDFFF);
    return one ? out[0] : 0;
  }

  char16_t euro_ = 0;
  std::array<char16_t, 0x80 * 0x100> pairs_{};
};

const GbkCharacters& gbk_characters() {
  static const GbkCharacters characters;
  return characters;
}

// One basic-plane character in the output's encoding (UTF-16 or UTF-8),
// written at `at`; returns the end of what it wrote.
char16_t* put_unit(char16_t* at, char16_t unit) {
  *at = unit;
  return at + 1;
}
char* put_unit(char* at, char16_t unit) {
  if (unit < 0x80) {
    *at++ = static_cast<char>(unit);
  } else if (unit < 0x800) {
    *at++ = static_cast<char>(0xC0 | unit >> 6);
    *at++ = static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    *at++ = static_cast<char>(0xE0 | unit >> 12);
    *at++ = static_cast<char>(0x80 | (unit >> 6 & 0x3F));
    *at++ = static_cast<char>(0x80 | (unit & 0x3F));
  }
  return at;
}

// Copies `count` ASCII bytes to `out` as UTF-8 (the bytes themselves) or as
// UTF-16 units, sixteen at a time where the processor allows; returns the
// end of what it wrote.
char* copy_ascii(const char* ascii, size_t count, char* out) {
  std::memcpy(out, ascii, count);
  return out + count;
}
char16_t* copy_ascii(const char* ascii, size_t count, char16_t* out) {
  size_t i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ascii + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
  }
#endif
  for (; i < count; ++i) out[i] = static_cast<char16_t>(ascii[i]);
  return out + count;
}

// Decodes GBK: ASCII stands for itself and is copied; other characters are
// looked up, and only bad bytes and pairs go through the converter, each
// stretch of them whole. The output is written in place, sized for the
// most a byte can give: one UTF-16 unit, or three UTF-8 bytes (the euro sign).
template <typename OutString>
OutString decode_gbk(std::string_view gbk, const char* to) {
  using Unit = typename OutString::value_type;
  constexpr size_t kMostPerByte = sizeof(Unit) == 2 ? 1 : 3;
  // Written without filling it first; the string is made of it at the end.
  size_t room = gbk.size() * kMostPerByte;
  std::unique_ptr<Unit[]> out = std::make_unique_for_overwrite<Unit[]>(room);
  Unit* write = out.get();
  const GbkCharacters& characters = gbk_characters();
  OutString converted;
  auto convert = [&](size_t from, size_t end) {
    if (end == from) return;
    converted.clear();
    converter(to, "CP936").run(gbk.data() + from, end - from, converted, replace_bad_gbk<OutString>);
    const auto written = static_cast<size_t>(write - out.get());
    if (room - written < converted.size() + (gbk.size() - end) * kMostPerByte) {
      room = written + converted.size() + (gbk.size() - end) * kMostPerByte;
      std::unique_ptr<Unit[]> larger = std::make_unique_for_overwrite<Unit[]>(room);
      std::copy(out.get(), write, larger.get());
      out = std::move(larger);
      write = out.get() + written;
    }
    write = std::copy(converted.begin(), converted.end(), write);
  };
  size_t at = 0;
  while (at < gbk.size()) {
    const size_t ascii_end = ascii_run_end(gbk, at);
    write = copy_ascii(gbk.data() + at, ascii_end - at, write);
    at = ascii_end;
    size_t unknown = at;  // start of the bytes left to the converter
    while (at < gbk.size() && static_cast<unsigned char>(gbk[at]) >= 0x80) {
      const size_t length = gbk_unit_length(gbk, at);
      if (const char16_t unit = characters.at(gbk.data() + at, length)) {
        convert(unknown, at);
        write = put_unit(write, unit);
        unknown = at + length;
      }
      at += length;
    }
    convert(unknown, at);
  }
  return OutString(out.get(), write);
}

}  // namespace

std::u16string gbk_to_utf16(std::string_view gbk) { return decode_gbk<std::u16string>(gbk, "UTF-16LE"); }

std::string utf16_to_gbk(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 2);
  converter("CP936", "UTF-16LE")
      .run(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2, out, replace_bad_utf16);
  return out;
}

std::string gbk_to_utf8(std::string_view gbk) { return decode_gbk<std::string>(gbk, "UTF-8"); }

std::string utf8_to_gbk(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  converter("CP936", "UTF-8").run(utf8.data(), utf8.size(), out, replace_bad_utf8);
  return out;
}

bool charset_to_utf16(std::string_view bytes, const std::string& charset, std::u16string& out) {
  out.clear();
  Converter& c = charset_converter(charset);
  if (!c.ok()) return false;
  c.run(bytes.data(), bytes.size(), out, [](const char*, size_t, std::u16string& o) {
    o.push_back(u'?');
    return size_t{1};
  });
  return true;
}

size_t charset_converters_kept() { return charset_converters().size(); }

}  // namespace quill::platform
