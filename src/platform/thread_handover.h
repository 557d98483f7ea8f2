#pragma once
// Hand-overs between threads that Qt orders inside its own libraries.
//
// Debian's Qt is not built for ThreadSanitizer, so the sanitizer cannot see
// that a call posted to another thread (or a blocking cross-thread call and
// its return) is ordered by Qt's event queue and semaphore. In a QUILL_TSAN
// build these helpers tell it; otherwise they are empty.
#include <utility>

#if defined(QUILL_TSAN)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace quill::platform {

// Everything this thread did so far happens before a later
// `handover_acquire` of the same address on another thread.
inline void handover_release([[maybe_unused]] void* address) {
#if defined(QUILL_TSAN)
  __tsan_release(address);
#endif
}

inline void handover_acquire([[maybe_unused]] void* address) {
#if defined(QUILL_TSAN)
  __tsan_acquire(address);
#endif
}

// A callable to hand to QMetaObject::invokeMethod for another thread. The
// copy Qt keeps in its call object is made last when that object is built,
// so releasing there and acquiring when the call runs orders the posting
// thread's writes (the call object's included) before the call. The call
// releases again when done and the copy acquires when destroyed, which
// orders the call before Qt frees the call object, on whichever thread.
template <class F>
class HandedOver final {
 public:
  explicit HandedOver(F f) : f_(std::move(f)) {}
  HandedOver(HandedOver&& other) noexcept : f_(std::move(other.f_)) { handover_release(this); }
  HandedOver(const HandedOver& other) : f_(other.f_) { handover_release(this); }
  HandedOver& operator=(const HandedOver&) = delete;
  ~HandedOver() { handover_acquire(this); }

  void operator()() {
    handover_acquire(this);
    f_();
    handover_release(this);
  }

 private:
  F f_;
};

template <class F>
HandedOver<F> handed_over(F f) {
  return HandedOver<F>(std::move(f));
}

}  // namespace quill::platform
