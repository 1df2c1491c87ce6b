// A record of poll read back for the trend chart: the times of its rows and, per tag, its
// values and whether each read answered OK. The columns are the ones RecordWriter writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelhost {

// How a tag's read went in one row.
enum class ReadOutcome : uint8_t { Ok, Offline, Failed };  // Failed: any other result

struct TrendSeries {
    std::string label;           // the tag's name, or NAME[i] for an element of a block
    std::vector<double> values;  // one a row; NaN where there is no value
};

struct TrendTag {
    std::string name;
    std::string type;  // as the header names it: word, float, bit, ...; empty when it does not
    size_t count = 1;  // elements
    std::vector<TrendSeries> series;    // one per element
    std::vector<ReadOutcome> outcomes;  // one a row

    bool IsBit() const { return type == "bit"; }
    // Numbers over time: not strings, not byte blocks, and values that are numbers.
    bool Plottable() const;
    // "string", "byte[8]": how the chart lists a tag it does not draw.
    std::string Kind() const;
};

struct TrendRecord {
    std::vector<int64_t> timesMs;  // one a row, milliseconds since 1970 (UTC), ascending
    int offsetMinutes = 0;         // the UTC offset the first row's time was written with
    std::vector<TrendTag> tags;
    size_t skippedRows = 0;  // rows without a readable time or with other columns
    int firstSkippedLine = 0;
};

// Reads the text of a record. False, with the reason, when its header is not one of a record.
bool ReadTrendRecord(std::string_view text, TrendRecord& record, std::string& error);

}  // namespace zelhost
