// The trend chart of a record as an SVG document: one panel per tag over a common time axis,
// with the value axis's range, a legend, and a marked band where a read did not answer OK
// (the line has a gap there). Bit tags are drawn as steps; strings and byte blocks are listed
// as not plotted.
#pragma once

#include <string>
#include <string_view>

#include "plot/svg_text.h"  // XmlText, for those who write into the chart
#include "plot/trend_data.h"

namespace zelhost {

// The chart of every tag of the record (Plottable or not: the others are listed), with the
// title on top.
std::string RenderTrendSvg(const TrendRecord& record, std::string_view title);

}  // namespace zelhost
