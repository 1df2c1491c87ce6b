// What the Ethernet library asks of the operating system: where its own file lies, for the
// files that ship beside it, and the debugger's output on Windows.
#pragma once

#include <cstddef>

namespace s7ethernet {

// The path of the file named name in this library's folder; name alone when the folder is
// not known.
void BesideLibrary(const char* name, char* path, size_t size);

// Hands a line to the debugger's output on Windows; nothing elsewhere.
void ToDebugger(const char* line);

}  // namespace s7ethernet
