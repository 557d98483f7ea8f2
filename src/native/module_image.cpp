/*
 * Maps a 32-bit PE image from a byte buffer into the emulated machine's memory, and later finds
 * its exports or unmaps it. map_image checks the headers and works out the image size. It reserves
 * memory at the preferred base, or anywhere if that fails, and builds the whole image in a
 * host-side vector: headers, section data and relocations. It then writes that vector's non-zero
 * pages into the machine, resolves imports in both places and, for a DLL, calls the entry routine
 * with process attach. unmap_image and find_export need only the base, since they work on a copy
 * read back out of the machine.
 */
#include "native/module_image.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include "native/native_call.h"

namespace quill::native {
namespace {

using platform::EmulatedMachine;

// Reason codes passed as the second word to a DLL's entry routine.
constexpr std::uint32_t kDllProcessDetach = 0;
constexpr std::uint32_t kDllProcessAttach = 1;
// Relocation type that adds the base difference to a whole 32-bit word; apply_relocations skips
// every other type.
constexpr std::uint16_t kRelBasedHighlow = 3;
// When set, the thunk's low 16 bits are an ordinal; when clear, the thunk is the RVA of a two-byte
// hint followed by the name.
constexpr std::uint32_t kOrdinalFlag = 0x80000000;

EmulatedMachine& machine() { return EmulatedMachine::instance(); }

// Rounds up to a multiple, e.g. 0x1234 with alignment 0x1000 gives 0x2000; alignment 0 would
// divide by zero, which image_size checks for first.
std::uint64_t align_up(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Little-endian store with no bounds check, so callers check the range first; 0x11223344 becomes
// the bytes 44 33 22 11.
void put_u32(std::vector<std::uint8_t>& bytes, std::uint64_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// SizeOfImage, grown to cover every section; 0 when the sections cannot be
// laid out (no alignment).
std::uint64_t image_size(ImageReader& file, const PeHeaders& headers) {
  std::uint64_t size = headers.size_of_image;
  for (std::uint16_t i = 0; i < headers.number_of_sections; ++i) {
    const std::uint64_t section = headers.section_table() + kSectionHeaderSize * i;
    const std::uint64_t virtual_size = file.u32(section + 8);
    const std::uint64_t virtual_address = file.u32(section + 12);
    const std::uint64_t raw_size = file.u32(section + 16);
    if (headers.section_alignment == 0) return 0;
    // The larger of VirtualSize and SizeOfRawData counts, so raw data longer than its virtual size
    // still fits; address 0x3000 with sizes 0x100 and 0x200 at alignment 0x1000 gives 0x4000.
    size = std::max(size, align_up(virtual_address + std::max(virtual_size, raw_size), headers.section_alignment));
  }
  return size;
}

// Copies every section's raw data to its place; false when the data lies
// outside the buffer.
bool copy_sections(ImageReader& file, std::span<const std::uint8_t> buffer, ImageLayout& image) {
  for (std::uint16_t i = 0; i < image.headers.number_of_sections; ++i) {
    const std::uint64_t section = image.headers.section_table() + kSectionHeaderSize * i;
    const std::uint64_t virtual_address = file.u32(section + 12);
    const std::uint64_t raw_size = file.u32(section + 16);
    const std::uint64_t raw_offset = file.u32(section + 20);
    // A section with no file data, or one placed at 0 over the headers, keeps the zeros the vector
    // was created with.
    if (raw_size == 0 || virtual_address == 0) continue;
    // Both ends are checked before copying: the raw range against the file, and the target range
    // against the image size.
    if (!file.contains(raw_offset, raw_size) || virtual_address + raw_size > image.bytes.size()) return false;
    std::memcpy(image.bytes.data() + virtual_address, buffer.data() + raw_offset, raw_size);
  }
  return true;
}

// The module handle passed to the entry routine is 0, not the base.
bool call_entry(const ImageLayout& image, std::uint32_t reason) {
  // The three words are module handle, reason and reserved; a non-zero EAX counts as success.
  return call_native(image.base + image.headers.entry_point, 0u, reason, 0u) != 0;
}

// Fresh machine memory is zero, so only pages holding something are written.
bool write_image(const ImageLayout& image) {
  constexpr std::size_t kPage = 0x1000;
  // An image of 10000 bytes is looked at as pages at 0, 0x1000 and 0x2000, the last one 1808 bytes
  // long.
  for (std::size_t offset = 0; offset < image.bytes.size(); offset += kPage) {
    const auto chunk = std::span(image.bytes).subspan(offset, std::min(kPage, image.bytes.size() - offset));
    if (std::all_of(chunk.begin(), chunk.end(), [](std::uint8_t byte) { return byte == 0; })) continue;
    if (!machine().write(image.base + static_cast<std::uint32_t>(offset), chunk)) return false;
  }
  return true;
}

// Size 0 with MEM_RELEASE frees the whole allocation made at base.
void release(MachineAddress base) { machine().VirtualFree(base, 0, platform::MEM_RELEASE); }

// Resolver first, then GetProcAddress. `name_address` is the function name
// (or ordinal digits) inside the machine for the resolver.
MachineAddress resolve_one(std::uint32_t library, MachineAddress library_name, std::uint32_t thunk,
                           const ImageLayout& image, ImageReader& reader, MachineAddress resolver,
                           std::uint32_t resolver_data) {
  const bool by_ordinal = (thunk & kOrdinalFlag) != 0;
  // A thunk of 0x80000005 is by ordinal, with ordinal 5.
  const auto ordinal = static_cast<std::uint16_t>(thunk & 0xFFFF);
  std::string_view name;
  if (!by_ordinal) {
    // The +2 skips the hint word that comes before the name.
    name = reader.text(static_cast<std::uint64_t>(thunk) + 2);
    if (reader.failed()) return 0;
  }
  MachineAddress address = 0;
  if (resolver != 0) {
    if (by_ordinal) {
      // The digits live in a scratch block for the length of the call.
      const std::string digits = std::to_string(ordinal);
      const MachineAddress scratch =
          machine().VirtualAlloc(0, 16, platform::MEM_COMMIT | platform::MEM_RESERVE, platform::PAGE_EXECUTE_READWRITE);
      if (scratch != 0 && machine().write(scratch, std::span(reinterpret_cast<const std::uint8_t*>(digits.c_str()),
                                                             digits.size() + 1))) {
        // The resolver gets the library name's address, the function name's address and its own
        // data word; a result of 0 falls back to GetProcAddress.
        address = call_native(resolver, library_name, scratch, resolver_data);
      }
      if (scratch != 0) release(scratch);
    } else {
      // The name already lies in machine memory at the same offset from the base, because
      // write_image copied it there.
      address = call_native(resolver, library_name, image.base + thunk + 2, resolver_data);
    }
  }
  if (address == 0) {
    address = by_ordinal ? machine().GetProcAddress(library, ordinal) : machine().GetProcAddress(library, name);
  }
  return address;
}

}  // namespace

std::vector<std::uint8_t> read_mapped_image(MachineAddress base) {
  const std::uint32_t size = machine().allocation_size(base);
  std::vector<std::uint8_t> bytes(size);
  // An unknown base, or a failed read, gives an empty vector, which read_pe_headers then rejects.
  if (size == 0 || !machine().read(base, bytes)) return {};
  return bytes;
}

bool apply_relocations(ImageLayout& image) {
  ImageReader reader(image.bytes);
  const DataDirectory directory = image.headers.directories[kRelocationDirectory];
  const std::uint64_t end = static_cast<std::uint64_t>(directory.virtual_address) + directory.size;
  if (!reader.contains(directory.virtual_address, directory.size)) return false;
  // The subtraction wraps modulo 2^32: with image base 0x10000000 and base 0x00400000 the
  // difference is 0xF0400000, and adding it lowers each target by 0x0FC00000.
  const std::uint32_t difference = image.base - image.headers.image_base;
  std::uint64_t cursor = directory.virtual_address;
  while (cursor + 8 <= end) {
    const std::uint32_t block_address = reader.u32(cursor);
    const std::uint32_t block_size = reader.u32(cursor + 4);
    // A zero page address, or a block shorter than its own 8-byte header, ends the table early as
    // success.
    if (block_address == 0 || block_size < 8) break;
    if (block_size > end - cursor) return false;
    for (std::uint64_t entry = cursor + 8; entry + 2 <= cursor + block_size; entry += 2) {
      const std::uint16_t value = reader.u16(entry);
      if (value >> 12 != kRelBasedHighlow) continue;
      // Entry 0x3123 in the block for 0x5000 has type 3 and patches the word at 0x5123.
      const std::uint64_t target = static_cast<std::uint64_t>(block_address) + (value & 0x0FFF);
      if (!reader.contains(target, 4)) return false;
      put_u32(image.bytes, target, reader.u32(target) + difference);
    }
    cursor += block_size;
  }
  return !reader.failed();
}

bool resolve_imports(ImageLayout& image, MachineAddress resolver, std::uint32_t resolver_data) {
  ImageReader reader(image.bytes);
  // Descriptors are 20 bytes long, with Name at +12 and FirstThunk at +16; the table ends at a
  // descriptor whose FirstThunk is 0.
  for (std::uint64_t cursor = image.headers.directories[kImportDirectory].virtual_address;; cursor += 20) {
    if (!reader.contains(cursor, 20)) return false;
    const std::uint32_t first_thunk = reader.u32(cursor + 16);
    if (first_thunk == 0) return true;
    const std::uint32_t name = reader.u32(cursor + 12);
    const std::string_view library_name = reader.text(name);
    if (reader.failed()) return false;
    const std::uint32_t library = machine().LoadLibraryA(library_name);
    // Thunks are read from the FirstThunk array itself, and each one is overwritten with its
    // resolved address; a zero thunk ends the library.
    for (std::uint64_t slot = first_thunk;; slot += 4) {
      const std::uint32_t thunk = reader.u32(slot);
      if (reader.failed()) return false;
      if (thunk == 0) break;
      const MachineAddress address =
          resolve_one(library, image.base + name, thunk, image, reader, resolver, resolver_data);
      // Any import that cannot be resolved fails the whole mapping; the vector copy is patched as
      // well, so it keeps matching machine memory.
      if (address == 0 || !machine().write_u32(image.base + static_cast<std::uint32_t>(slot), address)) return false;
      put_u32(image.bytes, slot, address);
    }
  }
}

MachineAddress map_image(std::span<const std::uint8_t> buffer, MachineAddress resolver, std::uint32_t resolver_data) {
  ImageReader file(buffer);
  std::optional<PeHeaders> headers = read_pe_headers(file);
  if (!headers || (headers->characteristics & kFileExecutableImage) == 0 || !file.contains(0, headers->headers_end())) {
    return 0;
  }
  const std::uint64_t size = image_size(file, *headers);
  // The headers must fit the image they are copied into, and the entry
  // routine must lie inside it.
  if (size == 0 || size > UINT32_MAX || headers->headers_end() > size ||
      (headers->is_dll() && headers->entry_point >= size)) {
    return 0;
  }

  EmulatedMachine& m = machine();
  const auto length = static_cast<std::uint32_t>(size);
  constexpr std::uint32_t kCommit = platform::MEM_COMMIT | platform::MEM_RESERVE;
  // If the preferred base is taken the image goes anywhere, and the relocations make up the
  // difference.
  MachineAddress base = m.VirtualAlloc(headers->image_base, length, kCommit, platform::PAGE_EXECUTE_READWRITE);
  if (base == 0) base = m.VirtualAlloc(0, length, kCommit, platform::PAGE_EXECUTE_READWRITE);
  if (base == 0) return 0;

  // The vector starts zero-filled at full length, matching the fresh machine memory that
  // write_image relies on.
  ImageLayout image{base, *headers, std::vector<std::uint8_t>(length)};
  std::memcpy(image.bytes.data(), buffer.data(), headers->headers_end());
  // Sections come first because relocations patch their bytes; relocation comes before writing so
  // the machine receives patched words; imports come last because the resolver is given name
  // addresses inside the mapped image.
  const bool laid_out = copy_sections(file, buffer, image) &&
                        (headers->directories[kRelocationDirectory].size == 0 || apply_relocations(image)) &&
                        write_image(image);
  if (!laid_out || (headers->directories[kImportDirectory].virtual_address != 0 &&
                    !resolve_imports(image, resolver, resolver_data))) {
    release(base);
    return 0;
  }
  // An entry point of 0 would call the headers; the system loader skips
  // such DLLs' entry routines, and so does this one.
  if (headers->is_dll() && headers->entry_point != 0 && !call_entry(image, kDllProcessAttach)) {
    // After a failed attach, detach is still called before the block is released; its result is
    // ignored.
    call_entry(image, kDllProcessDetach);
    release(base);
    return 0;
  }
  return base;
}

bool unmap_image(MachineAddress base) {
  std::vector<std::uint8_t> bytes = read_mapped_image(base);
  ImageReader reader(bytes);
  const std::optional<PeHeaders> headers = read_pe_headers(reader);
  if (!headers) return false;
  // The entry point is checked against the read-back size before it is called.
  if (headers->is_dll() && headers->entry_point != 0 && headers->entry_point < bytes.size()) {
    call_native(base + headers->entry_point, 0u, kDllProcessDetach, 0u);
  }
  return machine().VirtualFree(base, 0, platform::MEM_RELEASE);
}

MachineAddress find_export(MachineAddress base, std::string_view name) {
  std::vector<std::uint8_t> bytes = read_mapped_image(base);
  ImageReader reader(bytes);
  const std::optional<PeHeaders> headers = read_pe_headers(reader);
  if (!headers || headers->directories[kExportDirectory].size == 0) return 0;
  const std::uint64_t directory = headers->directories[kExportDirectory].virtual_address;
  // The 40-byte directory holds Base at +16, NumberOfFunctions at +20, NumberOfNames at +24, and
  // the three table RVAs at +28, +32 and +36.
  if (!reader.contains(directory, 40)) return 0;
  const std::uint32_t ordinal_base = reader.u32(directory + 16);
  const std::uint32_t function_count = reader.u32(directory + 20);
  const std::uint32_t name_count = reader.u32(directory + 24);
  const std::uint64_t functions = reader.u32(directory + 28);
  const std::uint64_t names = reader.u32(directory + 32);
  const std::uint64_t name_ordinals = reader.u32(directory + 36);

  // An export is only returned when it lies inside the image (a forwarder
  // text inside the export directory does).
  const auto function_at = [&](std::uint64_t index) -> MachineAddress {
    const std::uint32_t entry = reader.u32(functions + 4 * index);
    // An entry of 0 is an unused slot.
    if (reader.failed() || entry == 0 || entry >= bytes.size()) return 0;
    return base + entry;
  };

  // An ordinal is a name that is exactly the canonical decimal text of a
  // number: no leading zeros, no plus sign, no blanks.
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  // "7" counts as an ordinal, while "07", "+7" and " 7" are looked up as names. With Base 1, "3"
  // selects index 2, and a canonical number never falls through to the name search.
  if (error == std::errc() && end == name.data() + name.size() && std::to_string(number) == name) {
    const std::int64_t index = number - ordinal_base;
    return index >= 0 && index < function_count ? function_at(static_cast<std::uint64_t>(index)) : 0;
  }

  if (name_count == 0) return 0;
  // Each name is read through its own AddressOfNames entry: the strings need
  // not lie one after another (a forwarder's text may stand among them).
  for (std::uint32_t i = 0; i < name_count && !reader.failed(); ++i) {
    // Name-ordinal entries index the functions table directly, without Base.
    const std::uint16_t index = reader.u16(name_ordinals + 2 * static_cast<std::uint64_t>(i));
    const std::string_view current_name = reader.text(reader.u32(names + 4 * static_cast<std::uint64_t>(i)));
    if (reader.failed()) return 0;
    if (index < function_count && current_name == name) {
      // A match outside the image is passed over, and the search continues with later names.
      if (const MachineAddress address = function_at(index); address != 0) return address;
    }
  }
  return 0;
}

}  // namespace quill::native
