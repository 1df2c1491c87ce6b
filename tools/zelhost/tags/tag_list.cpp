/*
 * Parses the text of a tag list line by line into tag entries and per-line errors. ParseTagList
 * first checks each line's characters, then splits the line into blank-separated or double-quoted
 * fields. It hands each non-empty field list to ReadTag, which validates the name, address, type
 * and optional count. A line with any problem becomes an error and parsing goes on, so one pass
 * reports every bad line. A map of first occurrences catches duplicate names across lines.
 */
#include "tags/tag_list.h"

#include <charconv>
#include <cstdio>
#include <map>

namespace zelhost {

namespace {

// One field of a line; quoted records whether it came from double quotes, so a quoted name can be
// refused even when its text is a plain word.
struct Field {
    std::string text;
    bool quoted = false;
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Splits a line into fields; a '#' outside quotes ends the line. False on an unclosed quote.
bool SplitFields(std::string_view line, std::vector<Field>& fields) {
    size_t i = 0;
    while (i < line.size()) {
        if (IsSpace(line[i])) {
            ++i;
            continue;
        }
        // This test is reached only at the start of a field, so a '#' inside a quoted field stays
        // part of its text.
        if (line[i] == '#') break;
        Field field;
        if (line[i] == '"') {
            // A quoted field runs to the next double quote and has no escapes, so it cannot
            // contain a quote; two quotes in a row give an empty quoted field.
            const size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            field.text = std::string(line.substr(i + 1, close - i - 1));
            field.quoted = true;
            i = close + 1;
        } else {
            // A double quote also ends an unquoted word, so abc"d e" splits into abc and a quoted
            // d e.
            const size_t start = i;
            while (i < line.size() && !IsSpace(line[i]) && line[i] != '#' && line[i] != '"') ++i;
            field.text = std::string(line.substr(start, i - start));
        }
        fields.push_back(std::move(field));
    }
    return true;
}

bool IsControlCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // The tab is allowed because IsSpace treats it as a field separator.
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

// A NUL would cut the address short on its way to the module, other control bytes are no
// part of any address: the line is refused, with the byte and its column.
std::string CheckCharacters(std::string_view line) {
    // The length check comes before the character scan, so an overlong line gets the length
    // message whatever it contains.
    if (line.size() > kMaxTagLineLength) {
        return "line longer than " + std::to_string(kMaxTagLineLength) + " characters";
    }
    // A carriage return ends the line of a file written on Windows.
    const size_t end = !line.empty() && line.back() == '\r' ? line.size() - 1 : line.size();
    // Only a carriage return as the very last byte is skipped, and SplitFields later drops it as a
    // blank; a carriage return anywhere else is reported. Columns count from 1, so a NUL as the
    // third byte is reported as 0x00 in column 3.
    for (size_t i = 0; i < end; ++i) {
        if (!IsControlCharacter(line[i])) continue;
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(line[i]));
        return "control character " + std::string(code) + " in column " + std::to_string(i + 1) +
               " (a tag list is plain text)";
    }
    return {};
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Checks one line's fields and fills the tag; an empty result means the line is good.
std::string ReadTag(const std::vector<Field>& fields, TagEntry& tag) {
    // ReadTag is only called with at least one field, so the index is 1 or 2: one field reports a
    // missing address, two fields a missing type.
    static const char* const kMissing[] = {"name", "address", "type"};
    if (fields.size() < 3) {
        return std::string("missing ") + kMissing[fields.size()] +
               " (a tag line is: name address type [count])";
    }
    if (fields.size() > 4) return "unexpected field " + Quoted(fields[4].text) + " after the count";
    if (fields[0].quoted || fields[0].text.empty()) return "a tag name is one word without quotes";
    tag.name = fields[0].text;
    tag.address = fields[1].text;
    // A quoted empty field gets through SplitFields and is caught here.
    if (tag.address.empty()) return "empty address";
    const auto type = TypeFromName(fields[2].text);
    if (!type) return "unknown type " + Quoted(fields[2].text) + " (types: " + TypeNameList() + ")";
    tag.type = *type;
    // The count defaults to 1 and is only replaced when a fourth field is present.
    tag.count = 1;
    if (fields.size() == 4) {
        if (!ParseCount(fields[3].text, tag.count)) {
            return "bad count " + Quoted(fields[3].text) + ": a whole number from 1 to " +
                   std::to_string(kMaxElementCount);
        }
        // Bit and string tags still accept an explicit count of 1.
        if (tag.count != 1 && (tag.type == ValueType::Bit || tag.type == ValueType::String)) {
            return "a " + std::string(TypeName(tag.type)) + " tag has count 1";
        }
    }
    return {};
}

}  // namespace

bool ParseCount(std::string_view text, int& count) {
    int value = 0;
    // The end check refuses trailing text and the range check refuses zero and negatives: "12x"
    // and "0" fail, while "12" gives 12.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.front() == '+' || error != std::errc() ||
        end != text.data() + text.size() || value < 1 || value > kMaxElementCount) {
        return false;
    }
    count = value;
    return true;
}

TagList ParseTagList(std::string_view text) {
    TagList list;
    // Names are inserted only after ReadTag accepts a line, so a name on a bad line does not make
    // a later line with that name a duplicate.
    std::map<std::string, int, std::less<>> firstLineOfName;
    int lineNumber = 0;
    while (!text.empty()) {
        // Lines count from 1; a final newline empties the text and ends the loop without adding an
        // extra empty line.
        ++lineNumber;
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

        if (std::string problem = CheckCharacters(line); !problem.empty()) {
            list.errors.push_back({lineNumber, std::move(problem)});
            continue;
        }
        std::vector<Field> fields;
        if (!SplitFields(line, fields)) {
            list.errors.push_back({lineNumber, "unclosed double quote"});
            continue;
        }
        // Blank and comment-only lines yield no fields and are skipped without an error.
        if (fields.empty()) continue;
        TagEntry tag;
        tag.line = lineNumber;
        std::string problem = ReadTag(fields, tag);
        if (problem.empty()) {
            // The first line keeps the name, and each later line with that name becomes an error
            // that cites the first line.
            const auto [place, inserted] = firstLineOfName.emplace(tag.name, lineNumber);
            if (!inserted) {
                problem = "duplicate tag name " + Quoted(tag.name) + " (first on line " +
                          std::to_string(place->second) + ")";
            }
        }
        if (problem.empty()) {
            list.tags.push_back(std::move(tag));
        } else {
            list.errors.push_back({lineNumber, std::move(problem)});
        }
    }
    return list;
}

}  // namespace zelhost
