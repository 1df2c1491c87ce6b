// Text and numbers as the trend chart's SVG writes them.
#pragma once

#include <string>
#include <string_view>

namespace zelhost {

// A number for an attribute: at most two decimals, no trailing zeros.
std::string SvgNumber(double value);

// The width of a text in the chart's 12-unit font, on average.
double TextWidth(std::string_view text);

// Text for an SVG document: markup characters escaped, invalid UTF-8 and characters XML does
// not allow replaced with U+FFFD.
std::string XmlText(std::string_view text);

}  // namespace zelhost
