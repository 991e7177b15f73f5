// The coroutine on Emscripten's fibers (Asyncify): a switch unwinds the WebAssembly call stack of the side it
// leaves into that side's Asyncify buffer and rewinds the other side's from its own. The C stack (the locals
// whose address is taken) is a block of memory of its own; WebAssembly has no guard page, and a build with
// -sSTACK_OVERFLOW_CHECK checks its limits, which each switch sets.
#include <emscripten/fiber.h>

#include <cstdlib>
#include <new>

#include "os/coroutine.h"

namespace {

// What an unwound call stack keeps of its frames (a buffer too small stops the program with a trap): the show's
// deepest wait keeps under 1 KB, the caller of Resume less.
constexpr size_t kAsyncifyBytes = 16 * 1024;

void* Allocate(size_t bytes) {
  void* block = std::aligned_alloc(16, (bytes + 15) / 16 * 16);
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace

struct OsCoroutine::Context {
  Body body;
  void* argument;
  size_t stack_bytes;
  emscripten_fiber_t coroutine{};
  emscripten_fiber_t caller{};
  void* stack = nullptr;              // the coroutine's C stack, from the first Resume on
  void* coroutine_asyncify = nullptr;
  void* caller_asyncify = nullptr;

  ~Context() {
    std::free(stack);
    std::free(coroutine_asyncify);
    std::free(caller_asyncify);
  }

  // The fiber's start: the body, then back to the caller for good (the start of a fiber must not return).
  static void Run(void* context) {
    Context& c = *static_cast<Context*>(context);
    c.body(c.argument);
    emscripten_fiber_swap(&c.coroutine, &c.caller);
  }
};

OsCoroutine::OsCoroutine(Body body, void* argument, size_t stack_bytes)
    : context_(new Context{.body = body, .argument = argument, .stack_bytes = stack_bytes}) {}

OsCoroutine::~OsCoroutine() = default;

void OsCoroutine::Resume() {
  Context& c = *context_;
  if (!c.stack) {
    c.caller_asyncify = Allocate(kAsyncifyBytes);
    c.coroutine_asyncify = Allocate(kAsyncifyBytes);
    c.stack = Allocate(c.stack_bytes);
    emscripten_fiber_init(&c.coroutine, Context::Run, &c, c.stack, c.stack_bytes, c.coroutine_asyncify,
                          kAsyncifyBytes);
  }
  // The caller's fiber is where this Resume was called from, with its C stack's limits.
  emscripten_fiber_init_from_current_context(&c.caller, c.caller_asyncify, kAsyncifyBytes);
  emscripten_fiber_swap(&c.caller, &c.coroutine);
}

void OsCoroutine::Suspend() { emscripten_fiber_swap(&context_->coroutine, &context_->caller); }
