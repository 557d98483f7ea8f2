/*
 * Parses the DOS and NT headers of a 32-bit PE image into PeHeaders, reading only the fields the
 * loader uses.
 */
#include "native/pe_headers.h"

namespace quill::native {

std::optional<PeHeaders> read_pe_headers(ImageReader& reader) {
  if (reader.size() < kDosHeaderSize || reader.u16(0) != kDosMagic) return std::nullopt;
  PeHeaders headers;
  headers.nt_offset = reader.u32(60);
  if (!reader.contains(headers.nt_offset, kNtHeadersSize) || reader.u32(headers.nt_offset) != kNtSignature) {
    return std::nullopt;
  }
  const std::uint64_t file_header = headers.nt_offset + 4;
  const std::uint64_t optional_header = file_header + 20;
  headers.number_of_sections = reader.u16(file_header + 2);
  headers.characteristics = reader.u16(file_header + 18);
  headers.entry_point = reader.u32(optional_header + 16);
  headers.image_base = reader.u32(optional_header + 28);
  headers.section_alignment = reader.u32(optional_header + 32);
  headers.size_of_image = reader.u32(optional_header + 56);
  // Sixteen 8-byte directories starting at +96 end at +224, so the last one ends at nt_offset+248,
  // which is inside the range checked above.
  for (std::size_t i = 0; i < headers.directories.size(); ++i) {
    headers.directories[i] = {reader.u32(optional_header + 96 + 8 * i), reader.u32(optional_header + 100 + 8 * i)};
  }
  if (reader.failed()) return std::nullopt;
  return headers;
}

}  // namespace quill::native
