// libFuzzer harness: the S7 client of the Ethernet PLC library against a PLC whose every byte
// comes from the input, through the in-memory transport: the connect (ISO connection and
// set-up), then up to four reads and writes. The first four bytes choose the calls (0: stop;
// bit 7: a write; bit 6 of a read: a job of several items; the rest: the bytes), the others are
// what the PLC sends. Whatever it sends, a read writes nothing past the bytes asked, nothing at
// all unless it succeeds, nothing into an item the PLC refused, and the client never holds a
// PDU beyond what it asked for.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "backends/ethernet/memory_transport.h"
#include "backends/ethernet/s7_client.h"
#include "fuzz_require.h"
#include "s7comm/tsap.h"

namespace {

constexpr size_t kCalls = 4;
constexpr size_t kGuard = 16;
constexpr uint8_t kFill = 0xA5;

bool Untouched(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == kFill; });
}

// A job of up to kMaxItems items of 1..8 bytes, as many as the limits let through, each with
// a guard after it in one buffer.
void ReadSeveral(s7ethernet::S7Client& client, uint8_t call) {
    using namespace s7ethernet;
    constexpr size_t kItemRoom = 8 + kGuard;
    static uint8_t buffer[kGuard + s7comm::kMaxItems * kItemRoom];
    std::array<s7comm::Item, s7comm::kMaxItems> items{};
    std::array<std::span<uint8_t>, s7comm::kMaxItems> destinations{};
    std::array<uint8_t, s7comm::kMaxItems> codes{};
    size_t count = std::min<size_t>(2 + (call & 0x1Fu), s7comm::kMaxItems);
    for (size_t i = 0; i < count; ++i) {
        items[i].count = static_cast<uint16_t>(1 + (call + i * 3) % 8);
        items[i].area = i % 2 == 0 ? s7comm::Area::Markers : s7comm::Area::DataBlock;
        items[i].dbNumber = i % 2 == 0 ? 0 : static_cast<uint16_t>(i);
        items[i].byteAddress = static_cast<uint32_t>(i * 16);
        destinations[i] = std::span<uint8_t>(buffer + kGuard + i * kItemRoom, items[i].count);
    }
    count = s7comm::ReadItemsThatFit(std::span(items).first(count), client.limits());
    if (count == 0) return;
    std::memset(buffer, kFill, sizeof buffer);
    const ClientFailure failure =
        client.ReadItems(std::span(items).first(count), std::span(destinations).first(count),
                         std::span(codes).first(count), 1000);
    Require(Untouched(std::span(buffer, kGuard)), "bytes before the first item written");
    for (size_t i = 0; i < count; ++i) {
        const std::span<uint8_t> after(destinations[i].data() + destinations[i].size(),
                                       kItemRoom - destinations[i].size());
        Require(Untouched(after), "bytes past an item's length written");
        if (!failure.Ok() || codes[i] != s7comm::return_code::kSuccess) {
            Require(Untouched(destinations[i]), "a failed or refused item written");
        }
    }
    if (failure.outcome != Outcome::Done && failure.outcome != Outcome::Refused) client.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace s7ethernet;
    if (size < kCalls) return 0;
    const std::span<const uint8_t> calls(data, kCalls);
    MemoryTransport transport(
        std::span<const uint8_t>(data + kCalls, size - kCalls),
        (calls[0] & 0x40) != 0 ? MemoryTransport::AtEnd::Silence : MemoryTransport::AtEnd::Close);
    S7Client client(transport);
    const ConnectTarget target{"127.0.0.1", 102,
                               *s7comm::RemoteTsap(s7comm::ConnectionType::PG, 0, 2), 1000};
    if (!client.Connect(target).Ok()) {
        Require(!client.connected() && client.LargestRead() == 0, "a failed connect kept");
        return 0;
    }
    Require(
        client.agreedPdu() >= s7comm::kSmallestPdu && client.agreedPdu() <= s7comm::kRequestedPdu,
        "an agreed PDU out of bounds");
    Require(client.LargestRead() > 0 && client.LargestRead() < s7comm::kRequestedPdu,
            "a read limit beyond the PDU");
    static uint8_t buffer[kGuard + 512 + kGuard];
    for (const uint8_t call : calls) {
        if (call == 0 || !client.connected()) break;
        const bool write = (call & 0x80) != 0;
        if (!write && (call & 0x40) != 0) {
            ReadSeveral(client, call);
            continue;
        }
        size_t count = size_t{call & 0x3Fu} * 8 + 1;
        count = std::min(count, write ? client.LargestWrite() : client.LargestRead());
        s7comm::Item item;
        item.count = static_cast<uint16_t>(count);
        item.area = s7comm::Area::Markers;
        item.byteAddress = call;
        std::memset(buffer, kFill, sizeof buffer);
        const std::span<uint8_t> bytes(buffer + kGuard, count);
        const ClientFailure failure =
            write ? client.Write(item, bytes, 1000) : client.Read(item, bytes, 1000);
        Require(Untouched(std::span(buffer, kGuard)), "bytes before the buffer written");
        Require(Untouched(std::span(buffer + kGuard + count, sizeof buffer - kGuard - count)),
                "bytes past the asked length written");
        if (!failure.Ok() && !write) Require(Untouched(bytes), "a failed read wrote data");
        if (failure.outcome != Outcome::Done && failure.outcome != Outcome::Refused) client.Close();
    }
    return 0;
}
