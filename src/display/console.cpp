// The BIOS teletype on the 80 x 25 text screen, mirrored to standard output row by row.
#include "display/console.h"

#include <cstring>

#include "display/vga.h"
#include "platform/host.h"

namespace {

bool row_dirty = false;  // the cursor's row has text that standard output has not seen

void PrintRow(int row) {
  char line[kTextColumns + 1];
  int length = 0;
  for (int column = 0; column < kTextColumns; ++column) {
    const uint8_t c = TextScreen[row][column].character;
    line[column] = (c >= 32 && c < 127) ? static_cast<char>(c) : ' ';
    if (line[column] != ' ') length = column + 1;
  }
  if (Host* host = CurrentHost()) host->ConsoleLine(std::string(line, static_cast<size_t>(length)));
  row_dirty = false;
}

// Cursor to column 1 of the next row, scrolling at the bottom, without showing the row to the host.
void MoveToNextRow() {
  Cursor.column = 0;
  if (Cursor.row < kTextRows - 1) {
    ++Cursor.row;
    return;
  }
  // At the bottom row the screen scrolls up and the new row takes the cursor's colours.
  std::memmove(&TextScreen[0][0], &TextScreen[1][0], sizeof(TextCell) * kTextColumns * (kTextRows - 1));
  for (TextCell& cell : TextScreen[kTextRows - 1]) cell = TextCell{' ', Cursor.attribute};
}

void NextRow() {
  PrintRow(Cursor.row);
  MoveToNextRow();
}

}  // namespace

void ConsoleWrite(const std::string& text) {
  for (const char c : text) {
    TextScreen[Cursor.row][Cursor.column] = {static_cast<uint8_t>(c), Cursor.attribute};
    row_dirty = true;
    if (++Cursor.column == kTextColumns) NextRow();
  }
}

void ConsoleEndLine() { NextRow(); }

void ConsoleWriteLine(const std::string& text) {
  ConsoleWrite(text);
  ConsoleEndLine();
}

void ConsoleSetColour(int foreground) {
  Cursor.attribute = static_cast<uint8_t>((Cursor.attribute & 0xF0) | (foreground & 0x0F));
}

int ConsoleCursorRow() { return Cursor.row + 1; }

void ConsoleGoTo(int column, int row) {
  const int new_row = row - 1;
  if (new_row != Cursor.row) ConsoleFlushRow();
  Cursor.column = column - 1;
  Cursor.row = new_row;
}

void ConsoleFlushRow() {
  if (row_dirty) PrintRow(Cursor.row);
}

void ConsoleResetMirror() { row_dirty = false; }

void ConsoleShowDosPrompt() {
  // COMMAND.COM starts a new line and writes its prompt through the BIOS teletype, which keeps each cell's
  // attribute; the cursor waits behind the prompt.
  if (Cursor.column != 0) MoveToNextRow();
  MoveToNextRow();
  for (const char* c = kDosPrompt; *c; ++c) TextScreen[Cursor.row][Cursor.column++].character = static_cast<uint8_t>(*c);
}
