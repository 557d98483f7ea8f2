/*
 * Runs 32-bit x86 code on a Unicorn engine that the one process-wide machine opens once, with a
 * stack and a trap page mapped beside the blocks VirtualAlloc hands out. State holds the engine,
 * an ordered map of allocated blocks, the trap slots and the registered libraries, whose functions
 * each take one slot. call_native pushes a sentinel return address and ten words, then runs until
 * EIP reaches that sentinel. Each slot's stub raises int 0x80, which on_interrupt turns into a
 * host routine call that leaves its result in EAX. Every public method takes the recursive lock,
 * so a host routine running inside call_native can still call read and write.
 */
#include "platform/emulated_machine.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace quill::platform {
namespace {

// Block lengths round up to 4 KiB pages; fixed bases round down to 64 KiB, and find_free also
// moves each candidate to a 64 KiB boundary.
constexpr std::uint64_t kPageSize = 0x1000;
constexpr std::uint64_t kGranularity = 0x10000;
// A fixed allocation may start at 64 KiB at the lowest, while allocations placed anywhere start
// from 1 MiB, so find_free never returns a base below 1 MiB.
constexpr std::uint64_t kLowestAddress = 0x00010000;
constexpr std::uint64_t kAnywhereStart = 0x00100000;
constexpr std::uint64_t kStackBase = 0x7FE00000;  // allocations end below the stack
constexpr std::uint64_t kStackSize = 0x00100000;
// The trap page lies just above the stack, at 0x7FE00000 + 0x100000 = 0x7FF00000. Its 0x10000
// bytes split into 8-byte slots, which gives 8192 slots.
constexpr std::uint64_t kTrapBase = kStackBase + kStackSize;
constexpr std::uint64_t kTrapSize = 0x10000;
constexpr std::uint64_t kSlotSize = 8;
constexpr std::uint64_t kSlotCount = kTrapSize / kSlotSize;
constexpr std::uint64_t kDefaultLargestAllocation = 64ull << 20;
constexpr std::uint64_t kLargestAllocationCap = 1ull << 30;
// Slot 0 is never handed out by add_host_routine, which starts at index 1. It stays filled with
// hlt, and uc_emu_start stops when EIP reaches it.
constexpr MachineAddress kSentinel = kTrapBase;  // slot 0: where every call_native returns to
// The n-th registered library, counting from 1, gets handle 0x7FF80000 + 16n, so no handle is 0.
constexpr std::uint32_t kLibraryHandleBase = 0x7FF80000;
// Every byte of the trap page that holds no stub is this opcode, so running into unused trap
// memory halts instead of running on.
constexpr std::uint8_t kHlt = 0xF4;

// Rounds up to a multiple of alignment, e.g. align_up(0x1001, 0x1000) = 0x2000; an already aligned
// value stays as it is.
std::uint64_t align_up(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Lowercases byte by byte and strips a trailing ".dll" only when something comes before it.
// "KERNEL32.DLL" and "kernel32" both give "kernel32", while ".dll" alone stays ".dll".
std::string library_key(std::string_view name) {
  std::string key;
  for (char c : name) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (key.size() > 4 && key.ends_with(".dll")) key.resize(key.size() - 4);
  return key;
}

// One trap stub's routine and the number of argument words on_interrupt copies off the stack for
// it. An empty routine marks the slot as free.
struct Slot {
  std::uint32_t argument_count = 0;
  HostRoutine routine;
};

// A registration: its lowercase key, its handle, and each function paired with the trap address
// add_host_routine gave it (0 if no slot was free).
struct Library {
  std::string key;
  std::uint32_t handle = 0;
  std::vector<std::pair<HostFunction, MachineAddress>> functions;
};

}  // namespace

// Everything behind the machine's lock. uc is null when uc_open failed, and every method that
// checks it then returns 0 or false.
struct EmulatedMachine::State {
  uc_engine* uc = nullptr;
  uc_hook interrupt_hook = 0;
  // Kept ordered by base, so range_free and find_free only need to look at a block's neighbours.
  std::map<std::uint64_t, std::uint64_t> blocks;  // base -> size (page multiple)
  // Indexed by (address - kTrapBase) / 8, one entry for every slot including the unused slot 0.
  std::vector<Slot> slots = std::vector<Slot>(kSlotCount);
  std::vector<Library> libraries;
  // True while uc_emu_start runs, so a call_native made from inside a host routine returns 0
  // instead of starting the engine again.
  bool running = false;
  // Set by on_interrupt when an interrupt is not a known stub or its arguments cannot be read.
  // call_native clears it before each run.
  bool faulted = false;
  std::uint64_t instruction_limit = 50'000'000;
  std::uint64_t largest_allocation = kDefaultLargestAllocation;

  ~State() {
    if (uc != nullptr) uc_close(uc);
  }

  // The range [base, base+size) must lie between kLowestAddress and the stack, and must overlap
  // neither the first block at or after base nor the block just before it.
  bool range_free(std::uint64_t base, std::uint64_t size) const {
    if (base < kLowestAddress || base + size > kStackBase) return false;
    auto next = blocks.lower_bound(base);
    if (next != blocks.end() && next->first < base + size) return false;
    if (next != blocks.begin()) {
      auto previous = std::prev(next);
      if (previous->first + previous->second > base) return false;
    }
    return true;
  }

  // Walks the blocks in base order with a candidate that starts at 1 MiB. The walk stops at the
  // first block that starts at or after candidate+size, which means the gap fits; otherwise the
  // candidate moves to that block's end rounded up to 64 KiB. Example: a block at 0x100000 of size
  // 0x3000 with a request of 0x1000 moves the candidate to 0x110000. Returns 0 when the range
  // would reach the stack.
  std::uint64_t find_free(std::uint64_t size) const {
    std::uint64_t candidate = kAnywhereStart;
    for (const auto& [base, length] : blocks) {
      if (base >= candidate + size) break;
      candidate = std::max(candidate, align_up(base + length, kGranularity));
    }
    return candidate + size <= kStackBase ? candidate : 0;
  }

  // Software interrupts from the trap page call host routines; any other
  // interrupt (int3, divide error, a stray int 0x80) ends the call as a fault.
  static void on_interrupt(uc_engine* uc, std::uint32_t number, void* user) {
    auto* state = static_cast<State*>(user);
    std::uint32_t eip = 0;
    std::uint32_t esp = 0;
    uc_reg_read(uc, UC_X86_REG_EIP, &eip);
    uc_reg_read(uc, UC_X86_REG_ESP, &esp);
    const std::uint64_t stub = static_cast<std::uint64_t>(eip) - 2;  // eip is behind the two-byte int
    // Accepts only int 0x80 from a stub start strictly above slot 0 and on an 8-byte boundary.
    // Example: EIP 0x7FF00012 gives stub 0x7FF00010, which is slot 2.
    const bool from_trap =
        number == 0x80 && stub > kTrapBase && stub < kTrapBase + kTrapSize && (stub - kTrapBase) % kSlotSize == 0;
    const Slot* slot = from_trap ? &state->slots[(stub - kTrapBase) / kSlotSize] : nullptr;
    // An interrupt from a released slot, or any interrupt from elsewhere, stops the run, and
    // call_native then returns 0.
    if (slot == nullptr || !slot->routine) {
      state->faulted = true;
      uc_emu_stop(uc);
      return;
    }
    // Argument words sit just above the return address at ESP. Only argument_count words are read,
    // and a failed read is treated as a fault.
    std::array<std::uint32_t, kNativeWordCount> arguments{};
    if (slot->argument_count > 0 &&
        uc_mem_read(uc, static_cast<std::uint64_t>(esp) + 4, arguments.data(), 4 * slot->argument_count) != UC_ERR_OK) {
      state->faulted = true;
      uc_emu_stop(uc);
      return;
    }
    // After the hook returns, emulation resumes at the stub's ret, which returns to module code
    // with this value in EAX.
    std::uint32_t result = slot->routine(std::span<const std::uint32_t>(arguments.data(), slot->argument_count));
    uc_reg_write(uc, UC_X86_REG_EAX, &result);
  }
};

// A function-local static, built on the first call and shared by every caller afterwards.
EmulatedMachine& EmulatedMachine::instance() {
  static EmulatedMachine machine;
  return machine;
}

// If uc_open fails the constructor returns early with uc null. Otherwise it maps the stack, fills
// the trap page with hlt and hooks interrupts, where begin 1 and end 0 make the hook cover every
// address.
EmulatedMachine::EmulatedMachine() : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (uc_open(UC_ARCH_X86, UC_MODE_32, &s.uc) != UC_ERR_OK) {
    s.uc = nullptr;
    return;
  }
  uc_mem_map(s.uc, kStackBase, kStackSize, UC_PROT_READ | UC_PROT_WRITE);
  // Module code may run the stubs but not change them.
  uc_mem_map(s.uc, kTrapBase, kTrapSize, UC_PROT_READ | UC_PROT_EXEC);
  std::vector<std::uint8_t> halts(kTrapSize, kHlt);
  uc_mem_write(s.uc, kTrapBase, halts.data(), halts.size());
  uc_hook_add(s.uc, &s.interrupt_hook, UC_HOOK_INTR, reinterpret_cast<void*>(&State::on_interrupt), &s, 1, 0);
}

EmulatedMachine::~EmulatedMachine() = default;

// A fixed address rounds down to 64 KiB and the length runs to the page end of the request.
// Example: address 0x12345 with size 0x100 gives base 0x10000 and length 0x13000 - 0x10000 =
// 0x3000, and the rounded base is what the caller gets back.
MachineAddress EmulatedMachine::VirtualAlloc(MachineAddress address, std::uint32_t size, std::uint32_t allocation_type,
                                             std::uint32_t protection) {
  std::lock_guard guard(lock_);
  State& s = *state_;
  if (s.uc == nullptr || size == 0 || size > s.largest_allocation || allocation_type != (MEM_COMMIT | MEM_RESERVE) ||
      protection != PAGE_EXECUTE_READWRITE) {
    return 0;
  }
  std::uint64_t base = 0;
  std::uint64_t length = 0;
  if (address != 0) {
    base = address & ~(kGranularity - 1);
    length = align_up(static_cast<std::uint64_t>(address) + size, kPageSize) - base;
    if (!s.range_free(base, length)) return 0;
  } else {
    length = align_up(size, kPageSize);
    base = s.find_free(length);
    if (base == 0) return 0;
  }
  // Every block is mapped read/write/execute whatever protection was asked for. The block is
  // recorded only after the mapping succeeds.
  if (uc_mem_map(s.uc, base, length, UC_PROT_ALL) != UC_ERR_OK) return 0;
  s.blocks.emplace(base, length);
  return static_cast<MachineAddress>(base);
}

// Only the exact base of a block is accepted, with size 0 and MEM_RELEASE; a failed unmap leaves
// the block recorded.
bool EmulatedMachine::VirtualFree(MachineAddress address, std::uint32_t size, std::uint32_t free_type) {
  std::lock_guard guard(lock_);
  State& s = *state_;
  auto block = s.blocks.find(address);
  if (size != 0 || free_type != MEM_RELEASE || block == s.blocks.end()) return false;
  // Unicorn keeps translated code past an unmap; a later block at the same
  // address must not run the old code.
  uc_ctl_remove_cache(s.uc, block->first, block->first + block->second);
  if (uc_mem_unmap(s.uc, block->first, block->second) != UC_ERR_OK) return false;
  s.blocks.erase(block);
  return true;
}

std::uint32_t EmulatedMachine::allocation_size(MachineAddress address) {
  std::lock_guard guard(lock_);
  auto block = state_->blocks.find(address);
  return block == state_->blocks.end() ? 0 : static_cast<std::uint32_t>(block->second);
}

std::size_t EmulatedMachine::allocation_count() {
  std::lock_guard guard(lock_);
  return state_->blocks.size();
}

// An empty span succeeds even at address 0. Ranges that would run past 4 GiB are refused before
// Unicorn is asked.
bool EmulatedMachine::read(MachineAddress address, std::span<std::uint8_t> out) {
  std::lock_guard guard(lock_);
  if (out.empty()) return true;
  if (state_->uc == nullptr || address == 0 || static_cast<std::uint64_t>(address) + out.size() > (1ull << 32)) {
    return false;
  }
  return uc_mem_read(state_->uc, address, out.data(), out.size()) == UC_ERR_OK;
}

bool EmulatedMachine::write(MachineAddress address, std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(lock_);
  if (bytes.empty()) return true;
  if (state_->uc == nullptr || address == 0 || static_cast<std::uint64_t>(address) + bytes.size() > (1ull << 32)) {
    return false;
  }
  // Host writes cover loaders copying code in and add_host_routine writing stubs, so the
  // translation cache is cleared over the written range.
  if (uc_mem_write(state_->uc, address, bytes.data(), bytes.size()) != UC_ERR_OK) return false;
  // Host writes do not reach Unicorn's translation cache by themselves.
  uc_ctl_remove_cache(state_->uc, address, static_cast<std::uint64_t>(address) + bytes.size());
  return true;
}

// Assembles the bytes little-endian. The top byte is widened to 32 bits before its shift, so the
// result never depends on shifting into an int's sign bit.
std::optional<std::uint32_t> EmulatedMachine::read_u32(MachineAddress address) {
  std::array<std::uint8_t, 4> bytes{};
  if (!read(address, bytes)) return std::nullopt;
  return static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                    static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Splits the value little-endian, so 0x11223344 is stored as 44 33 22 11.
bool EmulatedMachine::write_u32(MachineAddress address, std::uint32_t value) {
  const std::array<std::uint8_t, 4> bytes{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                          static_cast<std::uint8_t>(value >> 16),
                                          static_cast<std::uint8_t>(value >> 24)};
  return write(address, bytes);
}

// read takes the lock again, which works because it is recursive. A limit of 0, or reaching the
// limit without a terminator, gives nullopt.
std::optional<std::string> EmulatedMachine::read_text(MachineAddress address, std::size_t limit) {
  std::lock_guard guard(lock_);
  std::string text;
  std::uint64_t cursor = address;
  while (text.size() < limit) {
    // Read up to the end of the page, so a text that ends just before
    // unmapped memory still reads.
    const std::uint64_t chunk = std::min<std::uint64_t>(align_up(cursor + 1, kPageSize) - cursor, limit - text.size());
    std::string piece(chunk, '\0');
    if (!read(static_cast<MachineAddress>(cursor), std::span(reinterpret_cast<std::uint8_t*>(piece.data()), chunk))) {
      return std::nullopt;
    }
    const auto end = piece.find('\0');
    if (end != std::string::npos) return text + piece.substr(0, end);
    text += piece;
    cursor += chunk;
  }
  return std::nullopt;
}

void EmulatedMachine::register_library(std::string_view name, std::vector<HostFunction> functions) {
  std::lock_guard guard(lock_);
  State& s = *state_;
  // The handle comes from the count before this push, so the first registration gets 0x7FF80010.
  // Registering the same name again takes fresh slots and leaves the earlier ones in place.
  Library library{library_key(name), kLibraryHandleBase + static_cast<std::uint32_t>(s.libraries.size() + 1) * 16, {}};
  for (auto& function : functions) {
    const MachineAddress address = add_host_routine(function.argument_count, function.convention, function.routine);
    library.functions.emplace_back(std::move(function), address);
  }
  s.libraries.push_back(std::move(library));
}

std::uint32_t EmulatedMachine::LoadLibraryA(std::string_view name) {
  std::lock_guard guard(lock_);
  const std::string key = library_key(name);
  // The latest registration of a name wins.
  for (auto library = state_->libraries.rbegin(); library != state_->libraries.rend(); ++library) {
    if (library->key == key) return library->handle;
  }
  return 0;
}

// Only the library with this exact handle is searched, and the first function whose name matches
// wins. An empty name never matches.
MachineAddress EmulatedMachine::GetProcAddress(std::uint32_t library, std::string_view name) {
  std::lock_guard guard(lock_);
  for (const auto& candidate : state_->libraries) {
    if (candidate.handle != library) continue;
    for (const auto& [function, address] : candidate.functions) {
      if (!function.name.empty() && function.name == name) return address;
    }
  }
  return 0;
}

// Ordinal 0 never matches, so functions registered with ordinal 0 can only be reached by name.
MachineAddress EmulatedMachine::GetProcAddress(std::uint32_t library, std::uint16_t ordinal) {
  std::lock_guard guard(lock_);
  for (const auto& candidate : state_->libraries) {
    if (candidate.handle != library) continue;
    for (const auto& [function, address] : candidate.functions) {
      if (ordinal != 0 && function.ordinal == ordinal) return address;
    }
  }
  return 0;
}

// Takes the lowest free slot from 1 upward. On failure, or when every slot is taken, it returns 0
// and the slot stays free.
MachineAddress EmulatedMachine::add_host_routine(std::uint32_t argument_count, CallingConvention convention,
                                                 HostRoutine routine) {
  std::lock_guard guard(lock_);
  State& s = *state_;
  if (s.uc == nullptr || argument_count > kNativeWordCount || !routine) return 0;
  for (std::uint64_t index = 1; index < kSlotCount; ++index) {
    if (s.slots[index].routine) continue;
    // int 0x80, then ret imm16 (stdcall) or ret (cdecl).
    const std::uint16_t removed = convention == CallingConvention::stdcall ? 4 * argument_count : 0;
    const std::array<std::uint8_t, kSlotSize> stub{
        0xCD, 0x80, 0xC2, static_cast<std::uint8_t>(removed), static_cast<std::uint8_t>(removed >> 8),
        kHlt, kHlt, kHlt};
    const MachineAddress address = static_cast<MachineAddress>(kTrapBase + index * kSlotSize);
    // Written through write, which also clears the translation cache, so a reused slot runs its
    // new stub.
    if (!write(address, stub)) return 0;
    s.slots[index] = Slot{argument_count, std::move(routine)};
    return address;
  }
  return 0;
}

// Addresses that are not the start of a slot above slot 0 are ignored. The slot is emptied and its
// stub overwritten with hlt, so a call into it halts and returns 0 until the slot is reused.
void EmulatedMachine::release_host_routine(MachineAddress address) {
  std::lock_guard guard(lock_);
  State& s = *state_;
  if (address <= kTrapBase || address >= kTrapBase + kTrapSize || (address - kTrapBase) % kSlotSize != 0) return;
  s.slots[(address - kTrapBase) / kSlotSize] = Slot{};
  const std::array<std::uint8_t, kSlotSize> halts{kHlt, kHlt, kHlt, kHlt, kHlt, kHlt, kHlt, kHlt};
  write(address, halts);
}

std::uint32_t EmulatedMachine::call_native(MachineAddress address, const NativeWords& words) {
  std::lock_guard guard(lock_);
  State& s = *state_;
  if (s.uc == nullptr || s.running) return 0;

  // The frame ends 64 bytes below the stack top, at 0x7FEFFFC0. Its 11 words (44 bytes) put ESP at
  // 0x7FEFFF94, with the sentinel return address there and the ten words above it.
  std::uint32_t saved_esp = static_cast<std::uint32_t>(kStackBase + kStackSize - 64);
  std::array<std::uint32_t, kNativeWordCount + 1> frame{};
  frame[0] = kSentinel;
  std::copy(words.begin(), words.end(), frame.begin() + 1);
  const std::uint32_t esp = saved_esp - static_cast<std::uint32_t>(sizeof(frame));
  if (uc_mem_write(s.uc, esp, frame.data(), sizeof(frame)) != UC_ERR_OK) return 0;

  const std::uint32_t zero = 0;
  // Each call starts from the same register state, whatever the previous call left behind.
  for (int reg : {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI,
                  UC_X86_REG_EBP}) {
    uc_reg_write(s.uc, reg, &zero);
  }
  uc_reg_write(s.uc, UC_X86_REG_ESP, &esp);

  s.running = true;
  s.faulted = false;
  // Stops at the sentinel address, with no time limit and at most instruction_limit instructions;
  // a limit of 0 lets Unicorn run without a count.
  const uc_err error = uc_emu_start(s.uc, address, kSentinel, 0, s.instruction_limit);
  s.running = false;

  std::uint32_t eip = 0;
  std::uint32_t eax = 0;
  uc_reg_read(s.uc, UC_X86_REG_EIP, &eip);
  uc_reg_read(s.uc, UC_X86_REG_EAX, &eax);
  // ESP is reset whether or not the routine popped its arguments, so stdcall and cdecl calls leave
  // the same stack for the next call.
  uc_reg_write(s.uc, UC_X86_REG_ESP, &saved_esp);
  // Only a return to the sentinel counts; a fault, a halt or the instruction
  // limit all end the call with 0.
  return error == UC_ERR_OK && !s.faulted && eip == kSentinel ? eax : 0;
}

void EmulatedMachine::set_largest_allocation(std::uint32_t bytes) {
  std::lock_guard guard(lock_);
  // The limit is clamped to 1 GiB; requests above it are granted only up to that size.
  state_->largest_allocation = std::min<std::uint64_t>(bytes, kLargestAllocationCap);
}

void EmulatedMachine::set_call_instruction_limit(std::uint64_t instructions) {
  std::lock_guard guard(lock_);
  state_->instruction_limit = instructions;
}

}  // namespace quill::platform
