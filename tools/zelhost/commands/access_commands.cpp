// zelhost read and write: one access to one tag, in an instance started as poll starts it.
// A write reads the tag back in the same instance, since each zelhost run simulates its
// plant afresh: that is where the user sees what reached the PLC.
#include "commands/session.h"
#include "output/json_writer.h"
#include "output/value_json.h"
#include "tags/address_meaning.h"
#include "tags/values.h"

namespace zelhost {

namespace {

// The element limit applies to every type, and bit and string tags are also held to count 1. For
// example, word with count 3 passes, while bit with count 2 is refused with "a bit tag has count
// 1".
bool CountFitsType(ValueType type, int count) {
    if (count > kMaxElementCount) {
        ReportError("at most " + std::to_string(kMaxElementCount) + " values at a time");
        return false;
    }
    if (count == 1 || (type != ValueType::Bit && type != ValueType::String)) return true;
    ReportError("a " + std::string(TypeName(type)) + " tag has count 1: one value at a time");
    return false;
}

// The type the user gave, or the one the address names; then the count for it. On failure,
// failureStatus tells a usage error from an address the module refuses.
bool ResolveType(Session& session, TagEntry& tagEntry, int& failureStatus) {
    // Usage is the default failure; only a refusal by the module itself raises it to kExitRefused.
    failureStatus = kExitUsage;
    if (session.options.type) {
        tagEntry.type = *session.options.type;
    } else if (const auto named = TypeOfAddress(tagEntry.address, session.host.LongDb())) {
        tagEntry.type = *named;
    } else {
        // An address whose kind zelhost cannot tell is mostly one the module refuses: its own
        // refusal says more than a question for the type.
        TagEntry probe = tagEntry;
        // The probe is defined as a single word only so that the module parses the address and
        // gives its own reason. tagEntry itself stays untyped.
        probe.type = ValueType::Word;
        probe.count = 1;
        const DefinedTag defined = session.host.Define(probe);
        KeepQuotedLines(session, defined.moduleLines);
        if (!defined.accepted) {
            ReportError(tagEntry.address + ": " + defined.refusal);
            failureStatus = kExitRefused;
        } else {
            ReportError("cannot tell the type of " + tagEntry.address + "; give it with --type (" +
                        TypeNameList() + ")");
        }
        return false;
    }
    // The count can only be checked once the type is known.
    return CountFitsType(tagEntry.type, tagEntry.count);
}

bool ParseValues(const TagEntry& tagEntry, const std::vector<std::string>& texts,
                 std::vector<HostValue>& values) {
    // There is one value for each text, filled in order. The loop stops at the first bad text and
    // reports only that error, so values may be left partly filled on failure.
    values.resize(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string error;
        if (!ParseValue(tagEntry.type, texts[i], values[i], error)) {
            ReportError(error);
            return false;
        }
    }
    return true;
}

// OP_PARSE and OP_CHECK_SIZE; reports a refusal.
bool DefineTag(Session& session, const TagEntry& tagEntry, DefinedTag& tag) {
    // Both the accepted record and the refusal text come back in tag; the module's log lines are
    // kept either way.
    tag = session.host.Define(tagEntry);
    KeepQuotedLines(session, tag.moduleLines);
    if (tag.accepted) return true;
    ReportError(tagEntry.address + " (" + std::string(TypeName(tagEntry.type)) +
                "): " + tag.refusal);
    return false;
}

// good is false by default, so the empty Outcome used for a skipped read back counts as failed.
// texts and json run in parallel, one entry per element, for text and JSON output.
struct Outcome {
    int result = zelmpi::DRV_OK;
    bool good = false;  // answered OK and kept to its array
    std::vector<std::string> texts;
    std::vector<std::string> json;
};

// Reports how an access went, and when it went well the values shown: what was read, or
// what was written.
Outcome Conclude(Session& session, const char* what, const DefinedTag& tag, int result,
                 const ValueArray& values, const ValueArray& shown) {
    // The module's log is handed on before any of the reports below.
    session.host.PassOnLog();
    Outcome outcome;
    outcome.result = result;
    outcome.good = result == zelmpi::DRV_OK;
    if (!outcome.good)
        ReportError(std::string(what) + " " + tag.tagEntry.address + ": " + ResultName(result));
    // This check runs even after a DRV_OK result and turns the outcome bad. For a write, values is
    // the array given to the module and shown is the untouched copy, so the guard checked is
    // always the one the module could reach.
    if (!values.GuardIntact()) {
        ReportError("the module wrote past the " + std::to_string(values.size()) +
                    "-byte value array of " + tag.tagEntry.address);
        outcome.good = false;
    }
    if (!outcome.good) return outcome;
    // Elements are formatted from the host's first element onward. For example, with first 2 and
    // count 3, elements 2, 3 and 4 are shown.
    const size_t first = session.host.FirstElement(tag);
    const size_t chars = session.host.CharsToShow(tag);
    for (size_t i = 0; i < static_cast<size_t>(tag.tagEntry.count); ++i) {
        outcome.texts.push_back(FormatValue(tag.tagEntry.type, shown, first + i, chars));
        outcome.json.push_back(FormatValueJson(tag.tagEntry.type, shown, first + i, chars));
    }
    return outcome;
}

Outcome ReadOnce(Session& session, const DefinedTag& tag) {
    ValueArray values(session.host.PayloadBytes(tag));
    const int result = session.host.Read(tag, values);
    // For a read, the array the module filled is both guard-checked and shown.
    return Conclude(session, "read", tag, result, values, values);
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    // A space goes only between values, so {"1","2"} gives "1 2".
    for (const std::string& text : texts) joined += (joined.empty() ? "" : " ") + text;
    return joined;
}

void BeginJson(JsonWriter& json, const char* command, const DefinedTag& tag,
               const Outcome& outcome) {
    // The object is left open so that PrintWrite can add readBack before closing it. Values are
    // written raw because FormatValueJson already yields JSON text, such as null or a quoted
    // string.
    json.BeginObject()
        .Key("command")
        .String(command)
        .Key("address")
        .String(tag.tagEntry.address)
        .Key("meaning")
        .String(AddressMeaning(tag.address))
        .Key("type")
        .String(TypeName(tag.tagEntry.type))
        .Key("count")
        .Number(tag.tagEntry.count)
        .Key("result")
        .String(ResultName(outcome.result))
        .Key("values")
        .BeginArray();
    for (const std::string& value : outcome.json) json.Raw(value);
    json.EndArray();
}

std::string TypeLabel(const TagEntry& tagEntry) {
    std::string label(TypeName(tagEntry.type));
    // Count 3 of word gives "word[3]"; count 1 gives just "word".
    if (tagEntry.count > 1) label += "[" + std::to_string(tagEntry.count) + "]";
    return label;
}

void PrintRead(Session& session, const DefinedTag& tag, const Outcome& read) {
    // JSON output is printed even after a failure, carrying the result name and empty values. In
    // text mode a failure prints nothing here, since Conclude already reported it.
    if (Json(session)) {
        JsonWriter json;
        BeginJson(json, "read", tag, read);
        std::fprintf(session.out, "%s\n", json.EndObject().Text().c_str());
    } else if (read.good) {
        std::fprintf(session.out, "%s %s = %s\n", tag.tagEntry.address.c_str(),
                     TypeLabel(tag.tagEntry).c_str(), Joined(read.texts).c_str());
    }
}

void PrintWrite(Session& session, const DefinedTag& tag, const Outcome& write,
                const Outcome& readBack) {
    if (Json(session)) {
        JsonWriter json;
        BeginJson(json, "write", tag, write);
        // There is a readBack object only after a good write; otherwise no read back was made.
        if (write.good) {
            json.Key("readBack").BeginObject().Key("result").String(ResultName(readBack.result));
            json.Key("values").BeginArray();
            for (const std::string& value : readBack.json) json.Raw(value);
            json.EndArray().EndObject();
        }
        std::fprintf(session.out, "%s\n", json.EndObject().Text().c_str());
    } else if (write.good) {
        std::fprintf(
            session.out, "%s %s := %s, read back: %s\n", tag.tagEntry.address.c_str(),
            TypeLabel(tag.tagEntry).c_str(), Joined(write.texts).c_str(),
            (readBack.good ? Joined(readBack.texts) : ResultName(readBack.result)).c_str());
    }
}

int WriteAndReadBack(Session& session, const TagEntry& tagEntry,
                     const std::vector<HostValue>& parsed) {
    DefinedTag tag;
    // The tag must be defined first because the string length comes from the defined tag.
    if (!DefineTag(session, tagEntry, tag)) return kExitRefused;
    const int length = session.host.StringLength(tag);
    // A string tag has count 1, so only parsed[0] holds text. For example, 12 characters into a
    // tag that holds 10 is a usage error, and the module is never asked.
    if (tagEntry.type == ValueType::String && parsed[0].text.size() > static_cast<size_t>(length)) {
        ReportError("the string has " + std::to_string(parsed[0].text.size()) + " characters; " +
                    tagEntry.address + " holds " + std::to_string(length));
        return kExitUsage;
    }
    ValueArray values(session.host.PayloadBytes(tag));
    const size_t first = session.host.FirstElement(tag);
    // Values are stored from the first element on, in the order typed.
    for (size_t i = 0; i < parsed.size(); ++i)
        StoreValue(tagEntry.type, parsed[i], values, first + i);
    const ValueArray written = values;  // the module may change the array it is given
    const int result = session.host.Write(tag, values);
    // The guard is checked on the array the module got, while the copy is shown, so the output
    // tells what was sent.
    const Outcome write = Conclude(session, "write", tag, result, values, written);
    // The tag is read back only after a good write. The exit status is ok only if both the write
    // and the read back went well.
    const Outcome readBack = write.good ? ReadOnce(session, tag) : Outcome{};
    PrintWrite(session, tag, write, readBack);
    return write.good && readBack.good ? kExitOk : kExitRefused;
}

}  // namespace

int RunRead(Session& session) {
    NoteLibraryCodes(session);
    // The instance starts before the type is resolved, because ResolveType may define a probe tag.
    StartInstance(session);
    TagEntry tagEntry;
    tagEntry.address = session.options.arguments[0];
    tagEntry.count = session.options.count;
    // Usage applies until the type is known, refused until the read succeeds, and ok after that.
    // The output is flushed and the instance ended on every path.
    int status = kExitUsage;
    DefinedTag tag;
    if (ResolveType(session, tagEntry, status)) {
        status = kExitRefused;
        if (DefineTag(session, tagEntry, tag)) {
            const Outcome read = ReadOnce(session, tag);
            PrintRead(session, tag, read);
            if (read.good) status = kExitOk;
        }
    }
    std::fflush(session.out);
    EndInstance(session);
    return status;
}

int RunWrite(Session& session) {
    // The arguments after the address are the values, and their number is the count, so several
    // values make a block; CountFitsType then refuses this for bit and string tags.
    const std::vector<std::string> texts(session.options.arguments.begin() + 1,
                                         session.options.arguments.end());
    TagEntry tagEntry;
    tagEntry.address = session.options.arguments[0];
    tagEntry.count = static_cast<int>(texts.size());
    std::vector<HostValue> parsed;
    // With the type given, bad values are refused before the instance starts.
    const bool typeGiven = session.options.type.has_value();
    int status = kExitUsage;
    // With --type given, a bad type, count or value returns before any instance starts.
    if (typeGiven &&
        (!ResolveType(session, tagEntry, status) || !ParseValues(tagEntry, texts, parsed))) {
        return status;
    }
    NoteLibraryCodes(session);
    StartInstance(session);
    // Without --type, resolving needs the running instance for its probe, so both steps happen
    // here instead; with --type they are already done.
    if (typeGiven ||
        (ResolveType(session, tagEntry, status) && ParseValues(tagEntry, texts, parsed))) {
        status = WriteAndReadBack(session, tagEntry, parsed);
    }
    std::fflush(session.out);
    EndInstance(session);
    return status;
}

}  // namespace zelhost
