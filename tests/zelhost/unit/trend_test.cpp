// The trend chart: a record read back, the axes' ticks, and the SVG of a small fixed record:
// one panel per drawable tag, the value axis's range, and a gap with a band where a read did
// not answer OK.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "output/iso_time.h"
#include "plot/trend_axes.h"
#include "plot/trend_data.h"
#include "plot/trend_plot.h"

namespace {

using namespace zelhost;

// Five rows a second apart: a float, a word whose PLC is offline for two rows, a bit, a string,
// an int16 block with one failed read and a byte block.
const char* const kRecord =
    "\xEF\xBB\xBFtime,level (float),level result,pump (word),pump result,run (bit),run result,"
    "label (string),label result,pair[0] (int16),pair[1] (int16),pair result,"
    "recipe[0] (byte),recipe[1] (byte),recipe result\r\n"
    "2026-03-14T09:00:00.000+01:00,10,OK,100,OK,0,OK,a,OK,-5,5,OK,1,2,OK\r\n"
    "2026-03-14T09:00:01.000+01:00,20,OK,,OFFLINE,1,OK,\"b,c\",OK,-4,4,OK,1,2,OK\r\n"
    "2026-03-14T09:00:02.000+01:00,30,OK,,OFFLINE,1,OK,c,OK,,,FAILED,1,2,OK\r\n"
    "2026-03-14T09:00:03.000+01:00,25,OK,400,OK,0,OK,d,OK,-2,2,OK,1,2,OK\r\n"
    "2026-03-14T09:00:04.000+01:00,,FAILED,500,OK,1,OK,e,OK,-1,1,OK,1,2,OK\r\n";

constexpr int64_t kFirstRowMs = 1773475200000;  // 2026-03-14T08:00:00Z

// Parses the text with ReadTrendRecord, failing the test but still returning the record when it
// does not read.
TrendRecord ReadFixture(const std::string& text = kRecord) {
    TrendRecord record;
    std::string error;
    EXPECT_TRUE(ReadTrendRecord(text, record, error)) << error;
    return record;
}

TEST(TrendRecord, ReadsTagsTypesValuesAndOutcomes) {
    const TrendRecord record = ReadFixture();
    // The offset comes from the rows' +01:00, and 09:00 local is 08:00 UTC, which is kFirstRowMs.
    EXPECT_EQ(record.offsetMinutes, 60);
    ASSERT_EQ(record.timesMs.size(), 5u);
    EXPECT_EQ(record.timesMs[0], kFirstRowMs);
    EXPECT_EQ(record.timesMs[4], kFirstRowMs + 4000);
    // Fifteen columns make six tags: each run of value columns and the result column after it is
    // one tag, and a block's kind names its element count.
    ASSERT_EQ(record.tags.size(), 6u);
    struct Expected {
        const char* name;
        const char* kind;
        bool plottable;
    };
    const Expected expected[] = {{"level", "float", true},   {"pump", "word", true},
                                 {"run", "bit", true},       {"label", "string", false},
                                 {"pair", "int16[2]", true}, {"recipe", "byte[2]", false}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(record.tags[i].name, expected[i].name);
        EXPECT_EQ(record.tags[i].Kind(), expected[i].kind);
        // Plottable holds for the float, the word, the bit and the int16 block, not for the string
        // or the byte block.
        EXPECT_EQ(record.tags[i].Plottable(), expected[i].plottable) << expected[i].name;
    }
    const TrendTag& pump = record.tags[1];
    EXPECT_EQ(pump.outcomes,
              (std::vector<ReadOutcome>{ReadOutcome::Ok, ReadOutcome::Offline, ReadOutcome::Offline,
                                        ReadOutcome::Ok, ReadOutcome::Ok}));
    EXPECT_EQ(pump.series[0].values[3], 400);
    // A row whose read was not OK keeps a NaN in the series, so every series stays aligned with
    // timesMs.
    EXPECT_TRUE(std::isnan(pump.series[0].values[1]));
    const TrendTag& pair = record.tags[4];
    ASSERT_EQ(pair.series.size(), 2u);
    EXPECT_EQ(pair.series[1].label, "pair[1]");
    EXPECT_EQ(pair.series[0].values[0], -5);
}

TEST(TrendRecord, SortsRowsAndLeavesOutRowsItCannotRead) {
    const TrendRecord record = ReadFixture(
        "time,x (word),x result\n"
        "2026-03-14T09:00:02.000+01:00,2,OK\n"
        "2026-03-14T09:00:01.000+01:00,1,OK\n"
        "yesterday,3,OK\n"
        "2026-03-14T09:00:03.000+01:00,3\n"
        "2026-03-14T08:00:03.000Z,4,OK\n");
    EXPECT_EQ(record.timesMs,
              (std::vector<int64_t>{kFirstRowMs + 1000, kFirstRowMs + 2000, kFirstRowMs + 3000}));
    EXPECT_EQ(record.tags[0].series[0].values, (std::vector<double>{1, 2, 4}));
    EXPECT_EQ(record.skippedRows, 2u);
    EXPECT_EQ(record.firstSkippedLine, 4);
}

TEST(TrendRecord, RefusesAHeaderThatIsNoRecords) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "the file is empty"},
        {"when,x (word),x result\n", "line 1: a record's first column is 'time', not 'when'"},
        {"time,x (word)\n",
         "line 1: the last columns ('x' on) have no result column ('NAME result')"},
        {"time,x result\n", "line 1: the result of x (column 2) follows no value column"},
        {"time,x[0] (word),y[1] (word),x result\n", "line 1: column 3 ('y') is not a value of x"},
        {"time\n", "line 1: the record has no tags"},
        {"time,\"x (word)\n", "line 1: a quoted field is not closed"},
    };
    for (const Case& c : cases) {
        TrendRecord record;
        std::string error;
        EXPECT_FALSE(ReadTrendRecord(c.text, record, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(TrendAxes, ValueAxesRunOnRoundNumbersAroundTheData) {
    struct Case {
        double lowest;
        double highest;
        bool whole;
        double low;
        double high;
        double step;
        int decimals;
    };
    const Case cases[] = {
        {0.6, 99.25, false, 0, 100, 20, 0},
        {10, 30, false, 10, 30, 5, 0},
        {-5, 5, true, -6, 6, 2, 0},
        {0, 0.37, false, 0, 0.4, 0.1, 1},
        {42, 42, true, 36, 48, 2, 0},
        {0, 3, true, 0, 3, 1, 0},
        {-100000, 305419896, true, -1e8, 4e8, 1e8, 0},
        {21.5, 21.5, false, 19, 24, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lowest) + " .. " + std::to_string(c.highest));
        // The first and last tick must equal the axis ends; compare -5..5 with whole set (-6..6 by
        // 2) with 10..30 without it (10..30 by 5).
        const ValueAxis axis = MakeValueAxis(c.lowest, c.highest, 6, c.whole);
        EXPECT_DOUBLE_EQ(axis.low, c.low);
        EXPECT_DOUBLE_EQ(axis.high, c.high);
        EXPECT_DOUBLE_EQ(axis.step, c.step);
        EXPECT_EQ(axis.decimals, c.decimals);
        EXPECT_LE(axis.ticks.size(), 8u);
        EXPECT_DOUBLE_EQ(axis.ticks.front(), c.low);
        EXPECT_DOUBLE_EQ(axis.ticks.back(), c.high);
    }
    // A value that rounds to zero prints as 0.0, not -0.0.
    EXPECT_EQ(ValueLabel(-0.0001, 1), "0.0");
    EXPECT_EQ(ValueLabel(-2.5, 1), "-2.5");
}

// Steps are round clock intervals no shorter than minSpacingMs, e.g. 6000 gives 10 s and 1800001
// gives one hour; ticks fall on round local times inside the span, and labels show as much as the
// step needs, from tenths of a second to month and day.
TEST(TrendAxes, TimeTicksFallOnRoundLocalClockTimes) {
    struct Case {
        int64_t spanMs;
        int offsetMinutes;
        int64_t minSpacingMs;
        int64_t stepMs;
        const char* firstLabel;
        const char* lastLabel;
    };
    // The record starts at 09:00:00.300 local time, in UTC+01:00 or UTC+05:30.
    const Case cases[] = {
        {60000, 60, 6000, 10000, "09:00:10", "09:01:00"},
        {3000, 60, 300, 500, "09:00:00.5", "09:00:03.0"},
        {3 * 3600000, 60, 1000000, 1800000, "09:30", "12:00"},
        {3 * 3600000, 330, 1800001, 3600000, "10:00", "12:00"},
        {4 * 86400000LL, 60, 50000000, 86400000, "03-15", "03-18"},
    };
    for (const Case& c : cases) {
        // Keeps the start at 09:00:00.300 on the local clock: for +330 minutes it moves (330 - 60)
        // * 60000 = 16200000 ms, 4.5 hours, earlier.
        const int64_t startMs = kFirstRowMs + 300 + (c.offsetMinutes - 60) * -60000LL;
        const TimeAxis axis =
            MakeTimeAxis(startMs, startMs + c.spanMs, c.offsetMinutes, c.minSpacingMs);
        EXPECT_EQ(axis.stepMs, c.stepMs);
        ASSERT_FALSE(axis.ticks.empty());
        // For +330 the hourly ticks sit on 10:00 and 12:00 local, which are half hours in UTC.
        EXPECT_EQ(TimeLabel(axis.ticks.front(), c.offsetMinutes, axis.stepMs), c.firstLabel);
        EXPECT_EQ(TimeLabel(axis.ticks.back(), c.offsetMinutes, axis.stepMs), c.lastLabel);
        EXPECT_GE(axis.ticks.front(), startMs);
        EXPECT_LE(axis.ticks.back(), startMs + c.spanMs);
    }
    EXPECT_EQ(OffsetName(60), "UTC+01:00");
    EXPECT_EQ(OffsetName(-330), "UTC-05:30");
    // A zero offset prints as plain UTC.
    EXPECT_EQ(OffsetName(0), "UTC");
}

// The parts of the SVG the tests look at.
std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex expression(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), expression);
         it != std::sregex_iterator(); ++it) {
        found.push_back((*it).size() > 1 ? (*it)[1].str() : (*it)[0].str());
    }
    return found;
}

// The d of every trace path (std::regex would recurse too deep over long paths).
std::vector<std::string> PathsOf(const std::string& svg) {
    std::vector<std::string> paths;
    for (size_t at = svg.find("<path class=\"trace\""); at != std::string::npos;
         at = svg.find("<path class=\"trace\"", at + 1)) {
        const size_t start = svg.find(" d=\"", at) + 4;
        paths.push_back(svg.substr(start, svg.find('"', start) - start));
    }
    return paths;
}

struct PathPoint {
    char command;
    double x;
    double y;
};

// The points of a path of M, L, H and V commands; H and V keep the other coordinate.
std::vector<PathPoint> PointsOf(const std::string& path) {
    std::vector<PathPoint> points;
    const char* at = path.c_str();
    double x = 0;
    double y = 0;
    while (*at != '\0') {
        const char command = *at++;
        char* end = nullptr;
        if (command == 'M' || command == 'L') {
            x = std::strtod(at, &end);
            y = std::strtod(end, &end);
        } else if (command == 'H') {
            x = std::strtod(at, &end);
        } else {
            y = std::strtod(at, &end);
        }
        at = end;
        points.push_back({command, x, y});
    }
    return points;
}

// The panel runs from its group tag to the next panel's start, or to the end of the SVG for the
// last panel, since npos - start then covers the rest; empty when the tag has no panel.
std::string PanelOf(const std::string& svg, const std::string& tag) {
    const size_t start = svg.find("<g class=\"panel\" data-tag=\"" + tag + "\"");
    if (start == std::string::npos) return {};
    return svg.substr(start, svg.find("<g class=\"panel\"", start + 1) - start);
}

// What the panel's traces draw between from and until (x): points and segments over that
// stretch. Empty when the traces leave it blank.
std::vector<std::string> DrawnBetween(const std::string& panel, double from, double until) {
    std::vector<std::string> drawn;
    for (const std::string& path : PathsOf(panel)) {
        double previous = 0;
        for (const PathPoint& point : PointsOf(path)) {
            if (point.x > from && point.x < until) {
                drawn.push_back("point at " + std::to_string(point.x));
            } else if (point.command != 'M' && std::min(previous, point.x) < until &&
                       std::max(previous, point.x) > from) {
                drawn.push_back("line from " + std::to_string(previous) + " to " +
                                std::to_string(point.x));
            }
            previous = point.x;
        }
    }
    for (const std::string& x : Matches(panel, "<circle cx=\"([-0-9.]+)\"")) {
        if (std::stod(x) > from && std::stod(x) < until) drawn.push_back("dot at " + x);
    }
    return drawn;
}

struct Band {
    std::string cssClass;
    int rows;
    double from;
    double until;
};

// The pattern needs class, data-rows, x and width in that order; until is x plus width.
std::vector<Band> BandsOf(const std::string& panel) {
    std::vector<Band> bands;
    const std::regex expression(
        "<rect class=\"(band [a-z]+)\"[^>]* data-rows=\"([0-9]+)\" x=\"([-0-9.]+)\"[^>]* "
        "width=\"([-0-9.]+)\"");
    for (auto it = std::sregex_iterator(panel.begin(), panel.end(), expression);
         it != std::sregex_iterator(); ++it) {
        const double x = std::stod((*it)[3].str());
        bands.push_back(
            {(*it)[1].str(), std::stoi((*it)[2].str()), x, x + std::stod((*it)[4].str())});
    }
    return bands;
}

// The title is escaped, panels appear only for plottable tags in record order, and each panel has
// its own value axis but the same time axis.
TEST(TrendChart, DrawsAPanelPerTagWithItsRangeAndGapsWhereReadsFailed) {
    const std::string svg = RenderTrendSvg(ReadFixture(), "zelhost record <fixture> & co");
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
    EXPECT_NE(svg.find("zelhost record &lt;fixture&gt; &amp; co"), std::string::npos);

    // One panel per tag with numbers, in the record's order, with the value axis's range.
    EXPECT_EQ(Matches(svg, "<g class=\"panel\" data-tag=\"([^\"]*)\""),
              (std::vector<std::string>{"level", "pump", "run", "pair"}));
    // Only the first group of each match is kept; the count of 4 checks that every panel carries
    // both range attributes.
    EXPECT_EQ(Matches(svg, "data-axis-low=\"([^\"]*)\" data-axis-high=\"([^\"]*)\"").size(), 4u);
    struct Range {
        const char* tag;
        const char* axis;
        std::vector<std::string> labels;
    };
    // pair's -5..5 widens to -6..6 by 2, as in the value axis test, and run's 0..1 keeps just its
    // two ends.
    const Range ranges[] = {
        {"level", "data-axis-low=\"10\" data-axis-high=\"30\"", {"10", "15", "20", "25", "30"}},
        {"pump",
         "data-axis-low=\"100\" data-axis-high=\"500\"",
         {"100", "200", "300", "400", "500"}},
        {"run", "data-axis-low=\"0\" data-axis-high=\"1\"", {"0", "1"}},
        {"pair",
         "data-axis-low=\"-6\" data-axis-high=\"6\"",
         {"-6", "-4", "-2", "0", "2", "4", "6"}},
    };
    for (const Range& range : ranges) {
        SCOPED_TRACE(range.tag);
        const std::string panel = PanelOf(svg, range.tag);
        EXPECT_NE(panel.find(range.axis), std::string::npos);
        EXPECT_EQ(Matches(panel, "class=\"value-label\"[^>]*>([^<]*)<"), range.labels);
        // The time axis: a label each half second, 09:00:00 to 09:00:04 local time.
        EXPECT_EQ(Matches(panel, "class=\"time-label\"[^>]*>([^<]*)<"),
                  (std::vector<std::string>{"09:00:00.0", "09:00:00.5", "09:00:01.0", "09:00:01.5",
                                            "09:00:02.0", "09:00:02.5", "09:00:03.0", "09:00:03.5",
                                            "09:00:04.0"}));
    }
    EXPECT_TRUE(BandsOf(PanelOf(svg, "run")).empty());

    // Where a read did not answer OK: a band over the rows' time, and no line through it.
    struct Gap {
        const char* tag;
        const char* cssClass;
        int rows;
        double fromSecond;  // of the time axis
        double untilSecond;
    };
    // Seconds on the 4-second time axis: a band runs from the last OK row before the non-OK rows
    // to the first OK row after them, or to the plot's edge, e.g. pump offline at 1 s and 2 s gets
    // 0 to 3 s, and level failing at 4 s gets 3 to 4 s.
    const Gap gaps[] = {
        {"pump", "band offline", 2, 0, 3},
        {"level", "band failed", 1, 3, 4},
        {"pair", "band failed", 1, 1, 3},
    };
    const std::string first = PanelOf(svg, "level");
    // The plot's left and width come from the level panel; the other panels are expected to share
    // them.
    const double left = std::stod(Matches(first, "data-plot-x=\"([-0-9.]+)\"")[0]);
    const double width = std::stod(Matches(first, "data-plot-width=\"([-0-9.]+)\"")[0]);
    for (const Gap& gap : gaps) {
        SCOPED_TRACE(gap.tag);
        const std::string panel = PanelOf(svg, gap.tag);
        const std::vector<Band> bands = BandsOf(panel);
        ASSERT_EQ(bands.size(), 1u);
        EXPECT_EQ(bands[0].cssClass, gap.cssClass);
        EXPECT_EQ(bands[0].rows, gap.rows);
        // A second maps to left + width * s / 4, since the record spans 4 s; 0.02 allows for
        // rounded coordinates.
        EXPECT_NEAR(bands[0].from, left + width * gap.fromSecond / 4, 0.02);
        EXPECT_NEAR(bands[0].until, left + width * gap.untilSecond / 4, 0.02);
        // The panel still has a trace, so the empty DrawnBetween below means a real gap, not a
        // missing path.
        EXPECT_FALSE(PathsOf(panel).empty());
        EXPECT_EQ(DrawnBetween(panel, bands[0].from, bands[0].until), std::vector<std::string>{});
    }
    // The pump's one OK row before its gap has no neighbour: a dot, and a line after the gap.
    EXPECT_EQ(Matches(PanelOf(svg, "pump"), "<circle ").size(), 1u);
    // A bit as steps: horizontal, then vertical; numbers as straight lines.
    const auto pathOf = [&](const char* tag) { return PathsOf(PanelOf(svg, tag)).at(0); };
    // run is drawn as steps: one move, then H and V only, never L.
    EXPECT_EQ(pathOf("run").rfind("M", 0), 0u);
    EXPECT_EQ(pathOf("run").find("L"), std::string::npos);
    EXPECT_NE(pathOf("run").find("V"), std::string::npos);
    EXPECT_EQ(pathOf("level").find("H"), std::string::npos);

    // Tags without a panel are listed by name and kind in one line.
    EXPECT_EQ(Matches(svg, "class=\"not-plotted\"[^>]*>([^<]*)<"),
              std::vector<std::string>{"Not plotted: label (string), recipe (byte[2])"});
    // Each non-OK outcome in the record gets a text of its own in the SVG.
    EXPECT_NE(svg.find(">OFFLINE: no value<"), std::string::npos);
    EXPECT_NE(svg.find(">FAILED: no value<"), std::string::npos);
}

// Rows at 0 s (OK), 1 s (OFFLINE), 2 s (FAILED) and 4 s (OK): the offline band starts at the OK
// row, meets the failed band halfway between 1 s and 2 s, at 1.5 s, and the failed band ends at
// the OK row at 4 s, the plot's right edge.
TEST(TrendChart, BandsOfTwoOutcomesMeetHalfwayBetweenTheirRows) {
    const std::string svg = RenderTrendSvg(ReadFixture("time,x (word),x result\n"
                                                       "2026-03-14T09:00:00.000Z,1,OK\n"
                                                       "2026-03-14T09:00:01.000Z,,OFFLINE\n"
                                                       "2026-03-14T09:00:02.000Z,,FAILED\n"
                                                       "2026-03-14T09:00:04.000Z,4,OK\n"),
                                           "two outcomes");
    const double left = std::stod(Matches(svg, "data-plot-x=\"([-0-9.]+)\"").at(0));
    const double width = std::stod(Matches(svg, "data-plot-width=\"([-0-9.]+)\"").at(0));
    const std::vector<Band> bands = BandsOf(svg);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].cssClass, "band offline");
    EXPECT_NEAR(bands[0].from, left, 0.02);
    EXPECT_NEAR(bands[0].until, left + width * 1.5 / 4, 0.02);
    EXPECT_EQ(bands[1].cssClass, "band failed");
    EXPECT_NEAR(bands[1].from, bands[0].until, 0.02);
    EXPECT_NEAR(bands[1].until, left + width, 0.02);
}

// An hour without rows between 09:00:02 and 10:00:00 breaks the single path with a second move,
// but as every row is OK no band is drawn.
TEST(TrendChart, BreaksTheLineWhereTheRecordingPausedWithoutABand) {
    const std::string svg = RenderTrendSvg(ReadFixture("time,x (float),x result\n"
                                                       "2026-03-14T09:00:00.000Z,1,OK\n"
                                                       "2026-03-14T09:00:01.000Z,2,OK\n"
                                                       "2026-03-14T09:00:02.000Z,3,OK\n"
                                                       "2026-03-14T10:00:00.000Z,4,OK\n"
                                                       "2026-03-14T10:00:01.000Z,5,OK\n"),
                                           "paused");
    const std::vector<std::string> paths = PathsOf(svg);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(Matches(paths[0], "M").size(), 2u);
    EXPECT_TRUE(BandsOf(svg).empty());
}

// A day of rows at 100 ms: the path keeps a few points per pixel column, the peak among them.
TEST(TrendChart, KeepsLongRecordsSmallAndTheirPeaks) {
    std::string text = "time,x (word),x result\n";
    const size_t rows = 100000;
    for (size_t i = 0; i < rows; ++i) {
        std::string time;
        AppendIsoTime(time, kFirstRowMs + static_cast<int64_t>(i) * 100, 0);
        text += time + "," + (i == 54321 ? "1000" : std::to_string(i % 7)) + ",OK\n";
    }
    const std::string svg = RenderTrendSvg(ReadFixture(text), "long");
    EXPECT_LT(svg.size(), 200000u);
    const std::string panel = PanelOf(svg, "x");
    ASSERT_EQ(PathsOf(panel).size(), 1u);
    // The label of 1000 sits 4 units below its tick.
    const double peakY =
        std::stod(Matches(panel, "class=\"value-label\"[^>]* y=\"([-0-9.]+)\"[^>]*>1000<").at(0)) -
        4;
    bool peakDrawn = false;
    for (const PathPoint& point : PointsOf(PathsOf(panel).at(0))) {
        peakDrawn = peakDrawn || std::fabs(point.y - peakY) < 0.05;
    }
    EXPECT_TRUE(peakDrawn) << "the peak of 1000 is not in the path";
}

// XmlText escapes <, >, & and the double quote but leaves the apostrophe, keeps UTF-8 and tab, and
// puts U+FFFD for a control byte, for each byte of broken UTF-8 and for U+FFFF, which XML cannot
// hold.
TEST(XmlText, EscapesMarkupAndReplacesWhatXmlCannotHold) {
    EXPECT_EQ(XmlText("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c'");
    EXPECT_EQ(XmlText("Füllstand °C"), "Füllstand °C");
    EXPECT_EQ(XmlText("x\x01y\tz"), "x\uFFFDy\tz");
    EXPECT_EQ(XmlText("\xFF\xC3"), "\uFFFD\uFFFD");
    EXPECT_EQ(XmlText("\xEF\xBF\xBF"), "\uFFFD");
}

}  // namespace
