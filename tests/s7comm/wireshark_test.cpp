// Wireshark reads our frames as well-formed S7comm: a capture of a whole conversation (connect,
// setup, reads and writes of several items, an answer in two fragments, a refusal, disconnect)
// is written as a pcap file and read by tshark, when this machine has it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "s7comm/s7comm.h"
#include "s7comm_test_support.h"

namespace s7comm_test {
namespace {

using namespace s7comm;

// A pcap file of raw IPv4 packets between a client port and port 102, with TCP sequence numbers
// that follow each side's bytes.
class PcapWriter {
  public:
    // Each call emits one packet: a 20-byte IPv4 header, a 20-byte TCP header without options,
    // then the payload, so total is 40 plus its size. seq is the sender's counter and ack the
    // peer's. After the client sends 22 bytes from 1000, the server's next packet acknowledges
    // 1022.
    void Add(bool fromClient, std::span<const uint8_t> payload) {
        uint32_t& seq = fromClient ? clientSeq_ : serverSeq_;
        const uint32_t ack = fromClient ? serverSeq_ : clientSeq_;
        Bytes packet;
        const size_t total = 40 + payload.size();
        const uint8_t client[4] = {127, 0, 0, 1}, server[4] = {127, 0, 0, 2};
        // The header is version 4 with a five-word header, identification 1, don't-fragment, TTL
        // 64 and protocol 6 (TCP). The checksum bytes at 10 and 11 stay zero until computed below.
        Put(packet, {0x45, 0x00, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total),
                     0x00, 0x01, 0x40, 0x00, 64, 6, 0, 0});
        packet.insert(packet.end(), fromClient ? client : server,
                      (fromClient ? client : server) + 4);
        packet.insert(packet.end(), fromClient ? server : client,
                      (fromClient ? server : client) + 4);
        uint32_t sum = 0;
        // The IPv4 header checksum sums the ten 16-bit big-endian words with the checksum still
        // zero. Carries are folded back into the low 16 bits, and the one's complement is stored.
        for (size_t i = 0; i < 20; i += 2)
            sum += static_cast<uint32_t>(packet[i] << 8 | packet[i + 1]);
        while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
        packet[10] = static_cast<uint8_t>(~sum >> 8);
        packet[11] = static_cast<uint8_t>(~sum);
        const uint16_t sourcePort = fromClient ? 49152 : 102,
                       destinationPort = fromClient ? 102 : 49152;
        Put16(packet, sourcePort);
        Put16(packet, destinationPort);
        Put32(packet, seq);
        Put32(packet, ack);
        // 0x50 sets a TCP header of five 32-bit words with no options. 0xFAF0 is the window, and
        // the urgent pointer stays zero.
        Put(packet, {0x50, 0x18, 0xFA, 0xF0, 0, 0, 0, 0});  // PSH, ACK; checksum not checked
        packet.insert(packet.end(), payload.begin(), payload.end());
        // seq advances only after it is written, so each packet carries the sequence number of its
        // own first byte.
        seq += static_cast<uint32_t>(payload.size());
        // Each record header holds a timestamp one second after the previous packet, zero
        // microseconds, and the captured and original lengths, which are equal since nothing is
        // cut.
        Put32Le(records_, ++time_);  // seconds
        Put32Le(records_, 0);
        Put32Le(records_, static_cast<uint32_t>(packet.size()));
        Put32Le(records_, static_cast<uint32_t>(packet.size()));
        records_.insert(records_.end(), packet.begin(), packet.end());
    }

    // The pcap global header is written little-endian: magic, version, zero time zone and
    // accuracy, snapshot length 65535 and a link type. The records then follow in the order Add
    // was called. It returns false if the stream failed.
    bool Write(const std::filesystem::path& path) const {
        Bytes file;
        Put32Le(file, 0xA1B2C3D4);
        Put(file, {2, 0, 4, 0});  // version 2.4
        Put32Le(file, 0);
        Put32Le(file, 0);
        Put32Le(file, 65535);
        Put32Le(file, 101);  // raw IP
        file.insert(file.end(), records_.begin(), records_.end());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
        return static_cast<bool>(out);
    }

  private:
    static void Put(Bytes& to, std::initializer_list<uint8_t> bytes) { to.insert(to.end(), bytes); }
    static void Put16(Bytes& to, uint16_t v) {
        Put(to, {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    }
    static void Put32(Bytes& to, uint32_t v) {
        Put16(to, static_cast<uint16_t>(v >> 16));
        Put16(to, static_cast<uint16_t>(v));
    }
    static void Put32Le(Bytes& to, uint32_t v) {
        Put(to, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                 static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
    }

    Bytes records_;
    // Fixed starting values give every run the same sequence numbers and timestamps.
    uint32_t clientSeq_ = 1000, serverSeq_ = 5000, time_ = 1'700'000'000;
};

// tshark's output for a capture, one line per packet; nothing when it fails.
std::optional<std::vector<std::string>> Tshark(const std::string& tshark,
                                               const std::filesystem::path& pcap,
                                               const std::string& arguments) {
    // Both paths are single-quoted for the shell and stderr is discarded, so only tshark's printed
    // lines reach the pipe.
    const std::string command =
        "'" + tshark + "' -r '" + pcap.string() + "' " + arguments + " 2>/dev/null";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::array<char, 512> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), pipe) != nullptr) {
        std::string text = line.data();
        if (!text.empty() && text.back() == '\n') text.pop_back();
        lines.push_back(text);
    }
    // A nonzero exit status yields nullopt, and the caller turns that into a skip or a failed
    // comparison.
    if (pclose(pipe) != 0) return std::nullopt;
    return lines;
}

TEST(Wireshark, ReadsOurFramesAsWellFormedS7comm) {
    // S7COMM_TSHARK is a build-time string holding tshark's path; it is empty when there is none.
    const std::string tshark = S7COMM_TSHARK;
    if (tshark.empty()) GTEST_SKIP() << "no tshark (scripts/setup.sh installs it)";
    // One buffer serves every frame. Each encoder overwrites it and returns the frame's size, and
    // send copies those bytes into the capture before the next encode.
    std::array<uint8_t, kLargestFrame> frame{};
    PcapWriter capture;
    const auto send = [&](bool fromClient, size_t size) {
        ASSERT_GT(size, 0u);
        capture.Add(fromClient, std::span(frame).first(size));
    };

    ConnectionParameters request;
    request.sourceReference = 1;
    request.tpduSizeCode = kTpduSizeCode;
    request.hasCallingTsap = request.hasCalledTsap = true;
    request.callingTsap = kLocalTsap;
    request.calledTsap = RemoteTsap(ConnectionType::PG, 0, 2).value();
    send(true, EncodeConnectionRequest(frame, request));
    send(false, EncodeConnectionConfirm(frame, ConfirmFor(request, 0x4431)));
    send(true, EncodeSetupRequest(frame, 1, {}));
    // The setup asks for 480 and the answer agrees on 240; the expected table checks both in its
    // last field.
    send(false, EncodeSetupAnswer(frame, 1, AgreeSetup({}, {1, 1, 240})));

    const Item items[] = {{TransportSize::Byte, 3, 1, Area::DataBlock, 0, 0},
                          {TransportSize::Bit, 1, 0, Area::Markers, 10, 2},
                          {TransportSize::Word, 2, 0, Area::Inputs, 4, 0}};
    send(true, EncodeReadRequest(frame, 2, items));
    const uint8_t bytes[] = {1, 2, 3}, bit[] = {1};
    const ItemData answers[] = {{return_code::kSuccess, bytes},
                                {return_code::kSuccess, bit},
                                {return_code::kAddressOutOfRange, {}}};
    // The answer in two data TPDUs.
    const size_t answerSize = EncodeReadAnswer(frame, 2, items, answers);
    // The answer must exceed its data-frame header plus 10 bytes, so that both fragments carry
    // part of the S7 PDU.
    ASSERT_GT(answerSize, kDataFrameHeaderSize + 10);
    // The PDU is copied out because EncodeDataFrame writes into frame, which would otherwise
    // overwrite the bytes it is given.
    const Bytes pdu(frame.begin() + kDataFrameHeaderSize,
                    frame.begin() + static_cast<long>(answerSize));
    // The first fragment is not marked last, so tshark decodes the S7 fields only in the
    // reassembled second packet, as the expected table shows.
    send(false, EncodeDataFrame(frame, std::span(pdu).first(10), false));
    send(false, EncodeDataFrame(frame, std::span(pdu).subspan(10), true));

    const uint8_t words[] = {0xBE, 0xEF, 0xCA, 0xFE};
    const std::span<const uint8_t> data[] = {bytes, bit, words};
    send(true, EncodeWriteRequest(frame, 3, items, data));
    // kAccessDenied shows in tshark's output as 0x03, beside 0xff for each success.
    const uint8_t codes[] = {return_code::kSuccess, return_code::kSuccess,
                             return_code::kAccessDenied};
    send(false, EncodeWriteAnswer(frame, 3, codes));
    send(true, EncodeReadRequest(frame, 4, std::span(items).first(1)));
    // This read is refused at the header level, so its answer carries an error class and no item
    // codes.
    send(false, EncodeErrorAnswer(frame, 4, header_error::kNotImplemented));
    send(true, EncodeDisconnectRequest(frame, 0x4431, 1, 0x80));

    const auto pcap = std::filesystem::path(testing::TempDir()) / "s7comm_codec.pcap";
    ASSERT_TRUE(capture.Write(pcap));
    // Per packet: COTP type and TPDU size, then S7: PDU type, function, item count, item return
    // codes, header error class, PDU size.
    const auto packets = Tshark(
        tshark, pcap,
        "-T fields -E 'separator=|' -E occurrence=a -E aggregator=, -e cotp.type -e cotp.tpdu_size"
        " -e s7comm.header.rosctr -e s7comm.param.func -e s7comm.param.itemcount"
        " -e s7comm.data.returncode -e s7comm.header.errcls -e s7comm.param.pdu_length");
    // tshark that exists but does not run skips the test; an unexpected output below fails it.
    if (!packets) GTEST_SKIP() << tshark << " does not run here";
    const std::vector<std::string> expected = {
        "0x0e|1024||||||",                      // connection request
        "0x0d|1024||||||",                      // confirm
        "0x0f||1|0xf0||||480",                  // setup communication
        "0x0f||3|0xf0|||0x00|240",              // its answer: 240
        "0x0f||1|0x04|3|||",                    // read of three items
        "0x0f|||||||",                          // first fragment of the answer
        "0x0f||3|0x04|3|0xff,0xff,0x05|0x00|",  // the answer, third item refused
        "0x0f||1|0x05|3|0x00,0x00,0x00||",      // write of three items
        "0x0f||3|0x05|3|0xff,0xff,0x03|0x00|",  // its answer
        "0x0f||1|0x04|1|||",                    // read
        "0x0f||2||||0x81|",                     // refused: not implemented
        "0x08|||||||",                          // disconnect
    };
    // An empty field is one tshark did not find in that packet. For example, the TPDU size appears
    // only in the connection request and confirm.
    EXPECT_EQ(*packets, expected);
    // The second pass prints only malformed packets or expert warnings of warning severity or
    // worse. Its output must be an empty list, and a failed run yields nullopt, which also fails
    // this comparison.
    EXPECT_EQ(Tshark(tshark, pcap, "-Y '_ws.malformed || _ws.expert.severity >= \"warning\"'"),
              std::optional(std::vector<std::string>()));
    std::filesystem::remove(pcap);
}

}  // namespace
}  // namespace s7comm_test
