// libFuzzer harness: arbitrary bytes as a poll record given to zelhost plot. A record is read or
// refused with a reason; a read one has a value per series and an outcome per tag for every
// row, its rows in time order, and its chart is a whole SVG document.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_require.h"
#include "plot/trend_data.h"
#include "plot/trend_plot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zelhost;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TrendRecord record;
    std::string error;
    if (!ReadTrendRecord(text, record, error)) {
        Require(!error.empty(), "a refusal without reason");
        return 0;
    }
    Require(!record.tags.empty(), "a record without tags");
    Require(std::is_sorted(record.timesMs.begin(), record.timesMs.end()), "rows out of order");
    for (const TrendTag& tag : record.tags) {
        Require(tag.count >= 1 && tag.series.size() == tag.count, "series of a tag");
        Require(tag.outcomes.size() == record.timesMs.size(), "an outcome per row");
        for (const TrendSeries& series : tag.series) {
            Require(series.values.size() == record.timesMs.size(), "a value per row");
        }
    }
    const std::string svg = RenderTrendSvg(record, "fuzz");
    Require(svg.rfind("</svg>\n") == svg.size() - 7, "an unfinished chart");
    return 0;
}
