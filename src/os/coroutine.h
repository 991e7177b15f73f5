// A procedure on a stack of its own, run in the caller's thread: Resume switches to it until it suspends itself
// or returns, and the next Resume continues it where it suspended. A switch saves a few registers and changes
// stacks; no other thread runs and nothing is locked. One implementation a system (os/CMakeLists.txt):
// Boost.Context's fibers on Linux, the Win32 fibers on Windows, Emscripten's fibers (Asyncify) in the browser.
#pragma once
#include <cstddef>
#include <memory>

class OsCoroutine {
 public:
  // Runs on the coroutine's stack. It must let no exception out: one would cross the switch.
  using Body = void (*)(void* argument) noexcept;

  // Nothing runs and no stack is made until the first Resume. The stack holds stack_bytes, with a guard page
  // below it where the system has one.
  OsCoroutine(Body body, void* argument, size_t stack_bytes);
  // The body has returned, or never started: a coroutine is not destroyed in the middle.
  ~OsCoroutine();
  OsCoroutine(const OsCoroutine&) = delete;
  OsCoroutine& operator=(const OsCoroutine&) = delete;

  // From outside the coroutine: runs the body until it suspends or returns. Not after it returned.
  void Resume();
  // From the body: back to the caller of Resume, until the next Resume.
  void Suspend();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};
