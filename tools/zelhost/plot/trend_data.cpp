#include "plot/trend_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

#include "output/csv.h"
#include "output/iso_time.h"
#include "output/record_columns.h"
#include "plot/csv_reader.h"

namespace zelhost {

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

double NumberOf(std::string_view cell) {
    while (!cell.empty() && cell.front() == ' ') cell.remove_prefix(1);
    while (!cell.empty() && cell.back() == ' ') cell.remove_suffix(1);
    if (!cell.empty() && cell.front() == '+') cell.remove_prefix(1);
    double value = kNoValue;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (cell.empty() || error != std::errc() || end != cell.data() + cell.size()) return kNoValue;
    return value;
}

ReadOutcome OutcomeOf(std::string_view result) {
    if (result == "OK") return ReadOutcome::Ok;
    if (result == "OFFLINE") return ReadOutcome::Offline;
    return ReadOutcome::Failed;
}

// Every row in the order of its time; rows of the same time keep their order.
void SortRows(TrendRecord& record) {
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

struct Column {
    size_t tag;
    size_t element;  // which series; the result column has element == count
};

// Value columns wait until the result column of their tag closes them.
struct PendingValues {
    std::vector<std::string> names;
    std::vector<std::string> types;
};

// The tag whose result column stands at index, with the pending value columns as its series.
bool CloseTag(std::string_view name, size_t index, PendingValues& pending, TrendRecord& record,
              std::vector<Column>& columns, std::string& error) {
    for (size_t p = 0; p < pending.names.size(); ++p) {
        if (pending.names[p] != name) {
            error = "line 1: column " + std::to_string(index + 1 - pending.names.size() + p) +
                    " ('" + pending.names[p] + "') is not a value of " + std::string(name);
            return false;
        }
    }
    if (pending.names.empty()) {
        error = "line 1: the result of " + std::string(name) + " (column " +
                std::to_string(index + 1) + ") follows no value column";
        return false;
    }
    TrendTag tag;
    tag.name = std::string(name);
    tag.type = pending.types.front();
    tag.count = pending.names.size();
    for (size_t element = 0; element < tag.count; ++element) {
        TrendSeries series;
        series.label = tag.count > 1 ? tag.name + "[" + std::to_string(element) + "]" : tag.name;
        tag.series.push_back(std::move(series));
        columns[index - tag.count + element] = {record.tags.size(), element};
    }
    columns[index] = {record.tags.size(), tag.count};
    record.tags.push_back(std::move(tag));
    pending = PendingValues{};
    return true;
}

// The tags of the header line, and which series or outcome each column feeds.
bool ReadColumns(const std::vector<std::string>& header, TrendRecord& record,
                 std::vector<Column>& columns, std::string& error) {
    if (header.front() != kTimeColumn) {
        error = "line 1: a record's first column is 'time', not '" + header.front() + "'";
        return false;
    }
    columns.assign(header.size(), Column{0, 0});
    PendingValues pending;
    for (size_t i = 1; i < header.size(); ++i) {
        const std::string_view cell = CsvTextValue(header[i]);
        std::string_view resultOf;
        if (IsResultColumn(cell, resultOf)) {
            if (!CloseTag(resultOf, i, pending, record, columns, error)) return false;
            continue;
        }
        SplitValueColumn(cell, pending.names.emplace_back(), pending.types.emplace_back());
    }
    if (!pending.names.empty()) {
        error = "line 1: the last columns ('" + pending.names.front() +
                "' on) have no result column ('NAME result')";
        return false;
    }
    if (record.tags.empty()) {
        error = "line 1: the record has no tags";
        return false;
    }
    return true;
}

// Row by row straight into the series, so that a long record takes little more memory than
// its numbers. Rows without a readable time or with other columns are counted and left out.
void ReadRows(CsvReader& csv, const std::vector<Column>& columns, TrendRecord& record) {
    bool offsetTaken = false;
    bool ordered = true;
    CsvRecord line;
    while (csv.Next(line)) {
        IsoTime time;
        if (line.fields.size() != columns.size() || !ParseIsoTime(line.fields[0], time)) {
            if (record.skippedRows++ == 0) record.firstSkippedLine = line.line;
            continue;
        }
        if (!offsetTaken) {
            record.offsetMinutes = time.offsetMinutes;
            offsetTaken = true;
        }
        ordered = ordered && (record.timesMs.empty() || record.timesMs.back() <= time.unixMs);
        record.timesMs.push_back(time.unixMs);
        for (size_t i = 1; i < columns.size(); ++i) {
            TrendTag& tag = record.tags[columns[i].tag];
            if (columns[i].element == tag.count) {
                tag.outcomes.push_back(OutcomeOf(line.fields[i]));
            } else {
                tag.series[columns[i].element].values.push_back(NumberOf(line.fields[i]));
            }
        }
    }
    // Appended runs and clock changes may leave rows out of order; the chart runs forward.
    if (!ordered) SortRows(record);
}

}  // namespace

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

std::string TrendTag::Kind() const {
    std::string kind = type.empty() ? "text" : type;
    if (count > 1) kind += "[" + std::to_string(count) + "]";
    return kind;
}

bool ReadTrendRecord(std::string_view text, TrendRecord& record, std::string& error) {
    record = TrendRecord{};
    CsvReader csv(text);
    CsvRecord header;
    if (!csv.Next(header)) {
        error = csv.Error().empty() ? "the file is empty" : csv.Error();
        return false;
    }
    std::vector<Column> columns;
    if (!ReadColumns(header.fields, record, columns, error)) return false;
    ReadRows(csv, columns, record);
    if (!csv.Error().empty()) {
        error = csv.Error();
        return false;
    }
    return true;
}

}  // namespace zelhost
