// libFuzzer harness: the S7 client of the Ethernet PLC library against a PLC whose every byte
// comes from the input, through the in-memory transport: the connect (ISO connection and
// set-up), then up to four reads and writes. The first four bytes choose the calls (0: stop;
// bit 7: a write; the rest times 4: the bytes), the others are what the PLC sends.
// Whatever it sends, a read writes nothing past the bytes asked, nothing at all unless it
// succeeds, and the client never holds a PDU beyond what it asked for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "backends/ethernet/memory_transport.h"
#include "backends/ethernet/s7_client.h"
#include "s7comm/tsap.h"

namespace {

constexpr size_t kCalls = 4;
constexpr size_t kGuard = 16;
constexpr uint8_t kFill = 0xA5;

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "s7_client_fuzzer: %s\n", what);
    std::abort();
}

bool Untouched(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == kFill; });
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
