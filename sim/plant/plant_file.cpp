/*
 * Reads the plant text into a Plant: ParsePlant splits it into lines, WordsOf splits each line
 * into words, and PlantReader::Line dispatches on the first word. A plc line selects the PLC that
 * every later line acts on. Sizes, plain values, strings and raw bytes go into that PLC's
 * zero-filled memory images at once. Counters and ramps are stored as animations with their line
 * number, and Finish checks them again after the last line. Every problem is thrown as FileError
 * and turned into a "line N: ..." message.
 */
#include "plant/plant_file.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace plant {

namespace {

// One problem in the file, reported with its line.
struct FileError {
    // Caught in ParsePlant, which adds the number of the line being read, or in Finish, which
    // reports the animation's own line instead.
    std::string message;
};

// Keywords, answers, types and locations are compared lowercased, so PLC, Db5.0 and YES match
// whatever their case.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Splits a line into words; a double-quoted string is one word (quotes kept), and '#'
// outside quotes starts a comment.
std::vector<std::string> WordsOf(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // A '#' ends the line only here, between words; inside quotes it is part of the string.
        if (c == '#') break;
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        size_t end = i;
        if (c == '"') {
            end = line.find('"', i + 1);
            // Quotes are kept, so "a b" becomes one five-character word including both quotes;
            // String strips them later.
            if (end == std::string::npos) throw FileError{"string without closing quote"};
            ++end;
        } else {
            // An unquoted word also stops at '#', so 5#note yields the word 5 and the rest is
            // comment.
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])) &&
                   line[end] != '#') {
                ++end;
            }
        }
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

// A whole number, decimal or 0x hexadecimal, possibly negative.
long long IntegerOf(const std::string& word, const char* what) {
    const char* text = word.c_str();
    char* end = nullptr;
    errno = 0;
    // The sign is taken off by hand and the 0x prefix picks the base: -0x10 gives digits 0x10,
    // base 16, magnitude 16, result -16.
    const bool negative = text[0] == '-';
    const char* digits = negative ? text + 1 : text;
    const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const unsigned long long magnitude = std::strtoull(digits, &end, hex ? 16 : 10);
    // strtoull would skip spaces and accept a sign itself, so the first character must be a hex
    // digit. The 0xFFFFFFFF cap keeps magnitudes within dword range and negation far from
    // overflow. An empty word fails because end equals digits.
    if (end == digits || *end != '\0' || errno != 0 ||
        !std::isxdigit(static_cast<unsigned char>(digits[0])) || magnitude > 0xFFFFFFFFull) {
        throw FileError{std::string(what) + " '" + word + "' is not a whole number"};
    }
    const auto value = static_cast<long long>(magnitude);
    return negative ? -value : value;
}

// Bounds are inclusive; the message quotes the word as written, e.g. "slot 40 is outside 0..31".
long long IntegerIn(const std::string& word, const char* what, long long low, long long high) {
    const long long value = IntegerOf(word, what);
    if (value < low || value > high) {
        throw FileError{std::string(what) + " " + word + " is outside " + std::to_string(low) +
                        ".." + std::to_string(high)};
    }
    return value;
}

double NumberOf(const std::string& word, const char* what) {
    const char* text = word.c_str();
    char* end = nullptr;
    errno = 0;
    // Anything strtod reads passes, including exponents; overflow sets errno, and inf or nan fail
    // isfinite.
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(value)) {
        throw FileError{std::string(what) + " '" + word + "' is not a number"};
    }
    return value;
}

// Expects an already lowercased word; with no match, type is left untouched and false lets the
// caller report its own error.
bool TypeOf(const std::string& word, ValueType& type) {
    static const struct {
        const char* name;
        ValueType type;
    } kTypes[] = {{"byte", ValueType::Byte}, {"word", ValueType::Word},
                  {"int", ValueType::Int},   {"dword", ValueType::Dword},
                  {"dint", ValueType::Dint}, {"real", ValueType::Real}};
    for (const auto& known : kTypes) {
        if (word == known.name) {
            type = known.type;
            return true;
        }
    }
    return false;
}

// The range of values a type holds; reals take any finite number.
void CheckValueFits(ValueType type, double value, const std::string& word) {
    // low stays 0 for the unsigned types; e.g. int 40000 exceeds 32767 and fails, and so does byte
    // -1.
    double low = 0;
    double high = 0;
    switch (type) {
        case ValueType::Byte:
            high = 255;
            break;
        case ValueType::Word:
            high = 65535;
            break;
        case ValueType::Int:
            low = -32768;
            high = 32767;
            break;
        case ValueType::Dword:
            high = 4294967295.0;
            break;
        case ValueType::Dint:
            low = -2147483648.0;
            high = 2147483647.0;
            break;
        case ValueType::Real:
            // The largest finite single-precision float; a larger magnitude could not be held as
            // one.
            if (std::fabs(value) > 3.4028234663852886e38) {
                throw FileError{"value " + word + " does not fit type real"};
            }
            return;
    }
    // For the integer types, a fractional value fails here as well as an out-of-range one.
    if (value < low || value > high || value != std::floor(value)) {
        throw FileError{"value " + word + " does not fit type " + NameOf(type)};
    }
}

double ValueOf(ValueType type, const std::string& word) {
    // Reals parse as floating point and every other type as a whole number, so int 1.5 already
    // fails in IntegerOf.
    const double value = type == ValueType::Real ? NumberOf(word, "value")
                                                 : static_cast<double>(IntegerOf(word, "value"));
    CheckValueFits(type, value, word);
    return value;
}

// A week: plenty for a simulated run, and far from the number parser's limits.
constexpr long long kLongestOutageMs = 7LL * 24 * 3600 * 1000;

// Builds the Plant one line at a time; current_ points at the PLC named by the latest plc line,
// and that PLC takes everything until the next one.
class PlantReader {
  public:
    explicit PlantReader(Plant& plant) : plant_(plant) {}

    void Line(const std::vector<std::string>& words) {
        // Dispatch is on the first word; a type name such as int or real that is no other keyword
        // starts a plain value line like "int M10 -5".
        const std::string keyword = Lower(words[0]);
        ValueType type;
        if (keyword == "plc") return StartPlc(words);
        if (keyword == "slot") return Slot(words);
        if (keyword == "answering") return Answering(words);
        if (keyword == "outage") return AddOutage(words);
        if (keyword == "inputs") return AreaSize(words, Current().inputs);
        if (keyword == "outputs") return AreaSize(words, Current().outputs);
        if (keyword == "markers") return AreaSize(words, Current().markers);
        if (keyword == "db") return DataBlock(words);
        if (keyword == "string") return String(words);
        if (keyword == "bytes") return Bytes(words);
        if (keyword == "counter") return Counter(words);
        if (keyword == "ramp") return Ramp(words);
        if (TypeOf(keyword, type)) return Value(words, type);
        throw FileError{"unknown keyword '" + words[0] + "'"};
    }

    // Every animation stays inside its memory, whatever sizes came later. Returns the line
    // of the first that does not, with the problem; 0 when all fit.
    int Finish(std::string& problem) {
        // Each placement is checked again because an inputs, outputs or markers line after the
        // animation can have changed that area's size.
        for (auto& [mpi, plc] : plant_.plcs) {
            for (const Animation& animation : plc.animations) {
                try {
                    Place(plc, mpi, animation.where, SizeOf(animation.type),
                          NameOf(animation.type));
                } catch (const FileError& error) {
                    problem = error.message;
                    return animation.fileLine;
                }
            }
        }
        return 0;
    }

    // The 1-based number of the line being read; ParsePlant advances it, and Counter and Ramp
    // store it so that Finish can name the line later.
    int line = 0;

  private:
    // The count includes the keyword; extra words fail just as missing ones do.
    static void Expect(const std::vector<std::string>& words, size_t count, const char* usage) {
        if (words.size() != count) throw FileError{std::string("expected: ") + usage};
    }

    PlcImage& Current() {
        // Every keyword except plc needs a PLC to act on.
        if (current_ == nullptr) throw FileError{"'plc <mpi>' must come first"};
        return *current_;
    }

    void StartPlc(const std::vector<std::string>& words) {
        Expect(words, 2, "plc <mpi address 0..126>");
        const int mpi = static_cast<int>(IntegerIn(words[1], "MPI address", 0, kHighestMpi));
        // Checked before operator[], so a second description is refused rather than merged.
        if (plant_.plcs.count(mpi) != 0) {
            throw FileError{"PLC " + std::to_string(mpi) + " is described twice"};
        }
        // currentMpi_ goes with it, for messages that name the PLC.
        current_ = &plant_.plcs[mpi];
        currentMpi_ = mpi;
    }

    void Slot(const std::vector<std::string>& words) {
        Expect(words, 2, "slot <0..31>");
        Current().slot = static_cast<int>(IntegerIn(words[1], "slot", 0, 31));
    }

    void Answering(const std::vector<std::string>& words) {
        Expect(words, 2, "answering yes|no");
        const std::string answer = Lower(words[1]);
        if (answer != "yes" && answer != "no") throw FileError{"expected: answering yes|no"};
        Current().answering = answer == "yes";
    }

    void AddOutage(const std::vector<std::string>& words) {
        Expect(words, 3, "outage <from ms> <until ms>");
        Outage outage;
        outage.fromMs = IntegerIn(words[1], "outage start", 0, kLongestOutageMs);
        outage.untilMs = IntegerIn(words[2], "outage end", 0, kLongestOutageMs);
        // Both ends lie in 0..kLongestOutageMs (604800000 ms) and the span must not be empty:
        // outage 500 500 is refused.
        if (outage.untilMs <= outage.fromMs) {
            throw FileError{"an outage ends after it starts (outage " + words[1] + " " + words[2] +
                            ")"};
        }
        Current().outages.push_back(outage);
    }

    void AreaSize(const std::vector<std::string>& words, std::vector<uint8_t>& area) {
        Expect(words, 2, "inputs|outputs|markers <bytes 0..65536>");
        // assign replaces and zero-fills the whole area, so a repeated size line wipes anything
        // written into it earlier.
        area.assign(static_cast<size_t>(IntegerIn(words[1], "size", 0, 65536)), 0);
    }

    void DataBlock(const std::vector<std::string>& words) {
        Expect(words, 3, "db <number 1..65535> <bytes 1..65536>");
        PlcImage& plc = Current();
        const int db = static_cast<int>(IntegerIn(words[1], "data block", 1, kLargestDataBlock));
        const auto size = static_cast<size_t>(IntegerIn(words[2], "size", 1, 65536));
        // Unlike the areas, a data block is sized only once; a second db 5 line on one PLC is an
        // error.
        if (plc.dataBlocks.count(db) != 0) {
            throw FileError{"data block " + std::to_string(db) + " is described twice"};
        }
        plc.dataBlocks[db].assign(size, 0);
    }

    // DB<n>.<byte>, I<byte>, Q<byte> or M<byte>.
    static Location LocationOf(const std::string& word) {
        // Example: DB5.12 becomes data block 5, byte 12, and M10 becomes markers byte 10; DB
        // without a dot is reported separately.
        const std::string text = Lower(word);
        Location where;
        std::string byte;
        // Tested first, so a DB prefix never reaches the single-letter area cases.
        if (text.rfind("db", 0) == 0) {
            const size_t dot = text.find('.');
            if (dot == std::string::npos) {
                throw FileError{"location '" + word + "' needs a byte: DB<n>.<byte>"};
            }
            where.db = static_cast<int>(
                IntegerIn(text.substr(2, dot - 2), "data block", 1, kLargestDataBlock));
            byte = text.substr(dot + 1);
        } else if (!text.empty() && (text[0] == 'i' || text[0] == 'q' || text[0] == 'm')) {
            where.area = text[0] == 'i'   ? Area::Inputs
                         : text[0] == 'q' ? Area::Outputs
                                          : Area::Markers;
            byte = text.substr(1);
        } else {
            throw FileError{"location '" + word +
                            "' is none of DB<n>.<byte>, I<byte>, Q<byte>, M<byte>"};
        }
        where.byte = static_cast<int>(IntegerIn(byte, "byte address", 0, 65535));
        return where;
    }

    // The memory a value of size bytes at where lands in; the value must fit inside it.
    uint8_t* Place(PlcImage& plc, int mpi, const Location& where, int size,
                   const std::string& what) {
        // Inputs is the starting choice, so the Area::Inputs case needs no assignment.
        std::vector<uint8_t>* memory = &plc.inputs;
        std::string name = "inputs";
        switch (where.area) {
            case Area::Inputs:
                break;
            case Area::Outputs:
                memory = &plc.outputs;
                name = "outputs";
                break;
            case Area::Markers:
                memory = &plc.markers;
                name = "markers";
                break;
            case Area::DataBlock: {
                const auto found = plc.dataBlocks.find(where.db);
                if (found == plc.dataBlocks.end()) {
                    throw FileError{"data block " + std::to_string(where.db) +
                                    " is not described on PLC " + std::to_string(mpi) +
                                    " (add 'db " + std::to_string(where.db) + " <bytes>' first)"};
                }
                memory = &found->second;
                name = "data block " + std::to_string(where.db);
                break;
            }
        }
        // Example: byte 62 with size 4 in a 64-byte area gives 66 > 64 and fails, while byte 60
        // fits exactly.
        if (where.byte + size > static_cast<int>(memory->size())) {
            throw FileError{
                what + " at byte " + std::to_string(where.byte) + " runs past the end of " + name +
                " (" + std::to_string(memory->size()) + " bytes) on PLC " + std::to_string(mpi)};
        }
        // Points into the vector's storage, so it is good only until that area or block is
        // resized.
        return memory->data() + where.byte;
    }

    // The form used while reading lines, for the current PLC.
    uint8_t* Place(const Location& where, int size, const std::string& what) {
        return Place(Current(), currentMpi_, where, size, what);
    }

    void Value(const std::vector<std::string>& words, ValueType type) {
        Expect(words, 3, "<type> <location> <value>");
        const Location where = LocationOf(words[1]);
        const double value = ValueOf(type, words[2]);
        // Memory is touched only after the location and the value have both parsed, so a bad line
        // writes nothing.
        EncodeValue(type, value, Place(where, SizeOf(type), NameOf(type)));
    }

    // The PLC's stored form: maximum length, current length, characters.
    void String(const std::vector<std::string>& words) {
        Expect(words, 4, "string <location> <maximum length 1..254> \"<text>\"");
        const Location where = LocationOf(words[1]);
        // Capped at 254 so both header bytes fit a uint8_t; the string takes maximum + 2 bytes.
        const int maximum = static_cast<int>(IntegerIn(words[2], "maximum length", 1, 254));
        const std::string& quoted = words[3];
        // WordsOf gives a closing quote to any word that opens one, so checking the opening quote
        // is enough.
        if (quoted.size() < 2 || quoted.front() != '"') {
            throw FileError{"the text of a string goes in double quotes"};
        }
        const std::string text = quoted.substr(1, quoted.size() - 2);
        if (static_cast<int>(text.size()) > maximum) {
            throw FileError{"text of " + std::to_string(text.size()) +
                            " characters is longer than the maximum length " +
                            std::to_string(maximum)};
        }
        // Example: string DB1.0 10 "abc" takes 12 bytes: 10, 3, then abc followed by seven zero
        // bytes.
        uint8_t* bytes = Place(where, maximum + 2, "string");
        bytes[0] = static_cast<uint8_t>(maximum);
        bytes[1] = static_cast<uint8_t>(text.size());
        std::memset(bytes + 2, 0, static_cast<size_t>(maximum));
        std::memcpy(bytes + 2, text.data(), text.size());
    }

    void Bytes(const std::vector<std::string>& words) {
        if (words.size() < 3) throw FileError{"expected: bytes <location> <hex byte> ..."};
        const Location where = LocationOf(words[1]);
        std::vector<uint8_t> bytes;
        for (size_t i = 2; i < words.size(); ++i) {
            const std::string& word = words[i];
            char* end = nullptr;
            // Each word is one or two hex digits with no prefix or sign: ff and 7 pass, while 0x1
            // and 100 do not.
            const unsigned long value = std::strtoul(word.c_str(), &end, 16);
            if (word.empty() || word.size() > 2 || *end != '\0' ||
                !std::isxdigit(static_cast<unsigned char>(word[0]))) {
                throw FileError{"'" + word + "' is not a hexadecimal byte (00..FF)"};
            }
            bytes.push_back(static_cast<uint8_t>(value));
        }
        // The bytes are written as one run, so the whole run must fit from the location on.
        std::memcpy(Place(where, static_cast<int>(bytes.size()), "bytes"), bytes.data(),
                    bytes.size());
    }

    // Counters allow only the integer types; ramps also accept real.
    ValueType AnimatedType(const std::string& word, bool integersOnly) {
        ValueType type;
        if (!TypeOf(Lower(word), type) || (integersOnly && type == ValueType::Real)) {
            throw FileError{std::string("'") + word + "' is not a type" +
                            (integersOnly ? " a counter can have (byte word int dword dint)"
                                          : " (byte word int dword dint real)")};
        }
        return type;
    }

    void Counter(const std::vector<std::string>& words) {
        Expect(words, 4, "counter <type> <location> <milliseconds per step>");
        Animation counter;
        counter.kind = Animation::Kind::Counter;
        counter.type = AnimatedType(words[1], true);
        counter.where = LocationOf(words[2]);
        // One step per period, from 1 ms up to 86400000 ms (a day).
        counter.periodMs = IntegerIn(words[3], "milliseconds per step", 1, 86400000);
        // Placed now for an early error, and placed again in Finish once all sizes are known.
        Place(counter.where, SizeOf(counter.type), NameOf(counter.type));
        counter.fileLine = line;
        Current().animations.push_back(counter);
    }

    void Ramp(const std::vector<std::string>& words) {
        Expect(words, 6, "ramp <type> <location> <low> <high> <period in milliseconds>");
        Animation ramp;
        ramp.kind = Animation::Kind::Ramp;
        ramp.type = AnimatedType(words[1], false);
        ramp.where = LocationOf(words[2]);
        ramp.low = ValueOf(ramp.type, words[3]);
        ramp.high = ValueOf(ramp.type, words[4]);
        // The period runs from 2 ms to 86400000 ms.
        ramp.periodMs = IntegerIn(words[5], "period", 2, 86400000);
        Place(ramp.where, SizeOf(ramp.type), NameOf(ramp.type));
        ramp.fileLine = line;
        Current().animations.push_back(ramp);
    }

    Plant& plant_;
    PlcImage* current_ = nullptr;
    int currentMpi_ = -1;
};

}  // namespace

// Fills a local Plant and moves it into plant only on success, so a failed parse leaves the
// caller's plant as it was.
bool ParsePlant(const std::string& text, Plant& plant, std::string& error) {
    Plant parsed;
    PlantReader reader(parsed);
    std::istringstream lines(text);
    std::string line;
    try {
        while (std::getline(lines, line)) {
            // Counted before the line is parsed, so an exception reports this line's number.
            ++reader.line;
            // Drops the carriage return of CRLF line endings.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::vector<std::string> words = WordsOf(line);
            // Blank and comment-only lines give no words and are skipped.
            if (!words.empty()) reader.Line(words);
        }
    } catch (const FileError& problem) {
        error = "line " + std::to_string(reader.line) + ": " + problem.message;
        return false;
    }
    std::string problem;
    // An animation error points at the animation's own line, not at the last line read.
    if (const int badLine = reader.Finish(problem); badLine != 0) {
        error = "line " + std::to_string(badLine) + ": " + problem;
        return false;
    }
    plant = std::move(parsed);
    return true;
}

}  // namespace plant
