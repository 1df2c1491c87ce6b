// zelhost check: every tag of a list through OP_PARSE and OP_CHECK_SIZE, the lint for a tag
// database. Refusals are reported compiler-style, "FILE:LINE: ...", with the module's line.
#include "commands/session.h"
#include "output/json_writer.h"
#include "tags/address_meaning.h"

namespace zelhost {

namespace {

// Writes the module's address record field by field as JSON numbers.
void WriteRecord(JsonWriter& json, const zelmpi::TagAddress& address) {
    json.BeginObject()
        .Key("plc")
        .Number(address.plc)
        .Key("accessCode")
        .Number(address.accessCode)
        .Key("packedAddress")
        .Number(address.packedAddress)
        .Key("bitNumber")
        .Number(address.bitNumber)
        .Key("width")
        .Number(address.width)
        .EndObject();
}

// One object per tag is written. Accepted tags get their meaning and record, refused tags get the
// module's reason, and every tag carries its log lines. The totals come last, with accepted
// computed as the tag count minus refused in 64-bit arithmetic.
void WriteJsonReport(Session& session, const std::string& fileName,
                     const std::vector<DefinedTag>& tags, int refused) {
    JsonWriter json;
    json.BeginObject().Key("file").String(fileName).Key("tags").BeginArray();
    for (const DefinedTag& tag : tags) {
        json.BeginObject()
            .Key("name")
            .String(tag.tagEntry.name)
            .Key("line")
            .Number(tag.tagEntry.line)
            .Key("address")
            .String(tag.tagEntry.address)
            .Key("type")
            .String(TypeName(tag.tagEntry.type))
            .Key("count")
            .Number(tag.tagEntry.count)
            .Key("accepted")
            .Bool(tag.accepted);
        if (tag.accepted) {
            json.Key("meaning").String(AddressMeaning(tag.address)).Key("record");
            WriteRecord(json, tag.address);
        } else {
            json.Key("refusal").String(tag.refusal);
        }
        json.Key("log").BeginArray();
        for (const std::string& line : tag.moduleLines) json.String(line);
        json.EndArray().EndObject();
    }
    json.EndArray()
        .Key("accepted")
        .Number(static_cast<int64_t>(tags.size()) - refused)
        .Key("refused")
        .Number(refused)
        .EndObject();
    std::fprintf(session.out, "%s\n", json.Text().c_str());
}

}  // namespace

int RunCheck(Session& session, const std::string& fileName, const TagList& list) {
    StartInstance(session);
    std::vector<DefinedTag> tags;
    tags.reserve(list.tags.size());
    int refused = 0;
    // Every tag is defined even after a refusal, so one run reports them all.
    for (const TagEntry& tagEntry : list.tags) {
        tags.push_back(session.host.Define(tagEntry));
        KeepQuotedLines(session, tags.back().moduleLines);
        if (!tags.back().accepted) ++refused;
    }
    if (Json(session)) {
        WriteJsonReport(session, fileName, tags, refused);
    } else {
        // Text mode prints only the refusals, then a summary such as "tags.txt: 5 tags, 4
        // accepted, 1 refused".
        for (const DefinedTag& tag : tags) {
            if (!tag.accepted) PrintRefusal(session.out, fileName, tag);
        }
        std::fprintf(session.out, "%s: %zu tags, %zu accepted, %d refused\n", fileName.c_str(),
                     tags.size(), tags.size() - static_cast<size_t>(refused), refused);
    }
    std::fflush(session.out);
    EndInstance(session);
    // A single refusal makes the whole run exit with kExitRefused.
    return refused == 0 ? kExitOk : kExitRefused;
}

}  // namespace zelhost
