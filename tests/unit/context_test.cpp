// The instance state block and its reset.
#include <gtest/gtest.h>

#include <cstring>

#include "context/context_access.h"
#include "plc/station_manager.h"
#include "zelmpi/results.h"

namespace {

using namespace zelmpi;

TEST(ResetStations, ClearsTheStationPartOnlyWhateverTheBlockHeld) {
    DriverContext context;
    // Every byte starts as 0xEE, so a field that ResetStations leaves alone still reads 0xEE
    // afterwards, while each field it sets shows its own value.
    std::memset(&context, 0xEE, sizeof context);
    ResetStations(context);
    for (uint8_t slot : context.SlotTable) EXPECT_EQ(slot, 2);
    for (const PlcEntry& entry : context.PlcTable) {
        EXPECT_EQ(entry.plc, 0);
        EXPECT_EQ(entry.status, DRV_OFFLINE);
    }
    EXPECT_EQ(context.activePlc, 0);
    EXPECT_EQ(context.plcCount, 0);
    EXPECT_FALSE(IsShutDown(context));
    EXPECT_EQ(context.floatOddAddress, 0xEE);
    EXPECT_EQ(context.longDb, 0xEE);
    const auto* raw = reinterpret_cast<const unsigned char*>(&context);
    // The first 34 bytes of the block, which the message calls COM port bytes, must also keep the
    // 0xEE fill through the reset.
    for (size_t i = 0; i < 34; ++i) EXPECT_EQ(raw[i], 0xEE) << "COM port byte " << i;
}

}  // namespace
