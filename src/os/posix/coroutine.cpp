// The coroutine on Boost.Context's fibers: a switch saves the callee-saved registers on the stack it leaves and
// jumps, in user space. The stack is mapped with a guard page below it (protected_fixedsize_stack).
//
// The sanitizers are told of every switch, as of a thread's changing stacks: AddressSanitizer keeps each stack's
// bounds and its frames of returned functions (detect_stack_use_after_return) apart, so that an exception thrown
// on the coroutine's stack unwinds within its bounds; ThreadSanitizer keeps each stack as a fiber of its own, with
// each switch ordering what the two sides touched.
#include "os/coroutine.h"

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#if defined(__SANITIZE_ADDRESS__)
#define SKYWARD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKYWARD_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define SKYWARD_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SKYWARD_TSAN 1
#endif
#endif
#ifdef SKYWARD_ASAN
#include <sanitizer/common_interface_defs.h>
#endif
#ifdef SKYWARD_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace context = boost::context;

namespace {

// One side of the switches as the sanitizers know it: its stack's bounds (AddressSanitizer) and its fiber
// (ThreadSanitizer). Empty without them.
struct Side {
#ifdef SKYWARD_ASAN
  const void* bottom = nullptr;
  size_t size = 0;
#endif
#ifdef SKYWARD_TSAN
  void* fiber = nullptr;
#endif
};

// Before a switch to `to`. fake_stack keeps the leaving side's frames of returned functions until it is switched
// to again; nullptr when the leaving side ends.
inline void BeginSwitch([[maybe_unused]] const Side& to, [[maybe_unused]] void** fake_stack) {
#ifdef SKYWARD_ASAN
  __sanitizer_start_switch_fiber(fake_stack, to.bottom, to.size);
#endif
#ifdef SKYWARD_TSAN
  __tsan_switch_to_fiber(to.fiber, 0);
#endif
}

// After a switch, on the side switched to: from is the side that was left (its bounds, as they were then).
inline void EndSwitch([[maybe_unused]] void* fake_stack, [[maybe_unused]] Side* from) {
#ifdef SKYWARD_ASAN
  __sanitizer_finish_switch_fiber(fake_stack, from ? &from->bottom : nullptr, from ? &from->size : nullptr);
#endif
}

}  // namespace

struct OsCoroutine::Context {
  Body body;
  void* argument;
  context::protected_fixedsize_stack allocator;
  context::fiber coroutine{};  // where the coroutine waits (empty before its start and after its end)
  context::fiber caller{};     // where the caller of Resume waits while the coroutine runs
  Side coroutine_side{}, caller_side{};
  bool started = false;

  // Maps the stack and tells the sanitizers of it.
  context::stack_context MakeStack() {
    const context::stack_context stack = allocator.allocate();  // std::bad_alloc when there is no memory for it
#ifdef SKYWARD_ASAN
    coroutine_side.bottom = static_cast<char*>(stack.sp) - stack.size;
    coroutine_side.size = stack.size;
#endif
#ifdef SKYWARD_TSAN
    coroutine_side.fiber = __tsan_create_fiber(0);
#endif
    return stack;
  }

  // The coroutine's first frame: the body, then back to the caller for good. Boost frees the stack once the
  // caller has it back.
  context::fiber Run(context::fiber&& from) {
    EndSwitch(nullptr, &caller_side);
    caller = std::move(from);
    body(argument);
    BeginSwitch(caller_side, nullptr);
    return std::move(caller);
  }
};

OsCoroutine::OsCoroutine(Body body, void* argument, size_t stack_bytes)
    : context_(new Context{.body = body,
                           .argument = argument,
                           .allocator = context::protected_fixedsize_stack(stack_bytes)}) {}

OsCoroutine::~OsCoroutine() {
#ifdef SKYWARD_TSAN
  if (context_->coroutine_side.fiber) __tsan_destroy_fiber(context_->coroutine_side.fiber);
#endif
}

void OsCoroutine::Resume() {
  Context& c = *context_;
  const context::stack_context stack = c.started ? context::stack_context{} : c.MakeStack();
#ifdef SKYWARD_TSAN
  c.caller_side.fiber = __tsan_get_current_fiber();
#endif
  void* fake_stack = nullptr;
  BeginSwitch(c.coroutine_side, &fake_stack);
  // The fiber is made inside the switch: making it enters its stack once and comes back.
  if (!c.started) {
    c.coroutine = context::fiber(std::allocator_arg, context::preallocated(stack.sp, stack.size, stack), c.allocator,
                                 [&c](context::fiber&& from) { return c.Run(std::move(from)); });
    c.started = true;
  }
  c.coroutine = std::move(c.coroutine).resume();
  EndSwitch(fake_stack, nullptr);
}

void OsCoroutine::Suspend() {
  Context& c = *context_;
  void* fake_stack = nullptr;
  BeginSwitch(c.caller_side, &fake_stack);
  c.caller = std::move(c.caller).resume();
  // Back from the stack of the Resume that continued the coroutine: its bounds for the next Suspend.
  EndSwitch(fake_stack, &c.caller_side);
}
