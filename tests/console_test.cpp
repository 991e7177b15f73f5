// The text console: wrapping, line ends, scrolling and the cursor.
#include <gtest/gtest.h>

#include <string>

#include "display/console.h"
#include "display/vga.h"
#include "support/test_support.h"

namespace {
// Row 1..25, as the console counts them.
std::string Row(int row) { return TextRow(row - 1); }
}  // namespace

TEST(Console, WrapsAtColumn80AndAFullRowEndLineLeavesAnEmptyRow) {
  TestRun run;
  SetTextMode();
  ConsoleWrite(std::string(80, 'a'));
  EXPECT_EQ(ConsoleCursorRow(), 2);
  // The 80th character has already moved the cursor to row 2, so this ends an empty row and the
  // b's start on row 3.
  ConsoleEndLine();
  EXPECT_EQ(ConsoleCursorRow(), 3);
  ConsoleWrite(std::string(85, 'b'));
  EXPECT_EQ(Row(3), std::string(80, 'b'));
  EXPECT_EQ(Row(4), "bbbbb");
  EXPECT_EQ(Cursor.column, 5);
}

TEST(Console, ScrollsAtTheBottomRow) {
  TestRun run;
  SetTextMode();
  for (int i = 1; i <= 26; ++i) ConsoleWriteLine("line " + std::to_string(i));
  EXPECT_EQ(ConsoleCursorRow(), 25);
  EXPECT_EQ(Row(1), "line 3");
  EXPECT_EQ(Row(24), "line 26");
  EXPECT_EQ(Row(25), "");
}

TEST(Console, ColourAndCursorPositioning) {
  TestRun run;
  SetTextMode();
  ConsoleSetColour(14);
  ConsoleWrite("====>   <====");
  // Columns count from 1 here, so 7 is index 6 in TextScreen, the middle of the three blanks.
  ConsoleGoTo(7, ConsoleCursorRow());
  ConsoleWrite("y");
  EXPECT_EQ(Row(1), "====> y <====");
  EXPECT_EQ(TextScreen[0][6].attribute, 0x0E);  // yellow on black
}
