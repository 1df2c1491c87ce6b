// UTF-8 checked and written, for the text zelhost writes into its records and charts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelhost {

// The length of the UTF-8 sequence at the start of text, or 0 when it is none (overlong
// forms, surrogates and code points above U+10FFFF are none).
size_t Utf8SequenceLength(std::string_view text);

// True when text is valid UTF-8.
bool IsValidUtf8(std::string_view text);

void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace zelhost
