// Two instances on the one link of the simulated PLC library, from one thread: each reads its
// own PLC's value and writes to its own PLC, however they take turns.
#include <string>
#include <vector>

#include "e2e_host.h"

namespace e2e {
namespace {

using Lines = std::vector<std::string>;

// Reads DB 10 of a PLC straight from the simulator, bypassing the driver, most significant byte
// first; for example, {0xBE, 0xEF} gives 0xBEEF.
uint16_t PlcWord(int plc, int start) {
    uint8_t bytes[2] = {0, 0};
    EXPECT_EQ(S7StandinReadBytes(plc, S7_STANDIN_DATA_BLOCK, 10, start, 2, bytes), 0);
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

TEST(PlcInstances, EachInstanceReadsAndWritesItsOwnPlc) {
    S7StandinReset();
    const uint8_t plc2Word[] = {0x10, 0x02};
    const uint8_t plc3Word[] = {0x10, 0x03};
    ASSERT_EQ(S7StandinWriteBytes(2, S7_STANDIN_DATA_BLOCK, 10, 100, 2, plc2Word), 0);
    ASSERT_EQ(S7StandinWriteBytes(3, S7_STANDIN_DATA_BLOCK, 10, 100, 2, plc3Word), 0);
    Host first;
    Host second;
    ASSERT_EQ(first.Init(0), DRV_OK);
    ASSERT_EQ(second.Init(0), DRV_OK);
    TagTransfer firstValue = first.Define("02DW0100100", 1);
    TagTransfer secondValue = second.Define("03DW0100100", 1);
    TagTransfer firstTarget = first.Define("02DW0100102", 1);

    uint16_t value[1] = {0};
    // The two instances alternate on the one link, so each read must reconnect to its own PLC.
    ASSERT_EQ(first.Run(OP_READ_BLOCK, firstValue, 1, value), DRV_OK);
    EXPECT_EQ(value[0], 0x1002);
    ASSERT_EQ(second.Run(OP_READ_BLOCK, secondValue, 1, value), DRV_OK);
    EXPECT_EQ(value[0], 0x1003);

    CapturedLog log;
    // Since the second instance used the link last, the first one reloads the link with its own
    // list (MPI 2, slot 2) and selects it again before reading.
    ASSERT_EQ(first.Run(OP_READ_BLOCK, firstValue, 1, value), DRV_OK);
    EXPECT_EQ(value[0], 0x1002);
    EXPECT_EQ(log.Lines(),
              (Lines{"w95_s7: unload_tool() = 0", "w95_s7: load_tool(1, 0, [2 0 2 0]) = 0",
                     "w95_s7: select_station(1) = 0", "RavUDE : Connect to PLC 2 Success !",
                     "w95_s7: d_field_read(10, 100, 2) = 0 [10 02]"}));

    uint16_t newValue[1] = {0xBEEF};
    ASSERT_EQ(first.Run(OP_WRITE_BLOCK, firstTarget, 1, newValue), DRV_OK);
    EXPECT_EQ(PlcWord(2, 102), 0xBEEF);
    // PLC 3 holds 0 at byte 102, which shows the write went only to the instance's own PLC.
    EXPECT_EQ(PlcWord(3, 102), 0x0000);
}

}  // namespace
}  // namespace e2e
