// The emulated machine's keyboard buffer, memory and clock.
#include <gtest/gtest.h>

#include "os/os.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "support/test_support.h"

// Checks the emulated keyboard buffer, the paragraph count and the virtual clock through their
// global functions, with a TestRun set up first in each test. A full buffer refuses new keys and
// keeps the old ones, so the reads return the first kKeyBufferSize letters in order.
TEST(Keyboard, HoldsFifteenKeysAndDropsTheRest) {
  TestRun run;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(PushKey(static_cast<uint8_t>('a' + i), 0), i < kKeyBufferSize);
  for (int i = 0; i < kKeyBufferSize; ++i) EXPECT_EQ(ReadKeyCode(), 'a' + i);
  EXPECT_FALSE(KeyWaiting());
}

TEST(Keyboard, AKeyWithoutCharacterGivesZeroThenItsScanCode) {
  TestRun run;
  PushKey(0, 0x3B);  // F1
  PushKey('z', 0x2C);
  EXPECT_TRUE(KeyWaiting());
  // The zero announces that the next read returns the scan code, so such a key takes two reads;
  // 'z' takes one and its scan code is not returned.
  EXPECT_EQ(ReadKeyCode(), 0);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyCode(), 0x3B);
  EXPECT_EQ(ReadKeyCode(), 'z');
  PushKey('a', 0x1E);
  EXPECT_TRUE(KeyWaiting());  // looking does not take it
  FlushKeyboard();
  EXPECT_FALSE(KeyWaiting());
}

TEST(Keyboard, ReadKeyCodeWaitsRetraceByRetraceForAScriptedKey) {
  // The key is scripted for retrace 5, so the read moves the clock to exactly that retrace.
  TestRun run("unlimited", 0, {{5, 'k', 0x25}});
  EXPECT_EQ(ReadKeyCode(), 'k');
  EXPECT_EQ(ClockNs, RetraceTimeNs(5));
  // With no key to come the program ends with exit code 64.
  EXPECT_EQ(run.Run([] { ReadKeyCode(); }), 64);
}

TEST(Memory, ReservationsCountParagraphsAgainstTheFreeMemory) {
  // 100 KB is 102,400 bytes, in paragraphs of 16 bytes.
  TestRun run("unlimited", 100);  // 6,400 paragraphs
  EXPECT_EQ(FreeParagraphs(), 6400u);
  void* a = ReserveParagraphs(6000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(FreeParagraphs(), 400u);
  // A refused reservation takes nothing: the exact 400 left can still be reserved next.
  EXPECT_EQ(ReserveParagraphs(401), nullptr);
  void* b = ReserveParagraphs(400);
  EXPECT_NE(b, nullptr);
  ReleaseParagraphs(a);
  ReleaseParagraphs(b);
  ReleaseParagraphs(nullptr);
  EXPECT_EQ(FreeParagraphs(), 6400u);
}

TEST(Clock, DelaysAndRetracesAdvanceTheVirtualTime) {
  TestRun run;
  DelayMs(20);
  EXPECT_EQ(ClockNs, 20'000'000u);
  ASSERT_EQ(run.frames.size(), 1u);  // retrace 1 at 14.29 ms passed during the delay
  ClockRetraceWait();
  EXPECT_EQ(ClockNs, RetraceTimeNs(2));
  EXPECT_EQ(RetraceTimeNs(70), 1'000'000'000u);
}

// The real-time hosts wait for each retrace's moment: the system's sleep must not wake before it (only a lower
// bound is checked, which a busy machine cannot break).
TEST(Clock, TheSystemsSleepNeverWakesBeforeItsTime) {
  for (const int64_t ns : {1'000'000, 14'285'714, 40'000'000}) {
    const int64_t due = OsMonotonicNs() + ns;
    OsSleepUntilNs(due);
    EXPECT_GE(OsMonotonicNs(), due) << ns;
  }
}
