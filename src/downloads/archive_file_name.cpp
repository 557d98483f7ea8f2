#include "downloads/archive_file_name.h"

#include "platform/codepage.h"

namespace quill::downloads {
namespace {

constexpr std::string_view kSuffix = ".rar";
constexpr std::string_view kFallback = "book";
constexpr std::string_view kFullWidthSpace = "\u3000";

// Empty, ".", "..", or nothing but ASCII and full-width spaces: a name that
// names no file of its own, or one the user cannot see.
bool unusable(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return true;
  while (!name.empty()) {
    if (name.front() == ' ') {
      name.remove_prefix(1);
    } else if (name.starts_with(kFullWidthSpace)) {
      name.remove_prefix(kFullWidthSpace.size());
    } else {
      return false;
    }
  }
  return true;
}

// Cuts `name` to at most `limit` bytes without splitting a UTF-8 character.
void shorten(std::string& name, std::size_t limit) {
  if (name.size() <= limit) return;
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  name.resize(cut);
}

// `text` as the stem of a file name, or empty when it cannot serve as one.
std::string usable_stem(std::string_view text) {
  const std::string utf8 = platform::gbk_to_utf8(text);
  std::string stem;
  stem.reserve(utf8.size());
  // '/' and the control characters are ASCII, never part of a longer UTF-8
  // sequence, so each byte can be looked at on its own.
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/') {
      stem += "\uFF0F";
    } else if (byte < 0x20 || byte == 0x7F) {
      stem += '_';
    } else {
      stem += c;
    }
  }
  if (unusable(stem)) return {};
  if (stem.front() == '.') stem.replace(0, 1, "\uFF0E");
  shorten(stem, kMaxFileNameBytes - kSuffix.size());
  return stem;
}

}  // namespace

std::string archive_file_name(std::string_view title, std::string_view book_id) {
  std::string stem = usable_stem(title);
  if (stem.empty()) stem = usable_stem(book_id);
  if (stem.empty()) stem = kFallback;
  return stem.append(kSuffix);
}

}  // namespace quill::downloads
