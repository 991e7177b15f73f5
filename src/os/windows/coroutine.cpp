// The coroutine on the Win32 fibers. The system reserves the fiber's stack with a guard page at its end, as a
// thread's. A thread takes part in fiber switches only as a fiber itself: Resume makes the calling thread one for
// the time of the switch when it is not one already, and makes it a plain thread again after.
#include <windows.h>

#include <new>

#include "os/coroutine.h"

struct OsCoroutine::Context {
  Body body;
  void* argument;
  size_t stack_bytes;
  void* coroutine = nullptr;  // the fiber, from the first Resume on
  void* caller = nullptr;     // the fiber of Resume's caller while the coroutine runs

  // The fiber's start: the body, then back to the caller for good (a fiber's start must not return: its thread
  // would end). DeleteFiber frees the stack.
  static void CALLBACK Run(void* context) {
    Context& c = *static_cast<Context*>(context);
    c.body(c.argument);
    SwitchToFiber(c.caller);
  }
};

OsCoroutine::OsCoroutine(Body body, void* argument, size_t stack_bytes)
    : context_(new Context{.body = body, .argument = argument, .stack_bytes = stack_bytes}) {}

OsCoroutine::~OsCoroutine() {
  if (context_->coroutine) DeleteFiber(context_->coroutine);
}

void OsCoroutine::Resume() {
  Context& c = *context_;
  if (!c.coroutine) {
    // Reserved, not committed: the stack's pages are committed as it grows.
    c.coroutine = CreateFiberEx(0, c.stack_bytes, 0, Context::Run, &c);
    if (!c.coroutine) throw std::bad_alloc();
  }
  const bool was_fiber = IsThreadAFiber();
  // GCC 12 takes the read of the thread's block at gs:0x20 in GetCurrentFiber for one outside an array.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
  c.caller = was_fiber ? GetCurrentFiber() : ConvertThreadToFiber(nullptr);
#pragma GCC diagnostic pop
  if (!c.caller) throw std::bad_alloc();
  SwitchToFiber(c.coroutine);
  if (!was_fiber) ConvertFiberToThread();
}

void OsCoroutine::Suspend() { SwitchToFiber(context_->caller); }
