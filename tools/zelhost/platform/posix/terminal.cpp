/*
 * Answers the terminal questions of output/terminal.h on POSIX from isatty, the window size ioctl
 * and TERM.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/terminal.h"

namespace zelhost {

bool StdoutIsTerminal() {
    return isatty(fileno(stdout)) != 0;
}

unsigned TerminalColumns() {
    winsize size{};
    // A zero width, as when the size is not known, falls back to 80 like a failed ioctl.
    if (ioctl(fileno(stdout), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

bool EnableAnsiOnStdout() {
    const char* term = std::getenv("TERM");
    // No mode needs switching here, so this declines only when TERM is unset or is 'dumb'.
    return term != nullptr && std::strcmp(term, "dumb") != 0;
}

}  // namespace zelhost
