/*
 * Lays out poll rows as text and draws frames on a terminal. AppendPollTable makes two passes: it
 * first takes each column's width over the header and all rows, with values capped at
 * maxValueWidth, then writes each row padded to those widths plus a two-space gap. RenderPollTable
 * splits the result into lines. LogTail keeps the latest lines in a bounded deque, and
 * InPlaceScreen remembers how many lines it drew so the next frame can move back over them.
 */
#include "output/poll_view.h"

#include <algorithm>
#include <array>

namespace zelhost {

namespace {

constexpr size_t kColumns = 6;
constexpr size_t kGap = 2;

std::array<const std::string*, kColumns> Fields(const PollRow& row) {
    return {&row.name, &row.address, &row.type, &row.value, &row.result, &row.plc};
}

// The value as shown: cut to width with "..." when longer.
size_t ShownSize(const std::string& text, size_t column, size_t maxValueWidth) {
    return column == 3 ? std::min(text.size(), maxValueWidth) : text.size();
}

void AppendField(const std::string& text, size_t column, size_t maxValueWidth, std::string& frame) {
    // Column 3, the value, is the only column that is cut. With a width of three or less no
    // ellipsis fits, so width 2 shows just the first two characters.
    if (column != 3 || text.size() <= maxValueWidth) {
        frame += text;
    } else if (maxValueWidth <= 3) {
        frame.append(text, 0, maxValueWidth);
    } else {
        frame.append(text, 0, maxValueWidth - 3);
        frame += "...";
    }
}

void AppendRow(const PollRow& row, const std::array<size_t, kColumns>& widths, size_t maxValueWidth,
               std::string& frame) {
    const size_t lineStart = frame.size();
    const auto fields = Fields(row);
    for (size_t column = 0; column < kColumns; ++column) {
        AppendField(*fields[column], column, maxValueWidth, frame);
        if (column + 1 < kColumns) {
            // ShownSize matches what AppendField wrote, and each width is the largest ShownSize in
            // its column, so the pad brings every field to its column's width without the
            // subtraction going below zero.
            frame.append(widths[column] - ShownSize(*fields[column], column, maxValueWidth) + kGap,
                         ' ');
        }
    }
    while (frame.size() > lineStart && frame.back() == ' ') frame.pop_back();
    frame += '\n';
}

const PollRow& Header() {
    static const PollRow header{"NAME", "ADDRESS", "TYPE", "VALUE", "RESULT", "PLC"};
    return header;
}

}  // namespace

void AppendPollTable(const std::vector<PollRow>& rows, size_t maxValueWidth, std::string& frame) {
    std::array<size_t, kColumns> widths{};
    const auto widen = [&](const PollRow& row) {
        const auto fields = Fields(row);
        for (size_t column = 0; column < kColumns; ++column) {
            widths[column] =
                std::max(widths[column], ShownSize(*fields[column], column, maxValueWidth));
        }
    };
    widen(Header());
    for (const PollRow& row : rows) widen(row);
    AppendRow(Header(), widths, maxValueWidth, frame);
    for (const PollRow& row : rows) AppendRow(row, widths, maxValueWidth, frame);
}

std::vector<std::string> RenderPollTable(const std::vector<PollRow>& rows, size_t maxValueWidth) {
    std::string frame;
    AppendPollTable(rows, maxValueWidth, frame);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = frame.find('\n'); end != std::string::npos; end = frame.find('\n', start)) {
        lines.push_back(frame.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void LogTail::Add(const std::string& line) {
    lines_.push_back(line);
    ++total_;
    while (lines_.size() > capacity_) lines_.pop_front();
}

std::string InPlaceScreen::Frame(const std::vector<std::string>& lines) {
    std::string out;
    // ESC [ n F moves the cursor to the start of the line n lines up, and ESC [ J clears from
    // there to the end of the screen, so the previous frame is erased before the new one is drawn.
    if (previousLines_ > 0) out += "\x1b[" + std::to_string(previousLines_) + "F";
    out += "\x1b[J";
    for (const std::string& line : lines) {
        // A line as long as the terminal or longer is cut to columns_ - 1 characters, e.g. 79 on
        // 80 columns.
        out += line.size() < columns_ ? line : line.substr(0, columns_ > 0 ? columns_ - 1 : 0);
        out += '\n';
    }
    previousLines_ = lines.size();
    return out;
}

}  // namespace zelhost
