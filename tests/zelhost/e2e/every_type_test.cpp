// Every value type zelhost knows, typed as a user types it, written through the module with
// zelhost's own loader and host code, read back and shown: its parsing, its layout in the
// host's value array, the operation it picks and its formatting. The PLC's bytes of every kind
// are the module's end-to-end tests' (tests/e2e). One instance and one PLC connection for the
// whole table.
#include <gtest/gtest.h>

#include <vector>

#include "host/host.h"
#include "host/log_router.h"
#include "host/module_loader.h"
#include "s7_standin.h"
#include "tags/values.h"

namespace {

using namespace zelhost;

constexpr const char* kPlant =
    "plc 1\n"
    "db 10 256\n";

struct TypeCase {
    const char* address;
    ValueType type;
    std::vector<const char*> values;  // as typed
    std::vector<const char*> shown;   // as read back
};

TEST(EveryValueType, IsWrittenThroughTheModuleAndShownAsReadBack) {
    std::string error;
    bool missingEntry = false;
    const ZelMainFunction zelMain = LoadModuleEntry(ZELMPI_MODULE, error, missingEntry);
    ASSERT_NE(zelMain, nullptr) << error;
    char message[256] = "";
    ASSERT_EQ(S7StandinLoadText(kPlant, message, static_cast<int>(sizeof message)), 0) << message;

    LogRouter log;
    Host host(zelMain, log);
    ASSERT_TRUE(host.AllocateContext(host.Describe().contextSize, error)) << error;
    ASSERT_EQ(host.Start({1, 1, 100}), zelmpi::DRV_OK);

    const TypeCase cases[] = {
        {"01DW010002003", ValueType::Bit, {"1"}, {"1"}},
        {"01QB0004", ValueType::Byte, {"0x81"}, {"129"}},
        {"01MB0020", ValueType::Byte, {"1", "2", "3"}, {"1", "2", "3"}},
        {"01DW0100030", ValueType::Word, {"4660"}, {"4660"}},
        {"01DW0100050", ValueType::Int16, {"-2"}, {"-2"}},
        {"01DD0100060", ValueType::Int32, {"-123456789"}, {"-123456789"}},
        {"01DD0100072", ValueType::Uint32, {"4000000000"}, {"4000000000"}},
        {"01DF0100100", ValueType::Float, {"1e-3", "-1.75"}, {"0.001", "-1.75"}},
        {"01DS010012010", ValueType::String, {"Pump"}, {"\"Pump\""}},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.address);
        TagEntry tagEntry;
        tagEntry.address = c.address;
        tagEntry.type = c.type;
        tagEntry.count = static_cast<int>(c.values.size());
        const DefinedTag tag = host.Define(tagEntry);
        ASSERT_TRUE(tag.accepted) << tag.refusal;

        ValueArray written(host.PayloadBytes(tag));
        const size_t first = host.FirstElement(tag);
        for (size_t i = 0; i < c.values.size(); ++i) {
            HostValue value;
            ASSERT_TRUE(ParseValue(c.type, c.values[i], value, error)) << error;
            StoreValue(c.type, value, written, first + i);
        }
        EXPECT_EQ(host.Write(tag, written), zelmpi::DRV_OK);
        EXPECT_TRUE(written.GuardIntact());

        ValueArray back(host.PayloadBytes(tag));
        ASSERT_EQ(host.Read(tag, back), zelmpi::DRV_OK);
        EXPECT_TRUE(back.GuardIntact());
        const size_t chars = host.CharsToShow(tag);
        for (size_t i = 0; i < c.shown.size(); ++i) {
            EXPECT_EQ(FormatValue(c.type, back, first + i, chars), c.shown[i]) << "element " << i;
        }
    }
    EXPECT_EQ(host.StateOfPlc(1), PlcState::Online);
    EXPECT_TRUE(host.Shutdown(5000, {}));
    EXPECT_EQ(host.StateOfPlc(1), PlcState::ShutDown);
}

}  // namespace
