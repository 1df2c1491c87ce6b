// The soft PLC's S7 server fed a client's bytes from the fuzz input, without sockets: the
// session of one connection (sim/soft_plc/server/session.h) over a CPU with a small memory.
// Every answer it sends must be well-formed S7 over ISO-on-TCP within the agreed PDU.
//
// Input: one control byte, then the client's bytes. Bit 0 of the control byte puts a valid
// connection request and setup in front (so that the fuzzer spends its time on jobs); the
// other bits choose how many bytes each receive hands over (1 to 128).
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "s7comm/s7comm.h"
#include "soft_plc/server/session.h"

namespace {

// Markers and one data block of the CPU; everything else is refused as a CPU refuses it.
class SmallCpu : public s7server::ServedCpu {
  public:
    bool Answering() override { return true; }
    bool Serves(int rack, int slot) override { return rack == 0 && slot == 2; }

    uint8_t Read(const s7comm::Item& item, std::span<uint8_t> bytes) override {
        std::span<uint8_t> memory;
        const uint8_t code = Locate(item, bytes.size(), memory);
        if (code == s7comm::return_code::kSuccess)
            std::copy(memory.begin(), memory.end(), bytes.begin());
        return code;
    }

    uint8_t Write(const s7comm::Item& item, std::span<const uint8_t> bytes) override {
        std::span<uint8_t> memory;
        const uint8_t code = Locate(item, bytes.size(), memory);
        if (code == s7comm::return_code::kSuccess)
            std::copy(bytes.begin(), bytes.end(), memory.begin());
        return code;
    }

  private:
    uint8_t Locate(const s7comm::Item& item, size_t count, std::span<uint8_t>& memory) {
        std::span<uint8_t> area;
        if (item.area == s7comm::Area::Markers) {
            area = markers_;
        } else if (item.area == s7comm::Area::DataBlock && item.dbNumber == 1) {
            area = dataBlock_;
        } else {
            return s7comm::return_code::kObjectMissing;
        }
        if (item.byteAddress > area.size() || count > area.size() - item.byteAddress) {
            return s7comm::return_code::kAddressOutOfRange;
        }
        memory = area.subspan(item.byteAddress, count);
        return s7comm::return_code::kSuccess;
    }

    std::array<uint8_t, 2048> markers_{};
    std::array<uint8_t, 64> dataBlock_{};
};

// A connection request for rack 0, slot 2 and a setup asking 480 bytes.
constexpr uint8_t kHandshake[] = {
    0x03, 0x00, 0x00, 0x16, 0x11, 0xE0, 0x00, 0x00, 0x00, 0x05, 0x00, 0xC0, 0x01, 0x0A, 0xC1, 0x02,
    0x01, 0x00, 0xC2, 0x02, 0x01, 0x02, 0x03, 0x00, 0x00, 0x19, 0x02, 0xF0, 0x80, 0x32, 0x01, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x01, 0x00, 0x01, 0x01, 0xE0};

// Checks what the session sends: whole TPKT frames, each a TPDU that decodes, and the data
// TPDUs of an answer adding up to one S7 PDU within the agreed size.
void CheckAnswer(std::span<const uint8_t> sent, uint16_t agreedPdu) {
    std::array<uint8_t, s7comm::kRequestedPdu> storage{};
    s7comm::Reassembler pdu(storage);
    pdu.Start(agreedPdu != 0 ? agreedPdu : s7comm::kRequestedPdu);
    bool data = false;
    while (!sent.empty()) {
        size_t length = 0;
        if (sent.size() < s7comm::kTpktHeaderSize ||
            !s7comm::DecodeTpktHeader(sent.first(s7comm::kTpktHeaderSize), s7comm::kLargestFrame,
                                      length)
                 .Ok() ||
            length > sent.size()) {
            std::abort();
        }
        const std::span<const uint8_t> frame = sent.first(length);
        s7comm::Tpdu tpdu;
        if (!s7comm::DecodeTpdu(frame, tpdu).Ok()) std::abort();
        if (tpdu.kind == s7comm::TpduKind::Data) {
            data = true;
            if (!pdu.Add(frame).Ok()) std::abort();
        }
        sent = sent.subspan(length);
    }
    if (!data) return;
    s7comm::Pdu decoded;
    if (!pdu.Complete() || !s7comm::DecodePdu(pdu.Pdu(), decoded).Ok()) std::abort();
    if (decoded.header.rosctr != s7comm::Rosctr::Ack &&
        decoded.header.rosctr != s7comm::Rosctr::AckData) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static SmallCpu cpu;
    static std::atomic<uint64_t> requests{0};
    static s7server::Session session(cpu, {}, requests);
    session.Reset();

    const uint8_t control = data[0];
    const size_t chunk = (control >> 1) + 1u;
    std::vector<uint8_t> input;
    if ((control & 1) != 0) input.assign(std::begin(kHandshake), std::end(kHandshake));
    input.insert(input.end(), data + 1, data + size);

    std::span<const uint8_t> left(input);
    while (!left.empty()) {
        const std::span<const uint8_t> pending = session.Pending();
        if (!pending.empty()) {
            CheckAnswer(pending, session.AgreedPdu());
            session.Sent(pending.size());
            if (session.CloseWhenSent()) break;
            continue;
        }
        const std::span<uint8_t> space = session.ReceiveSpace();
        if (space.empty()) std::abort();  // nothing pending, nothing to close: it must read
        const size_t count = std::min({space.size(), chunk, left.size()});
        std::copy_n(left.begin(), count, space.begin());
        left = left.subspan(count);
        const s7server::Session::Step step = session.Received(count);
        if (step == s7server::Session::Step::Close) {
            session.Reset();  // the next bytes as a new connection
        } else if (step == s7server::Session::Step::Answer && session.Pending().empty()) {
            std::abort();
        }
    }
    return 0;
}
