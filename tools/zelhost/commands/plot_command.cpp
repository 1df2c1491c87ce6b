// zelhost plot: a record of poll drawn as a trend chart, an SVG file beside the record unless
// --output names another place ("-": standard output).
#include "commands/plot_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/session.h"
#include "output/trend_plot.h"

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

}  // namespace

int RunPlot(const Options& options) {
    const std::string& recordPath = options.arguments[0];
    std::ifstream file(recordPath, std::ios::binary);
    if (!file) {
        ReportError("cannot read the record " + recordPath + ": " + std::strerror(errno));
        return kExitUsage;
    }
    std::ostringstream text;
    text << file.rdbuf();

    TrendRecord record;
    std::string error;
    if (!ReadTrendRecord(text.str(), record, error)) {
        ReportError(recordPath + ": " + error);
        return kExitUsage;
    }
    if (!options.plotTags.empty() &&
        !SelectTags(options.plotTags, recordPath, record.tags, error)) {
        ReportError(error);
        return kExitUsage;
    }
    if (record.timesMs.empty()) {
        ReportError(recordPath + " has no rows to plot");
        return kExitUsage;
    }
    std::vector<std::string> drawn;
    for (const TrendTag& tag : record.tags) {
        if (tag.Plottable()) drawn.push_back(tag.name);
    }
    if (drawn.empty()) {
        ReportError("nothing to plot in " + recordPath + ": strings and byte blocks are not drawn");
        return kExitUsage;
    }

    const std::filesystem::path source(recordPath);
    const std::string svg = RenderTrendSvg(record, "zelhost record " + source.filename().string());
    if (options.outputPath && *options.outputPath == "-") {
        std::fwrite(svg.data(), 1, svg.size(), stdout);
        return std::fflush(stdout) == 0 ? kExitOk : kExitUsage;
    }
    const std::filesystem::path output =
        options.outputPath ? std::filesystem::path(*options.outputPath)
                           : std::filesystem::path(source).replace_extension(".svg");
    std::error_code same;
    if (output == source || std::filesystem::equivalent(output, source, same)) {
        ReportError("the chart would replace the record " + recordPath + "; name another --output");
        return kExitUsage;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << svg;
    out.close();
    if (!out) {
        ReportError("cannot write the chart " + output.string());
        return kExitUsage;
    }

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
    return kExitOk;
}

}  // namespace zelhost
