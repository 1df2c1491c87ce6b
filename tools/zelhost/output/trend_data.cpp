/*
 * Reads a record CSV back into a TrendRecord for the trend chart. ReadTrendRecord first parses the
 * header, grouping each run of value columns with the 'NAME result' column that closes it into a
 * TrendTag with one TrendSeries per element, and maps every column to its tag and series in a
 * Column table. It then streams the rows through that table, turning value cells into doubles (NaN
 * when not a number) and result cells into a ReadOutcome, and skips and counts rows whose width or
 * time does not parse. Rows are sorted by time afterwards only when some arrived out of order.
 */
#include "output/trend_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

#include "output/csv.h"
#include "output/iso_time.h"

namespace zelhost {

namespace {

// Header suffix that marks a tag's result column; that tag's value columns come right before it.
constexpr std::string_view kResultSuffix = " result";
// Stands for a cell that is no number, so every series keeps one entry per row and a gap shows as
// NaN.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// "NAME (TYPE)" or "NAME[i] (TYPE)": the name without the element index, and the type.
void SplitValueHeader(std::string_view header, std::string& name, std::string& type) {
    // Cleared first, so a header without ' (TYPE)' yields an empty type, which marks a column from
    // elsewhere. Example: 'Speed[2] (real)' gives type 'real', then 'Speed[2]' loses its index to
    // leave 'Speed'.
    type.clear();
    if (header.size() > 3 && header.back() == ')') {
        const size_t open = header.rfind(" (");
        if (open != std::string_view::npos) {
            type = std::string(header.substr(open + 2, header.size() - open - 3));
            header = header.substr(0, open);
        }
    }
    if (!header.empty() && header.back() == ']') {
        const size_t open = header.rfind('[');
        // open > 0 keeps a name that is only an index, such as '[3]', whole.
        if (open != std::string_view::npos && open > 0) header = header.substr(0, open);
    }
    name = std::string(header);
}

// A cell as a double, or NaN when it is empty or is anything but one number after spaces are
// trimmed; a leading '+' is dropped because from_chars does not take it. Example: ' +1.5 ' gives
// 1.5, and '1.5x' gives NaN.
double NumberOf(std::string_view cell) {
    while (!cell.empty() && cell.front() == ' ') cell.remove_prefix(1);
    while (!cell.empty() && cell.back() == ' ') cell.remove_suffix(1);
    if (!cell.empty() && cell.front() == '+') cell.remove_prefix(1);
    double value = kNoValue;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (cell.empty() || error != std::errc() || end != cell.data() + cell.size()) return kNoValue;
    return value;
}

// Any result but OK or OFFLINE, the empty one included, counts as a failed read.
ReadOutcome OutcomeOf(std::string_view result) {
    if (result == "OK") return ReadOutcome::Ok;
    if (result == "OFFLINE") return ReadOutcome::Offline;
    return ReadOutcome::Failed;
}

// Every row in the order of its time; rows of the same time keep their order.
void SortRows(TrendRecord& record) {
    // Indices are sorted rather than rows, so one order can then be applied to the times, the
    // outcomes and every series alike, keeping them in step.
    std::vector<size_t> order(record.timesMs.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return record.timesMs[a] < record.timesMs[b]; });
    const auto reorder = [&](auto& values) {
        auto sorted = values;
        for (size_t i = 0; i < order.size(); ++i) sorted[i] = values[order[i]];
        values = std::move(sorted);
    };
    reorder(record.timesMs);
    for (TrendTag& tag : record.tags) {
        reorder(tag.outcomes);
        for (TrendSeries& series : tag.series) reorder(series.values);
    }
}

// Where one header column's cells go: the tag's index in record.tags and which of its series, or
// its outcomes for the result column.
struct Column {
    size_t tag;
    size_t element;  // which series; the result column has element == count
};

}  // namespace

// Strings and byte arrays are never plotted, and any other named type always is. Example: an
// untyped column whose OK rows hold 'open' parses to NaN there and is not plottable; NaN on a
// failed or offline row does not count.
bool TrendTag::Plottable() const {
    if (type == "string") return false;
    if (type == "byte" && count > 1) return false;
    if (!type.empty()) return true;
    // A column of a file from elsewhere: plotted when it holds numbers.
    for (size_t row = 0; row < outcomes.size(); ++row) {
        if (outcomes[row] == ReadOutcome::Ok && std::isnan(series[0].values[row])) return false;
    }
    return true;
}

// Example: type 'int' with count 3 gives 'int[3]'; a column with no type and count 1 gives 'text'.
std::string TrendTag::Kind() const {
    std::string kind = type.empty() ? "text" : type;
    if (count > 1) kind += "[" + std::to_string(count) + "]";
    return kind;
}

bool ReadTrendRecord(std::string_view text, TrendRecord& record, std::string& error) {
    // Reset first, so a failure leaves nothing from an earlier call in record.
    record = TrendRecord{};
    CsvReader csv(text);
    CsvRecord headerRecord;
    if (!csv.Next(headerRecord)) {
        // Next fails with no error only when it finds no record at all, which means an empty or
        // blank text.
        error = csv.Error().empty() ? "the file is empty" : csv.Error();
        return false;
    }
    const std::vector<std::string>& header = headerRecord.fields;
    // Next yields at least one field per record, so front() exists.
    if (header.front() != "time") {
        error = "line 1: a record's first column is 'time', not '" + header.front() + "'";
        return false;
    }

    // Value columns wait until the result column of their tag closes them.
    std::vector<Column> columns(header.size());
    std::vector<std::string> pendingNames;
    std::vector<std::string> pendingTypes;
    for (size_t i = 1; i < header.size(); ++i) {
        const std::string_view cell = CsvTextValue(header[i]);
        if (EndsWith(cell, kResultSuffix)) {
            TrendTag tag;
            tag.name = std::string(cell.substr(0, cell.size() - kResultSuffix.size()));
            for (size_t p = 0; p < pendingNames.size(); ++p) {
                if (pendingNames[p] != tag.name) {
                    // Columns are counted from 1 here: the result sits at i + 1, so the p-th
                    // pending value column is i + 1 - pendingNames.size() + p.
                    error = "line 1: column " + std::to_string(i + 1 - pendingNames.size() + p) +
                            " ('" + pendingNames[p] + "') is not a value of " + tag.name;
                    return false;
                }
            }
            if (pendingNames.empty()) {
                error = "line 1: the result of " + tag.name + " (column " + std::to_string(i + 1) +
                        ") follows no value column";
                return false;
            }
            // The first value column's type stands for the whole tag.
            tag.type = pendingTypes.front();
            tag.count = pendingNames.size();
            for (size_t element = 0; element < tag.count; ++element) {
                TrendSeries series;
                series.label =
                    tag.count > 1 ? tag.name + "[" + std::to_string(element) + "]" : tag.name;
                tag.series.push_back(std::move(series));
                // Example: value columns at header indices 1 to 3 and the result at 4 give count
                // 3; indices 1, 2, 3 map to elements 0, 1, 2, and index 4 maps to element 3, the
                // outcomes.
                columns[i - tag.count + element] = {record.tags.size(), element};
            }
            columns[i] = {record.tags.size(), tag.count};
            record.tags.push_back(std::move(tag));
            pendingNames.clear();
            pendingTypes.clear();
            continue;
        }
        std::string name;
        std::string type;
        SplitValueHeader(cell, name, type);
        pendingNames.push_back(std::move(name));
        pendingTypes.push_back(std::move(type));
    }
    if (!pendingNames.empty()) {
        error = "line 1: the last columns ('" + pendingNames.front() +
                "' on) have no result column ('NAME result')";
        return false;
    }
    if (record.tags.empty()) {
        error = "line 1: the record has no tags";
        return false;
    }

    // Row by row straight into the series, so that a long record takes little more memory
    // than its numbers.
    bool offsetTaken = false;
    bool ordered = true;
    CsvRecord line;
    while (csv.Next(line)) {
        IsoTime time;
        // A row of another width, or one whose time does not parse, is counted and skipped rather
        // than fatal; only the first such line is kept for the message.
        if (line.fields.size() != header.size() || !ParseIsoTime(line.fields[0], time)) {
            if (record.skippedRows++ == 0) record.firstSkippedLine = line.line;
            continue;
        }
        if (!offsetTaken) {
            // The first good row's offset stands for the whole record.
            record.offsetMinutes = time.offsetMinutes;
            offsetTaken = true;
        }
        // Stays true only while each time is at least the one before it; equal times count as
        // ordered.
        ordered = ordered && (record.timesMs.empty() || record.timesMs.back() <= time.unixMs);
        record.timesMs.push_back(time.unixMs);
        // Every good row adds one entry to each series and to each tag's outcomes, so all of them
        // stay as long as timesMs.
        for (size_t i = 1; i < header.size(); ++i) {
            TrendTag& tag = record.tags[columns[i].tag];
            if (columns[i].element == tag.count) {
                tag.outcomes.push_back(OutcomeOf(line.fields[i]));
            } else {
                tag.series[columns[i].element].values.push_back(NumberOf(line.fields[i]));
            }
        }
    }
    // A CSV fault stops Next just as the end does, so only the error tells them apart; the call
    // then fails even though the rows before the fault were read.
    if (!csv.Error().empty()) {
        error = csv.Error();
        return false;
    }
    // Appended runs and clock changes may leave rows out of order; the chart runs forward.
    if (!ordered) SortRows(record);
    return true;
}

}  // namespace zelhost
