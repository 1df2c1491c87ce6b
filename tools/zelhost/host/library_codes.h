// Names of the PLC library's answer codes, for the codes the module prints in its log lines
// ("rc=8500", "load_tool failed(101)") without their meaning.
#pragma once

#include <string>

namespace zelhost {

// The name and meaning of a known code, e.g. "W95_S7_NO_DATA_BLOCK: the PLC has no such
// data block"; empty for a code the library does not give.
std::string LibraryCodeMeaning(unsigned code);

// A note for a module log line that prints a known library code in hexadecimal, e.g.
// "library code 0x8500 is W95_S7_NO_DATA_BLOCK: the PLC has no such data block"; empty
// otherwise.
std::string LibraryCodeNote(const std::string& logLine);

}  // namespace zelhost
