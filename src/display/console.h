// The text console: writes at the cursor on the 80 x 25 text screen, with colours and cursor positioning, as
// the BIOS teletype did. Every row that the cursor leaves is also written to standard output as a plain line,
// so that the start screen, the end screen and every message can be read in the terminal.
#pragma once
#include <string>

void ConsoleWrite(const std::string& text);      // text at the cursor, no line end; wraps after column 80
void ConsoleEndLine();                           // cursor to column 1 of the next row; scrolls at the bottom
void ConsoleWriteLine(const std::string& text);  // text, then the line end
void ConsoleSetColour(int foreground);           // text colour 0..15; the background stays
int ConsoleCursorRow();                          // 1-based
void ConsoleGoTo(int column, int row);           // 1-based
// Writes the row under the cursor to standard output if it has text that was not written yet (at the end of
// the program, or before a mode set).
void ConsoleFlushRow();
