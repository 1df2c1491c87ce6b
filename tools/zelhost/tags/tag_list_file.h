// Reading a tag list file: only a regular file of a bounded size, so that a directory, a
// device or a runaway file gives a clear message instead of an empty list or endless reading.
#pragma once

#include <cstddef>
#include <string>

namespace zelhost {

inline constexpr size_t kMaxTagListBytes = 4 * 1024 * 1024;

// Reads the whole file into text; false with a message naming the file otherwise.
bool ReadTagListFile(const std::string& fileName, std::string& text, std::string& error);

}  // namespace zelhost
