// StringTagLength: the length a string tag's address declares, read from the transfer block.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "addressing/string_tag_length.h"
#include "shared/string_length_cases.h"
#include "zelmpi/zelmpi.h"

namespace {

using namespace zelmpi;

int LengthDeclaredBy(const char* addressText, bool longDb) {
    DriverContext context{};
    context.longDb = longDb ? 1 : 0;
    TagTransfer transfer{};
    transfer.addressText = addressText;
    DriverRequest request{&context, OP_READ_BLOCK, 0, 0, &transfer};
    return StringTagLength(&request);
}

TEST(StringTagLength, ReadsTheTwoLengthPositionsOfEitherLayout) {
    using string_length_cases::Case;
    std::vector<Case> cases(std::begin(string_length_cases::kCases),
                            std::end(string_length_cases::kCases));
    cases.push_back({nullptr, false, 0});  // no text at all
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address == nullptr ? "(null)" : c.address) +
                     (c.longDb ? " long" : ""));
        // A buffer of exactly the text and its NUL: the sanitizer build sees any read past it.
        std::unique_ptr<char[]> exact;
        if (c.address != nullptr) {
            const size_t size = std::strlen(c.address) + 1;
            exact = std::make_unique<char[]>(size);
            std::memcpy(exact.get(), c.address, size);
        }
        EXPECT_EQ(LengthDeclaredBy(exact.get(), c.longDb), c.expected);
    }
}

// Whatever lies after the text's NUL is no part of it, even digits where the length would be.
TEST(StringTagLength, StopsAtTheEndOfAShortText) {
    using namespace std::literals;
    const std::pair<std::string_view, bool> cases[] = {
        {"01DS010002\0"
         "55"sv,
         false},
        {"01DS0100020\0"
         "55"sv,
         false},
        {"01DS1234002\0"
         "55"sv,
         true},
        {"01DS12340020\0"
         "55"sv,
         true},
    };
    for (const auto& [text, longDb] : cases) {
        SCOPED_TRACE(std::string(text.substr(0, text.find('\0'))) + (longDb ? " long" : ""));
        EXPECT_EQ(LengthDeclaredBy(text.data(), longDb), 0);
    }
}

}  // namespace
