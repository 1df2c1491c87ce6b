/*
 * Renders a TrendRecord as one standalone SVG page. The constructor keeps the Plottable tags,
 * fixes the time span and its ticks, and marks pauses between rows. Render then appends to body_
 * from the top down (hatch patterns, title and subtitle, legend, one panel per kept tag, the
 * time-zone note, and the list of tags not drawn), each step taking the y where the last one ended
 * and returning where it ends. Every panel shares X, the time axis and breakBefore_, and takes
 * colours from a running index in the same order as the legend. Render finally wraps body_ in an
 * svg element as tall as the final y.
 */
#include "plot/trend_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "output/iso_time.h"
#include "plot/svg_text.h"
#include "plot/trace_path.h"
#include "plot/trend_axes.h"

namespace zelhost {

namespace {

// The page, in SVG user units (pixels in a browser).
constexpr double kWidth = 960;
constexpr double kLeft = 84;  // room for the value labels
constexpr double kRight = 28;
// 848 units wide (960 less 84 on the left and 28 on the right), and X spreads the whole time span
// over it.
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kNumberPlotHeight = 130;
constexpr double kBitPlotHeight = 40;
constexpr double kPanelTitleHeight = 24;  // above the plot area
constexpr double kTimeLabelHeight = 20;   // below it
constexpr double kPanelGap = 14;
// FindTimeRange turns this into milliseconds as span × 96 / 848.
constexpr double kMinTimeTickSpacing = 96;  // pixels between time labels, at least
constexpr double kMinBandWidth = 2;
// Each number panel thus draws its values within 130 − 12 = 118 units.
constexpr double kInnerMargin =
    6;  // between the axis's range and the frame, so lines stay clear of it

// Series take colours in turn, wrapping with %, so the eleventh series reuses the first colour.
constexpr const char* kPalette[] = {"#1f77b4", "#2ca02c", "#9467bd", "#ff7f0e", "#17becf",
                                    "#8c564b", "#e377c2", "#bcbd22", "#7f7f7f", "#393b79"};
constexpr const char* kTextColor = "#222222";
constexpr const char* kMutedColor = "#666666";
constexpr const char* kGridColor = "#e8e8e8";
constexpr const char* kFrameColor = "#b8b8b8";

struct BandStyle {
    const char* cssClass;
    const char* label;
    const char* fill;  // a hatch pattern
    const char* edge;
    const char* text;
};
// The fill names the pattern ids that Defs writes, so the two must match.
constexpr BandStyle kOfflineBand{"band offline", "OFFLINE", "url(#hatch-offline)", "#9e9e9e",
                                 "#555555"};
constexpr BandStyle kFailedBand{"band failed", "FAILED", "url(#hatch-failed)", "#e07b7b",
                                "#a33030"};

// Where a panel's values go: [low, high] over the inner height from innerTop down.
struct PlotArea {
    double low;
    double high;
    double innerTop;
    double innerHeight;

    // SVG y grows downward, so low maps to the bottom of the inner area and high to its top.
    // Example: with low 0, high 40, innerTop 100 and innerHeight 118, value 10 gives 100 + 118 −
    // 29.5 = 188.5.
    double Y(double value) const {
        return innerTop + innerHeight - (value - low) / (high - low) * innerHeight;
    }
};

class SvgChart {
  public:
    // Render appends to body_ and never clears it, so each chart renders once, as RenderTrendSvg
    // does.
    SvgChart(const TrendRecord& record, std::string_view title) : record_(record), title_(title) {
        for (const TrendTag& tag : record.tags) {
            if (tag.Plottable()) plotted_.push_back(&tag);
        }
        FindTimeRange();
        FindBreaks();
    }

    std::string Render();

  private:
    void FindTimeRange();
    void FindBreaks();
    // startMs_ maps to kLeft and startMs_ + spanMs_ to the frame's right edge. The default span of
    // 1 keeps an empty record from dividing by zero.
    double X(int64_t timeMs) const {
        return kLeft +
               static_cast<double>(timeMs - startMs_) / static_cast<double>(spanMs_) * kPlotWidth;
    }
    double Header(double y);
    double Legend(double y);
    double Panel(const TrendTag& tag, size_t& colorIndex, double y);
    void PanelTitle(const TrendTag& tag, const ValueAxis& axis, double y);
    void PanelGrid(const ValueAxis& axis, const PlotArea& area, double top, double height);
    void Bands(const TrendTag& tag, double top, double height);
    void Trace(const TrendTag& tag, const TrendSeries& series, const char* color,
               const PlotArea& area);
    // The grid lines under the traces, or the ticks and labels under the frame.
    void TimeTicks(double top, double height, bool labels);
    double NotPlotted(double y);
    void Defs();

    const TrendRecord& record_;
    std::string_view title_;
    std::vector<const TrendTag*> plotted_;
    int64_t startMs_ = 0;
    int64_t spanMs_ = 1;
    std::vector<bool> breakBefore_;  // a pause in the recording before this row
    TimeAxis timeAxis_;
    std::string body_;
};

void SvgChart::FindTimeRange() {
    const std::vector<int64_t>& times = record_.timesMs;
    // With no rows, startMs_, spanMs_ and timeAxis_ keep their defaults, so no time ticks are
    // drawn.
    if (times.empty()) return;
    startMs_ = times.front();
    spanMs_ = times.back() - times.front();
    // When all rows share one time, the span becomes one second centred on it.
    if (spanMs_ <= 0) {  // one instant: a second around it
        startMs_ -= 500;
        spanMs_ = 1000;
    }
    // Example: an hour's span gives 3,600,000 × 96 / 848 ≈ 407,547.2, rounded up to 407,548 ms.
    // The first table step not below it is 10 minutes.
    const auto minSpacing = static_cast<int64_t>(
        std::ceil(static_cast<double>(spanMs_) * kMinTimeTickSpacing / kPlotWidth));
    timeAxis_ = MakeTimeAxis(startMs_, startMs_ + spanMs_, record_.offsetMinutes, minSpacing);
}

// Runs appended to one record, or a recording that paused, leave a long step between rows: the
// lines do not bridge it. Long: over five times the usual step and over a second.
void SvgChart::FindBreaks() {
    const std::vector<int64_t>& times = record_.timesMs;
    breakBefore_.assign(times.size(), false);
    // Fewer than three rows give at most one step, which would be its own median, so nothing
    // breaks.
    if (times.size() < 3) return;
    std::vector<int64_t> steps;
    steps.reserve(times.size() - 1);
    for (size_t i = 1; i < times.size(); ++i) steps.push_back(times[i] - times[i - 1]);
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2),
                     steps.end());
    // The median step (the upper middle one for an even count) comes from nth_element, so a few
    // long gaps do not move it.
    const int64_t usual = steps[steps.size() / 2];
    // Example: rows every second with one 30-second gap give usual 1000 and longStep 5000, so only
    // the gap breaks. Rows every 100 ms give 500, which is raised to 1000.
    const int64_t longStep = std::max<int64_t>(usual * 5, 1000);
    for (size_t i = 1; i < times.size(); ++i) breakBefore_[i] = times[i] - times[i - 1] > longStep;
}

// Writes two 8 × 8 hatch tiles rotated 45°, with ids hatch-offline and hatch-failed, which the
// BandStyle fills refer to.
void SvgChart::Defs() {
    body_ += "<defs>\n";
    for (const BandStyle* style : {&kOfflineBand, &kFailedBand}) {
        const bool offline = style == &kOfflineBand;
        body_ += std::string("<pattern id=\"hatch-") + (offline ? "offline" : "failed") +
                 "\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\" "
                 "patternTransform=\"rotate(45)\">"
                 "<rect width=\"8\" height=\"8\" fill=\"" +
                 (offline ? "#f0f0f0" : "#fdeeee") +
                 "\"/><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"8\" stroke=\"" +
                 (offline ? "#c4c4c4" : "#f0b4b4") + "\" stroke-width=\"3\"/></pattern>\n";
    }
    body_ += "</defs>\n";
}

// Each y is a text baseline: the title sits 26 below the given y and the subtitle 20 below that.
// The subtitle's baseline is returned.
double SvgChart::Header(double y) {
    y += 26;
    body_ += "<text x=\"" + SvgNumber(kLeft) + "\" y=\"" + SvgNumber(y) +
             "\" font-size=\"17\" font-weight=\"bold\" fill=\"" + kTextColor + "\">" +
             XmlText(title_) + "</text>\n";
    y += 20;
    std::string subtitle;
    const std::vector<int64_t>& times = record_.timesMs;
    if (times.empty()) {
        subtitle = "no rows";
    } else {
        std::string first;
        std::string last;
        AppendIsoTime(first, times.front(), record_.offsetMinutes);
        AppendIsoTime(last, times.back(), record_.offsetMinutes);
        // 2026-03-14T09:26:53.589+01:00: the date, then the clock time to the second.
        subtitle = first.substr(0, 10) + " " + first.substr(11, 8) + " to ";
        // An end on the same local date as the start shows only its clock time.
        subtitle += last.substr(0, 10) == first.substr(0, 10)
                        ? last.substr(11, 8)
                        : last.substr(0, 10) + " " + last.substr(11, 8);
        subtitle += " (" + OffsetName(record_.offsetMinutes) + "), " +
                    std::to_string(times.size()) + (times.size() == 1 ? " row" : " rows");
    }
    // firstSkippedLine tells where the first left-out row stands in the file.
    if (record_.skippedRows > 0) {
        subtitle += "; " + std::to_string(record_.skippedRows) + " unreadable " +
                    (record_.skippedRows == 1 ? "row" : "rows") + " left out (line " +
                    std::to_string(record_.firstSkippedLine) + ")";
    }
    body_ += "<text x=\"" + SvgNumber(kLeft) + "\" y=\"" + SvgNumber(y) + "\" fill=\"" +
             kMutedColor + "\">" + XmlText(subtitle) + "</text>\n";
    return y;
}

// One entry per line drawn, then the bands that occur, flowing over as many rows as needed.
double SvgChart::Legend(double y) {
    struct Entry {
        std::string label;
        const char* color;
        const BandStyle* band;
    };
    // Entries follow the same tag and series order and the same running colour index as Panel, so
    // each swatch matches its trace.
    std::vector<Entry> entries;
    size_t colorIndex = 0;
    bool offline = false;
    bool failed = false;
    for (const TrendTag* tag : plotted_) {
        for (const TrendSeries& series : tag->series) {
            entries.push_back(
                {series.label, kPalette[colorIndex++ % std::size(kPalette)], nullptr});
        }
        for (const ReadOutcome outcome : tag->outcomes) {
            offline = offline || outcome == ReadOutcome::Offline;
            failed = failed || outcome == ReadOutcome::Failed;
        }
    }
    // Band entries appear only for outcomes that some plotted tag actually had.
    if (offline) entries.push_back({"OFFLINE: no value", nullptr, &kOfflineBand});
    if (failed) entries.push_back({"FAILED: no value", nullptr, &kFailedBand});
    if (entries.empty()) return y;

    y += 24;
    body_ += "<g class=\"legend\">\n";
    double x = kLeft;
    for (const Entry& entry : entries) {
        // The width is the swatch and its gap (24), plus the label's width from TextWidth, plus 22
        // of space before the next entry.
        const double width = 24 + TextWidth(entry.label) + 22;
        // A row wraps only when it already holds an entry. An entry wider than the row thus starts
        // its own row rather than leaving an empty one above it.
        if (x > kLeft && x + width > kWidth - kRight) {
            x = kLeft;
            y += 20;
        }
        if (entry.band != nullptr) {
            body_ += "<rect x=\"" + SvgNumber(x) + "\" y=\"" + SvgNumber(y - 10) +
                     "\" width=\"18\" height=\"12\" fill=\"" + entry.band->fill + "\" stroke=\"" +
                     entry.band->edge + "\" stroke-width=\"1\"/>\n";
        } else {
            body_ += "<line x1=\"" + SvgNumber(x) + "\" y1=\"" + SvgNumber(y - 4) + "\" x2=\"" +
                     SvgNumber(x + 18) + "\" y2=\"" + SvgNumber(y - 4) + "\" stroke=\"" +
                     entry.color + "\" stroke-width=\"2.5\" stroke-linecap=\"round\"/>\n";
        }
        body_ += "<text x=\"" + SvgNumber(x + 24) + "\" y=\"" + SvgNumber(y) + "\" fill=\"" +
                 kTextColor + "\">" + XmlText(entry.label) + "</text>\n";
        x += width;
    }
    body_ += "</g>\n";
    return y;
}

// Called twice per panel. With labels false, PanelGrid uses it for grid lines under everything;
// with labels true, it draws 4-unit tick marks and labels below the frame.
void SvgChart::TimeTicks(double top, double height, bool labels) {
    for (const int64_t tick : timeAxis_.ticks) {
        const double x = X(tick);
        if (!labels) {
            body_ += "<line x1=\"" + SvgNumber(x) + "\" y1=\"" + SvgNumber(top) + "\" x2=\"" +
                     SvgNumber(x) + "\" y2=\"" + SvgNumber(top + height) + "\" stroke=\"" +
                     kGridColor + "\"/>\n";
            continue;
        }
        body_ += "<line x1=\"" + SvgNumber(x) + "\" y1=\"" + SvgNumber(top + height) + "\" x2=\"" +
                 SvgNumber(x) + "\" y2=\"" + SvgNumber(top + height + 4) + "\" stroke=\"" +
                 kFrameColor + "\"/>\n";
        // A label that would run off the page's right edge ends at the frame instead.
        const std::string label = TimeLabel(tick, record_.offsetMinutes, timeAxis_.stepMs);
        // TextWidth is scaled by 11/12 for the 11-unit label font against the page's 12, then
        // halved because the label is centred. A label that would pass 956 is end-anchored at the
        // frame's right edge, 932.
        const bool atRightEdge = x + TextWidth(label) * 11.0 / 12.0 / 2 > kWidth - 4;
        body_ += "<text class=\"time-label\" x=\"" +
                 SvgNumber(atRightEdge ? kLeft + kPlotWidth : x) + "\" y=\"" +
                 SvgNumber(top + height + 16) + "\" text-anchor=\"" +
                 (atRightEdge ? "end" : "middle") + "\" font-size=\"11\" fill=\"" + kMutedColor +
                 "\">" + label + "</text>\n";
    }
}

// Each run of rows with the same outcome other than OK: a hatched band over the gap it leaves
// in the line, from the OK row before to the OK row after (the change happened somewhere in
// between), or the edge of the time axis. Where runs of two outcomes meet, the middle between
// their rows parts them.
void SvgChart::Bands(const TrendTag& tag, double top, double height) {
    const std::vector<ReadOutcome>& outcomes = tag.outcomes;
    size_t row = 0;
    while (row < outcomes.size()) {
        if (outcomes[row] == ReadOutcome::Ok) {
            ++row;
            continue;
        }
        const ReadOutcome outcome = outcomes[row];
        // end becomes the run's last row; the run stops before the first row with another outcome,
        // OK or not.
        size_t end = row;
        while (end + 1 < outcomes.size() && outcomes[end + 1] == outcome) ++end;
        const BandStyle& style = outcome == ReadOutcome::Offline ? kOfflineBand : kFailedBand;
        const std::vector<int64_t>& times = record_.timesMs;
        // Example: rows at 0, 10, 20, 30 with outcomes OK, OFFLINE, FAILED, OK. The OFFLINE run
        // goes from 0 (the OK row before it) to 15, halfway to the FAILED row, and the FAILED run
        // goes from that same 15 to the OK row at 30.
        const auto edge = [&](size_t inside, size_t outside) {
            return outcomes[outside] == ReadOutcome::Ok
                       ? times[outside]
                       : times[inside] + (times[outside] - times[inside]) / 2;
        };
        // A run that touches the first or last row reaches that end of the time axis instead.
        double from = X(row == 0 ? times.front() : edge(row, row - 1));
        double until = X(end + 1 == times.size() ? times.back() : edge(end, end + 1));
        // A band narrower than 2 units is widened to 2 around its middle and kept inside the plot
        // area.
        if (until - from < kMinBandWidth) {
            const double middle = (from + until) / 2;
            from = std::max(kLeft, middle - kMinBandWidth / 2);
            until = std::min(kLeft + kPlotWidth, from + kMinBandWidth);
        }
        std::string fromText;
        std::string untilText;
        // The data attributes carry the times of the run's first and last rows, not the times of
        // the drawn edges.
        AppendIsoTime(fromText, record_.timesMs[row], record_.offsetMinutes);
        AppendIsoTime(untilText, record_.timesMs[end], record_.offsetMinutes);
        body_ += std::string("<rect class=\"") + style.cssClass + "\" data-first-row=\"" +
                 fromText + "\" data-last-row=\"" + untilText + "\" data-rows=\"" +
                 std::to_string(end - row + 1) + "\" x=\"" + SvgNumber(from) + "\" y=\"" +
                 SvgNumber(top) + "\" width=\"" + SvgNumber(until - from) + "\" height=\"" +
                 SvgNumber(height) + "\" fill=\"" + style.fill + "\"/>\n";
        // Edges that say where the band starts and ends, over the hatching.
        for (const double x : {from, until}) {
            body_ += "<line x1=\"" + SvgNumber(x) + "\" y1=\"" + SvgNumber(top) + "\" x2=\"" +
                     SvgNumber(x) + "\" y2=\"" + SvgNumber(top + height) + "\" stroke=\"" +
                     style.edge + "\" stroke-width=\"1\"/>\n";
        }
        const double labelWidth = TextWidth(style.label) * 10.0 / 12.0;
        // The label is drawn only if the band fits its width (scaled for the 10-unit font) plus 8,
        // and the panel is at least 30 tall.
        if (until - from >= labelWidth + 8 && height >= 30) {
            body_ += "<text x=\"" + SvgNumber((from + until) / 2) + "\" y=\"" +
                     SvgNumber(top + 13) +
                     "\" text-anchor=\"middle\" font-size=\"10\" font-weight=\"bold\" fill=\"" +
                     style.text + "\">" + style.label + "</text>\n";
        }
        row = end + 1;
    }
}

// The series as one path through the rows whose read answered OK, broken where one did not
// and at a pause in the recording.
void SvgChart::Trace(const TrendTag& tag, const TrendSeries& series, const char* color,
                     const PlotArea& area) {
    // Bits are drawn as steps; runs over 4 × 848 = 3392 points are thinned.
    TraceBuilder trace(color, tag.IsBit(), 4 * static_cast<size_t>(kPlotWidth));
    for (size_t row = 0; row < series.values.size(); ++row) {
        const double value = series.values[row];
        const bool usable = tag.outcomes[row] == ReadOutcome::Ok && std::isfinite(value);
        // Flushing before an unusable row or a pause ends the run at the previous point, so no
        // line crosses the gap. Usable points then start a new run.
        if (!usable || breakBefore_[row]) trace.Flush();
        if (usable) trace.Add({X(record_.timesMs[row]), area.Y(value)});
    }
    trace.Flush();
    // The path can be empty, leaving only whatever dots the builder collected.
    if (!trace.path.empty()) {
        body_ += "<path class=\"trace\" data-series=\"" + XmlText(series.label) + "\" d=\"" +
                 trace.path + "\" fill=\"none\" stroke=\"" + color +
                 "\" stroke-width=\"1.8\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n";
    }
    body_ += trace.dots;
}

// The value axis: round numbers around what the reads answered; 0 and 1 for a bit.
ValueAxis PanelAxis(const TrendTag& tag) {
    if (tag.IsBit()) {
        ValueAxis axis;
        axis.low = 0;
        axis.high = 1;
        axis.ticks = {0, 1};
        return axis;
    }
    // Only OK rows with finite values count. When there are none, the infinities reach
    // MakeValueAxis, which falls back to 0..1.
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    for (const TrendSeries& series : tag.series) {
        for (size_t row = 0; row < series.values.size(); ++row) {
            const double value = series.values[row];
            if (tag.outcomes[row] != ReadOutcome::Ok || !std::isfinite(value)) continue;
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
    }
    // Every typed tag except float gets whole steps; a tag without a type may hold fractions.
    const bool whole = tag.type != "float" && !tag.type.empty();
    return MakeValueAxis(lowest, highest, 6, whole);
}

// The panel's group with its data, the tag's name and kind, and how many rows had no value.
void SvgChart::PanelTitle(const TrendTag& tag, const ValueAxis& axis, double y) {
    size_t notOk = 0;
    for (const ReadOutcome outcome : tag.outcomes) notOk += outcome != ReadOutcome::Ok;
    // Opens the panel group that Panel closes after the time labels. Its attributes carry the
    // plot's x extent and the axis range as printed labels.
    body_ += "<g class=\"panel\" data-tag=\"" + XmlText(tag.name) + "\" data-type=\"" +
             XmlText(tag.Kind()) + "\" data-plot-x=\"" + SvgNumber(kLeft) +
             "\" data-plot-width=\"" + SvgNumber(kPlotWidth) + "\" data-axis-low=\"" +
             ValueLabel(axis.low, axis.decimals) + "\" data-axis-high=\"" +
             ValueLabel(axis.high, axis.decimals) + "\">\n";
    body_ += "<text x=\"" + SvgNumber(kLeft) + "\" y=\"" + SvgNumber(y + 16) + "\" fill=\"" +
             kTextColor + "\"><tspan font-weight=\"bold\" font-size=\"13\">" + XmlText(tag.name) +
             "</tspan><tspan fill=\"" + kMutedColor + "\" dx=\"8\">" + XmlText(tag.Kind()) +
             "</tspan></text>\n";
    if (notOk > 0) {
        body_ += "<text x=\"" + SvgNumber(kLeft + kPlotWidth) + "\" y=\"" + SvgNumber(y + 16) +
                 "\" text-anchor=\"end\" font-size=\"11\" fill=\"" + kMutedColor + "\">" +
                 "no value in " + std::to_string(notOk) + " of " +
                 std::to_string(tag.outcomes.size()) + " rows</text>\n";
    }
}

// The white plot area with the grid of both axes and the value labels.
void SvgChart::PanelGrid(const ValueAxis& axis, const PlotArea& area, double top, double height) {
    // The white area is drawn first, so it lies under the grid, bands and traces.
    body_ += "<rect x=\"" + SvgNumber(kLeft) + "\" y=\"" + SvgNumber(top) + "\" width=\"" +
             SvgNumber(kPlotWidth) + "\" height=\"" + SvgNumber(height) + "\" fill=\"#ffffff\"/>\n";
    TimeTicks(top, height, false);
    for (const double tick : axis.ticks) {
        const double tickY = area.Y(tick);
        body_ += "<line x1=\"" + SvgNumber(kLeft) + "\" y1=\"" + SvgNumber(tickY) + "\" x2=\"" +
                 SvgNumber(kLeft + kPlotWidth) + "\" y2=\"" + SvgNumber(tickY) + "\" stroke=\"" +
                 kGridColor + "\"/>\n";
        // Adding 4 to tickY moves the 11-unit label's baseline down so the text sits about centred
        // on its grid line.
        body_ += "<text class=\"value-label\" x=\"" + SvgNumber(kLeft - 8) + "\" y=\"" +
                 SvgNumber(tickY + 4) + "\" text-anchor=\"end\" font-size=\"11\" fill=\"" +
                 kMutedColor + "\">" + ValueLabel(tick, axis.decimals) + "</text>\n";
    }
}

double SvgChart::Panel(const TrendTag& tag, size_t& colorIndex, double y) {
    const bool bit = tag.IsBit();
    const double height = bit ? kBitPlotHeight : kNumberPlotHeight;
    const double top = y + kPanelTitleHeight;
    // tag must be an element of record_.tags, as every plotted_ pointer is. Its index keeps each
    // clip id unique.
    const size_t panelIndex = static_cast<size_t>(&tag - record_.tags.data());
    const ValueAxis axis = PanelAxis(tag);
    // A bit's steps keep off the frame.
    const PlotArea area{bit ? -0.15 : axis.low, bit ? 1.15 : axis.high, top + kInnerMargin,
                        height - 2 * kInnerMargin};

    PanelTitle(tag, axis, y);
    const std::string clipId = "clip-" + std::to_string(panelIndex);
    // Dots at either end of the time axis show whole.
    body_ += "<clipPath id=\"" + clipId + "\"><rect x=\"" + SvgNumber(kLeft - 3) + "\" y=\"" +
             SvgNumber(top - 2) + "\" width=\"" + SvgNumber(kPlotWidth + 6) + "\" height=\"" +
             SvgNumber(height + 4) + "\"/></clipPath>\n";
    // The order here sets stacking: grid, then bands, then clipped traces, then frame and time
    // labels on top.
    PanelGrid(axis, area, top, height);
    Bands(tag, top, height);
    body_ += "<g clip-path=\"url(#" + clipId + ")\">\n";
    for (const TrendSeries& series : tag.series) {
        Trace(tag, series, kPalette[colorIndex++ % std::size(kPalette)], area);
    }
    body_ += "</g>\n";
    body_ += "<rect x=\"" + SvgNumber(kLeft) + "\" y=\"" + SvgNumber(top) + "\" width=\"" +
             SvgNumber(kPlotWidth) + "\" height=\"" + SvgNumber(height) +
             "\" fill=\"none\" stroke=\"" + kFrameColor + "\"/>\n";
    TimeTicks(top, height, true);
    body_ += "</g>\n";
    // Returns the y below the time labels; Render adds a gap before the next panel.
    return top + height + kTimeLabelHeight;
}

double SvgChart::NotPlotted(double y) {
    std::string list;
    // Walks all tags, not plotted_, and lists those that Plottable rejects, in record order.
    for (const TrendTag& tag : record_.tags) {
        if (tag.Plottable()) continue;
        if (!list.empty()) list += ", ";
        list += tag.name + " (" + tag.Kind() + ")";
    }
    if (list.empty()) return y;
    y += 22;
    body_ += "<text class=\"not-plotted\" x=\"" + SvgNumber(kLeft) + "\" y=\"" + SvgNumber(y) +
             "\" fill=\"" + kMutedColor + "\">Not plotted: " + XmlText(list) + "</text>\n";
    return y;
}

std::string SvgChart::Render() {
    Defs();
    double y = Header(0);
    y = Legend(y);
    // Together with the gap added before each panel, this puts the first panel two gaps below the
    // legend.
    y += kPanelGap;
    size_t colorIndex = 0;
    for (const TrendTag* tag : plotted_) y = Panel(*tag, colorIndex, y + kPanelGap);
    // The time-zone note under the last panel appears only when some panel was drawn.
    if (!plotted_.empty()) {
        y += 16;
        body_ += "<text x=\"" + SvgNumber(kLeft + kPlotWidth) + "\" y=\"" + SvgNumber(y) +
                 "\" text-anchor=\"end\" font-size=\"11\" fill=\"" + kMutedColor +
                 "\">time of day (" + OffsetName(record_.offsetMinutes) + ")</text>\n";
    }
    y = NotPlotted(y);
    // The height rounds up past the last content, so the page holds all of it.
    const double height = std::ceil(y + 16);
    // width, height and viewBox match, so one user unit is one pixel.
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        SvgNumber(kWidth) + "\" height=\"" + SvgNumber(height) + "\" viewBox=\"0 0 " +
        SvgNumber(kWidth) + " " + SvgNumber(height) +
        "\" font-family=\"DejaVu Sans, Verdana, Arial, Helvetica, sans-serif\" "
        "font-size=\"12\">\n";
    svg += "<title>" + XmlText(title_) + "</title>\n";
    // The background rect comes before body_, so all content lies over it.
    svg += "<rect width=\"" + SvgNumber(kWidth) + "\" height=\"" + SvgNumber(height) +
           "\" fill=\"#fafafa\"/>\n";
    svg += body_;
    svg += "</svg>\n";
    return svg;
}

}  // namespace

std::string RenderTrendSvg(const TrendRecord& record, std::string_view title) {
    return SvgChart(record, title).Render();
}

}  // namespace zelhost
