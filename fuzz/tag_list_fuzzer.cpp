// libFuzzer harness: arbitrary bytes as a zelhost tag list. Every line is either a tag or one
// error; an accepted tag has a name, an address without control characters (a tab may stand
// inside quotes), and a count the type allows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_require.h"
#include "tags/tag_list.h"

namespace {

bool HasControlCharacter(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zelhost;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TagList list = ParseTagList(text);

    std::set<int> lines;
    std::set<std::string> names;
    for (const TagEntry& tag : list.tags) {
        Require(lines.insert(tag.line).second, "two tags on one line");
        Require(names.insert(tag.name).second, "a tag name twice");
        Require(!tag.name.empty() && !tag.address.empty(), "empty name or address");
        Require(!HasControlCharacter(tag.name) && !HasControlCharacter(tag.address),
                "a control character in a tag");
        Require(tag.count >= 1 && tag.count <= kMaxElementCount, "count");
        Require(tag.count == 1 || (tag.type != ValueType::Bit && tag.type != ValueType::String),
                "a bit or string tag with a count");
    }
    int previous = 0;
    for (const TagListError& error : list.errors) {
        Require(error.line > previous, "errors out of line order");
        Require(lines.count(error.line) == 0, "a line both a tag and an error");
        Require(!error.message.empty(), "an error without message");
        previous = error.line;
    }
    return 0;
}
