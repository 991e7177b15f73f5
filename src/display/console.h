// The text console: writes at the cursor on the 80 x 25 text screen, with colours and cursor positioning, as
// the BIOS teletype did. Every row that the cursor leaves is also handed to the host as a plain line, which
// mirrors it to the terminal, so that the start screen, the end screen and every message can be read there.
#pragma once
#include <string>

void ConsoleWrite(const std::string& text);      // text at the cursor, no line end; wraps after column 80
void ConsoleEndLine();                           // cursor to column 1 of the next row; scrolls at the bottom
void ConsoleWriteLine(const std::string& text);  // text, then the line end
void ConsoleSetColour(int foreground);           // text colour 0..15; the background stays
int ConsoleCursorRow();                          // 1-based
void ConsoleGoTo(int column, int row);           // 1-based
// Hands the row under the cursor to the host if it has text that was not handed over yet (at the end of the
// program, or before a mode set).
void ConsoleFlushRow();
// Forgets the row not yet handed over (part of the machine's reset).
void ConsoleResetMirror();

// The prompt of the DOS machine, from which the program was started and to which it returns.
constexpr const char* kDosPrompt = "C:\\SKYWARD>";
// After the program has ended: DOS's prompt on a new line below the last text, as the monitor then shows it.
// The terminal does not see it.
void ConsoleShowDosPrompt();
