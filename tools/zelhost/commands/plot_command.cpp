// zelhost plot: a record of poll drawn as a trend chart, an SVG file beside the record unless
// --output names another place ("-": standard output).
#include "commands/plot_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "commands/session.h"
#include "plot/trend_plot.h"

namespace zelhost {

namespace {

std::string TagNames(const std::vector<TrendTag>& tags) {
    std::string names;
    for (const TrendTag& tag : tags) names += (names.empty() ? "" : ", ") + tag.name;
    return names;
}

// Keeps the tags named, in the order named; false with the reason when one is not there.
bool SelectTags(const std::vector<std::string>& names, const std::string& fileName,
                std::vector<TrendTag>& tags, std::string& error) {
    const auto find = [](std::vector<TrendTag>& list, const std::string& name) {
        return std::find_if(list.begin(), list.end(),
                            [&](const TrendTag& tag) { return tag.name == name; });
    };
    for (const std::string& name : names) {
        if (find(tags, name) == tags.end()) {
            error = fileName + " has no tag '" + name + "' (tags: " + TagNames(tags) + ")";
            return false;
        }
    }
    std::vector<TrendTag> selected;
    for (const std::string& name : names) {
        if (find(selected, name) == selected.end()) selected.push_back(*find(tags, name));
    }
    tags = std::move(selected);
    return true;
}

// The record read whole; false, reported, when it cannot be read or is no record.
bool LoadRecord(const std::string& recordPath, TrendRecord& record) {
    std::ifstream file(recordPath, std::ios::binary);
    if (!file) {
        ReportError("cannot read the record " + recordPath + ": " + std::strerror(errno));
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    if (!ReadTrendRecord(text.str(), record, error)) {
        ReportError(recordPath + ": " + error);
        return false;
    }
    return true;
}

// The names of the tags that will be drawn; empty, reported, when there is nothing to draw.
std::vector<std::string> DrawnTags(const TrendRecord& record, const std::string& recordPath) {
    std::vector<std::string> drawn;
    if (record.timesMs.empty()) {
        ReportError(recordPath + " has no rows to plot");
        return drawn;
    }
    for (const TrendTag& tag : record.tags) {
        if (tag.Plottable()) drawn.push_back(tag.name);
    }
    if (drawn.empty()) {
        ReportError("nothing to plot in " + recordPath + ": strings and byte blocks are not drawn");
    }
    return drawn;
}

// The chart to standard output ("-"), to --output, or beside the record; never over it. The
// path written, or nothing (reported) when it cannot be written.
std::optional<std::filesystem::path> WriteChart(const std::string& svg, const Options& options,
                                                const std::filesystem::path& source) {
    if (options.outputPath && *options.outputPath == "-") {
        std::fwrite(svg.data(), 1, svg.size(), stdout);
        if (std::fflush(stdout) != 0) return std::nullopt;
        return std::filesystem::path("-");
    }
    const std::filesystem::path output =
        options.outputPath ? std::filesystem::path(*options.outputPath)
                           : std::filesystem::path(source).replace_extension(".svg");
    std::error_code same;
    if (output == source || std::filesystem::equivalent(output, source, same)) {
        ReportError("the chart would replace the record " + source.string() +
                    "; name another --output");
        return std::nullopt;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << svg;
    out.close();
    if (!out) {
        ReportError("cannot write the chart " + output.string());
        return std::nullopt;
    }
    return output;
}

// What was drawn and what was not, and the rows left out.
void PrintSummary(const TrendRecord& record, const std::vector<std::string>& drawn,
                  const std::filesystem::path& output, const std::string& recordPath) {
    std::string summary =
        output.string() + ": " + std::to_string(record.timesMs.size()) + " rows; drawn: ";
    for (size_t i = 0; i < drawn.size(); ++i) summary += (i > 0 ? ", " : "") + drawn[i];
    std::string skipped;
    for (const TrendTag& tag : record.tags) {
        if (!tag.Plottable())
            skipped += (skipped.empty() ? "" : ", ") + tag.name + " (" + tag.Kind() + ")";
    }
    if (!skipped.empty()) summary += "; not plotted: " + skipped;
    std::printf("%s\n", summary.c_str());
    if (record.skippedRows > 0) {
        ReportError(std::to_string(record.skippedRows) + " unreadable rows of " + recordPath +
                    " left out, the first on line " + std::to_string(record.firstSkippedLine));
    }
}

}  // namespace

int RunPlot(const Options& options) {
    const std::string& recordPath = options.arguments[0];
    TrendRecord record;
    if (!LoadRecord(recordPath, record)) return kExitUsage;
    std::string error;
    if (!options.plotTags.empty() &&
        !SelectTags(options.plotTags, recordPath, record.tags, error)) {
        ReportError(error);
        return kExitUsage;
    }
    const std::vector<std::string> drawn = DrawnTags(record, recordPath);
    if (drawn.empty()) return kExitUsage;

    const std::filesystem::path source(recordPath);
    const std::string svg = RenderTrendSvg(record, "zelhost record " + source.filename().string());
    const std::optional<std::filesystem::path> output = WriteChart(svg, options, source);
    if (!output) return kExitUsage;
    // On standard output the chart is all there is.
    if (*output != "-") PrintSummary(record, drawn, *output, recordPath);
    return kExitOk;
}

}  // namespace zelhost
