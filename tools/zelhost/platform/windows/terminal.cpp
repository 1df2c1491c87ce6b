/*
 * Answers the terminal questions of output/terminal.h from the Windows console.
 */
#include <io.h>

#include <cstdio>

#include "output/terminal.h"
#include "platform/lean_windows.h"

namespace zelhost {

bool StdoutIsTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

unsigned TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 80;
    // Width of the visible window, not of the screen buffer. Example: Left 0 and Right 119 give
    // 120 columns.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<unsigned>(columns) : 80;
}

bool EnableAnsiOnStdout() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails when standard output is no console, as with a redirect, so no mode is
    // set then.
    if (out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode)) return false;
    // Sets the UTF-8 output code page, so the UTF-8 text written to the console shows as such.
    SetConsoleOutputCP(CP_UTF8);
    // Adds virtual terminal processing to the modes already set, keeping them.
    return SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace zelhost
