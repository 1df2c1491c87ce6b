// The Ethernet PLC library against a PLC that answers what a test scripts: fragmented, slow,
// cut, for another job, refused, or not at all. Each answer is classified (data, the PLC's
// refusal, or 0x4002), and a malformed or late answer costs the connection while a refusal
// keeps it; the caller's buffer takes exactly the bytes asked, and only good ones.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "ethernet_test_support.h"
#include "hostile_peer.h"

namespace ethernet_test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kReceiveMs = 300;
// Far above every time-out here, far below a hang: no call may take longer.
constexpr auto kGenerousBound = std::chrono::seconds(5);

int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) ++count;
        ::closedir(dir);
    }
    return count;
}

// An answer PDU spelled out: the 12-byte header (ROSCTR, reference, the header error class and
// code), then the parameters and the data as given.
constexpr uint8_t kAck = 0x02;
constexpr uint8_t kAckData = 0x03;
Bytes AnswerPdu(uint8_t rosctr, uint16_t reference, uint16_t error, const Bytes& parameters = {},
                const Bytes& data = {}) {
    Bytes pdu{0x32, rosctr, 0, 0};
    for (const size_t word : {size_t{reference}, parameters.size(), data.size(), size_t{error}}) {
        pdu.push_back(static_cast<uint8_t>(word >> 8));
        pdu.push_back(static_cast<uint8_t>(word));
    }
    pdu.insert(pdu.end(), parameters.begin(), parameters.end());
    pdu.insert(pdu.end(), data.begin(), data.end());
    return pdu;
}

// A job's answer PDU with one byte changed (offset into the PDU).
Reply Altered(const s7comm::Job& job, size_t at, uint8_t value) {
    Bytes pdu = GoodAnswerPdu(job);
    pdu.at(at) = value;
    return {{DataFrame(pdu)}};
}

// The caller's buffer of a read, with guard bytes either side of the bytes it asks for.
class GuardedBuffer {
  public:
    explicit GuardedBuffer(size_t asked) : bytes_(kGuard + asked + kGuard, kFill) {}
    uint8_t* Asked() { return bytes_.data() + kGuard; }
    uint8_t operator[](size_t i) const { return bytes_[kGuard + i]; }
    bool GuardsUntouched() const {
        return Untouched(0, kGuard) && Untouched(bytes_.size() - kGuard, kGuard);
    }
    bool AskedUntouched() const { return Untouched(kGuard, bytes_.size() - 2 * kGuard); }

  private:
    static constexpr size_t kGuard = 32;
    static constexpr uint8_t kFill = 0xA5;
    bool Untouched(size_t from, size_t count) const {
        return std::all_of(bytes_.begin() + static_cast<std::ptrdiff_t>(from),
                           bytes_.begin() + static_cast<std::ptrdiff_t>(from + count),
                           [](uint8_t b) { return b == kFill; });
    }
    Bytes bytes_;
};

// After a read of four bytes at address: the PLC's bytes when it succeeded, nothing written when
// it failed, and never a byte outside the four.
void ExpectOnlyTheAskedBytes(const GuardedBuffer& buffer, int result, uint32_t address) {
    EXPECT_TRUE(buffer.GuardsUntouched());
    if (result == 0) {
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(buffer[i], PatternByte(address + i));
    } else {
        EXPECT_TRUE(buffer.AskedUntouched());
    }
}

class HostilePeerTest : public EthernetTest {
  protected:
    void SetUp() override {
        EthernetTest::SetUp();
        UseMap("connect 1000 receive " + std::to_string(kReceiveMs));
    }

    void UseMap(const std::string& options) {
        WriteMap("plc 2 = 127.0.0.1:" + std::to_string(peer_.port()) + " " + options + "\n");
        ASSERT_EQ(Link({{2}}), 0) << LastError();
    }

    // A good read after the case: the connections the peer accepted by then.
    int ConnectionsAfterAGoodRead() {
        uint8_t bytes[2] = {};
        EXPECT_EQ(m_read(40, 2, bytes), 0);
        EXPECT_EQ(bytes[0], PatternByte(40));
        return peer_.connectionsAccepted();
    }

    HostilePeer peer_;
};

struct AnswerCase {
    const char* name;
    HostilePeer::JobHandler reply;
    int result;
    bool connectionKept;
};

// A 4-byte read of markers 100..103: its answer PDU is 12 header bytes, function and count,
// then the item (return code, size, length, data).
constexpr size_t kRosctrAt = 1;
constexpr size_t kReferenceAt = 4;
constexpr size_t kErrorClassAt = 10;
constexpr size_t kItemCountAt = 13;
constexpr size_t kReturnCodeAt = 14;

const AnswerCase kAnswers[] = {
    {"good", [](const s7comm::Job& job) { return Reply{{DataFrame(GoodAnswerPdu(job))}}; }, 0,
     true},
    {"three data TPDUs", [](const s7comm::Job& job) { return Fragmented(GoodAnswerPdu(job), 7); },
     0, true},
    {"one byte a TCP write",
     [](const s7comm::Job& job) {
         return ByteByByte(DataFrame(GoodAnswerPdu(job)), milliseconds(1));
     },
     0, true},
    {"wrong PDU reference",
     [](const s7comm::Job& job) {
         return Altered(job, kReferenceAt + 1, static_cast<uint8_t>(job.header.pduReference + 1));
     },
     0x4002, false},
    {"wrong ROSCTR (an ack)", [](const s7comm::Job& job) { return Altered(job, kRosctrAt, 2); },
     0x4002, false},
    {"wrong protocol id", [](const s7comm::Job& job) { return Altered(job, 0, 0x33); }, 0x4002,
     false},
    {"0 items", [](const s7comm::Job& job) { return Altered(job, kItemCountAt, 0); }, 0x4002,
     false},
    {"reserved return code", [](const s7comm::Job& job) { return Altered(job, kReturnCodeAt, 0); },
     0x4002, false},
    {"cut after the S7 header",
     [](const s7comm::Job& job) {
         Bytes pdu = GoodAnswerPdu(job);
         pdu.resize(s7comm::kAnswerHeaderSize);
         return Reply{{DataFrame(pdu)}};
     },
     0x4002, false},
    {"header error class",
     [](const s7comm::Job& job) {
         return Reply{{DataFrame(AnswerPdu(kAck, job.header.pduReference, 0x8104))}};
     },
     0x8503, true},
    {"header error on the data answer",
     [](const s7comm::Job& job) { return Altered(job, kErrorClassAt, 0x85); }, 0x8503, true},
    {"item refused: out of range",
     [](const s7comm::Job& job) {
         const Bytes pdu = AnswerPdu(kAckData, job.header.pduReference, 0, {0x04, 0x01},
                                     {0x05, 0x00, 0x00, 0x00});
         return Reply{{DataFrame(pdu)}};
     },
     0x8502, true},
    {"answer shorter than asked",
     [](const s7comm::Job& job) {
         s7comm::Job shorter = job;
         shorter.items[0].count = 3;
         return Reply{{DataFrame(GoodAnswerPdu(shorter))}};
     },
     0x4002, false},
    {"answer longer than asked",
     [](const s7comm::Job& job) {
         s7comm::Job longer = job;
         longer.items[0].count = 200;
         return Reply{{DataFrame(GoodAnswerPdu(longer))}};
     },
     0x4002, false},
    {"answer past the agreed PDU",
     [](const s7comm::Job& job) {
         s7comm::Job longer = job;
         longer.items[0].count = 600;
         return Fragmented(GoodAnswerPdu(longer), 300);
     },
     0x4002, false},
    {"COTP DR instead of the answer (a PLC restart)",
     [](const s7comm::Job&) {
         return Reply{
             {{0x03, 0x00, 0x00, 0x0B, 0x06, 0x80, 0x00, 0x01, 0x42, 0x42, 0x80}}, {}, true};
     },
     0, false},
    {"closed at once (a PLC restart)",
     [](const s7comm::Job&) {
         return Reply{{}, {}, true};
     },
     0, false},
    {"silence",
     [](const s7comm::Job&) {
         return Reply{{}, {}, false, true};
     },
     0x4002, false},
    {"one-byte pieces, slower than the time-out in sum",
     [](const s7comm::Job& job) {
         return ByteByByte(DataFrame(GoodAnswerPdu(job)), milliseconds(kReceiveMs / 10));
     },
     0x4002, false},
};

TEST_F(HostilePeerTest, EachAnswerIsClassifiedAndTheConnectionFollows) {
    for (const AnswerCase& c : kAnswers) {
        SCOPED_TRACE(c.name);
        const int before = ConnectionsAfterAGoodRead();
        peer_.Then(c.reply);
        GuardedBuffer buffer(4);
        const auto begin = Clock::now();
        EXPECT_EQ(m_read(100, 4, buffer.Asked()), c.result);
        EXPECT_LT(Clock::now() - begin, kGenerousBound);
        ExpectOnlyTheAskedBytes(buffer, c.result, 100);
        EXPECT_EQ(ConnectionsAfterAGoodRead(), c.connectionKept ? before : before + 1);
    }
}

// A station with `cache MS` reads its learned ranges in one job of several items. The job's
// answer is held to the same rules: each item exactly as asked, in the job's order; a malformed
// answer costs the connection and gives no item; a refused item is read again alone.
struct JobAnswerCase {
    const char* name;
    HostilePeer::JobHandler reply;
    int result;
    bool connectionKept;
};

// The job reads markers 40..41 (the good read's), 100..103 (the read asked) and 200..203.
const JobAnswerCase kJobAnswers[] = {
    {"good", [](const s7comm::Job& job) { return Reply{{DataFrame(GoodAnswerPdu(job))}}; }, 0,
     true},
    {"three data TPDUs", [](const s7comm::Job& job) { return Fragmented(GoodAnswerPdu(job), 9); },
     0, true},
    {"another item refused",
     [](const s7comm::Job& job) {
         return Reply{{DataFrame(RefusingAnswerPdu(job, 2, s7comm::return_code::kObjectMissing))}};
     },
     0, true},
    {"the item asked refused (read again alone)",
     [](const s7comm::Job& job) {
         return Reply{
             {DataFrame(RefusingAnswerPdu(job, 1, s7comm::return_code::kAddressOutOfRange))}};
     },
     0, true},
    {"the job refused by a header error (each read again alone)",
     [](const s7comm::Job& job) {
         Bytes pdu = GoodAnswerPdu(job);
         pdu.at(10) = 0x85;
         return Reply{{DataFrame(pdu)}};
     },
     0, true},
    {"the last item shorter than asked",
     [](const s7comm::Job& job) {
         s7comm::Job shorter = job;
         --shorter.items[2].count;
         return Reply{{DataFrame(GoodAnswerPdu(shorter))}};
     },
     0x4002, false},
    {"the first item longer than asked",
     [](const s7comm::Job& job) {
         s7comm::Job longer = job;
         ++longer.items[0].count;
         return Reply{{DataFrame(GoodAnswerPdu(longer))}};
     },
     0x4002, false},
    {"an item missing",
     [](const s7comm::Job& job) {
         s7comm::Job fewer = job;
         --fewer.itemCount;
         return Reply{{DataFrame(GoodAnswerPdu(fewer))}};
     },
     0x4002, false},
    {"items in another order",
     [](const s7comm::Job& job) {
         s7comm::Job swapped = job;
         std::swap(swapped.items[0], swapped.items[1]);
         return Reply{{DataFrame(GoodAnswerPdu(swapped))}};
     },
     0x4002, false},
    {"silence",
     [](const s7comm::Job&) {
         return Reply{{}, {}, false, true};
     },
     0x4002, false},
    {"closed at once (reconnected, the job sent again)",
     [](const s7comm::Job&) {
         return Reply{{}, {}, true};
     },
     0, false},
};

TEST_F(HostilePeerTest, EachAnswerToAJobOfItemsIsClassified) {
    for (const JobAnswerCase& c : kJobAnswers) {
        SCOPED_TRACE(c.name);
        // Nothing learned: each case starts with its three reads alone.
        UseMap("connect 1000 receive 300");
        UseMap("connect 1000 receive 300 cache 60000");
        const int before = ConnectionsAfterAGoodRead();
        uint8_t learned[4] = {};
        ASSERT_EQ(m_read(100, 4, learned), 0);
        ASSERT_EQ(m_read(200, 4, learned), 0);
        const int jobsBefore = peer_.jobsServed();
        peer_.Then(c.reply);
        GuardedBuffer buffer(4);
        EXPECT_EQ(m_read(100, 4, buffer.Asked()), c.result);
        EXPECT_GT(peer_.jobsServed(), jobsBefore);  // the fetch went out
        ExpectOnlyTheAskedBytes(buffer, c.result, 100);
        // Whatever happened, the neighbour's read gets the PLC's bytes.
        uint8_t neighbour[4] = {};
        EXPECT_EQ(m_read(200, 4, neighbour), 0);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(neighbour[i], PatternByte(200 + i));
        EXPECT_EQ(ConnectionsAfterAGoodRead(), c.connectionKept ? before : before + 1);
    }
}

// A refused item that the PLC refuses again when read alone is that read's library code; its
// neighbours in the job are served.
TEST_F(HostilePeerTest, AnItemRefusedInAJobAndAloneIsItsReadsCode) {
    UseMap("connect 1000 receive 300 cache 60000");
    uint8_t bytes[4] = {};
    ASSERT_EQ(m_read(100, 4, bytes), 0);
    ASSERT_EQ(m_read(200, 4, bytes), 0);
    peer_.Then([](const s7comm::Job& job) {
        return Reply{{DataFrame(RefusingAnswerPdu(job, 0, s7comm::return_code::kObjectMissing))}};
    });
    peer_.Then([](const s7comm::Job& job) {
        return Reply{{DataFrame(RefusingAnswerPdu(job, 0, s7comm::return_code::kObjectMissing))}};
    });
    std::fill(std::begin(bytes), std::end(bytes), 0xA5);
    EXPECT_EQ(m_read(100, 4, bytes), W95_S7_PAST_AREA_END);
    EXPECT_EQ(bytes[0], 0xA5);
    const int jobs = peer_.jobsServed();
    EXPECT_EQ(m_read(200, 4, bytes), 0);
    EXPECT_EQ(bytes[0], PatternByte(200));
    EXPECT_EQ(peer_.jobsServed(), jobs);  // from the job
}

// A fetch of more ranges than one job holds that fails in its second job: the reads the first
// job answered are served, the others fail with 0x4002 and are fetched afresh by the next call.
TEST_F(HostilePeerTest, AFetchThatFailsMidwayServesWhatItGot) {
    constexpr uint32_t kRanges = 25;
    constexpr uint32_t kApart = 100;
    for (const bool askFirst : {true, false}) {
        SCOPED_TRACE(askFirst ? "the read asked is in the first job" : "in the second job");
        UseMap("connect 1000 receive 300");
        UseMap("connect 1000 receive 300 cache 60000");
        uint8_t bytes[2] = {};
        for (uint32_t i = 0; i < kRanges; ++i) {
            ASSERT_EQ(m_read(static_cast<int>(i * kApart), 2, bytes), 0);
        }
        peer_.Then([](const s7comm::Job& job) {
            EXPECT_EQ(job.itemCount, s7comm::kMaxItems);
            return Reply{{DataFrame(GoodAnswerPdu(job))}};
        });
        peer_.Then([](const s7comm::Job&) { return Reply{{}, {}, false, true}; });
        const int first = 0;
        const int last = static_cast<int>((kRanges - 1) * kApart);
        const int asked = askFirst ? first : last;
        const int other = askFirst ? last : first;
        bytes[0] = bytes[1] = 0xA5;
        EXPECT_EQ(m_read(asked, 2, bytes), askFirst ? 0 : 0x4002);
        EXPECT_EQ(bytes[0], askFirst ? PatternByte(static_cast<uint32_t>(asked)) : 0xA5);
        const int jobs = peer_.jobsServed();
        EXPECT_EQ(m_read(other, 2, bytes), 0);
        EXPECT_EQ(bytes[0], PatternByte(static_cast<uint32_t>(other)));
        // From the first job's bytes, or a new fetch of both jobs.
        EXPECT_EQ(peer_.jobsServed() - jobs, askFirst ? 2 : 0);
    }
}

// The whole answer within the receive time-out, however it is split: pieces that would each be
// in time never hold a call much longer than the time-out.
TEST_F(HostilePeerTest, ADripFedAnswerEndsAtTheReceiveTimeOut) {
    const struct {
        const char* name;
        std::function<Reply(const Bytes& pdu)> split;
    } kDrips[] = {
        // 71 pieces 100 ms apart: 7 s with a time-out per piece.
        {"one byte a TCP write",
         [](const Bytes& pdu) { return ByteByByte(DataFrame(pdu), milliseconds(kReceiveMs / 3)); }},
        // 64 data TPDUs 200 ms apart: 12.6 s with a time-out per TPDU.
        {"one byte a data TPDU",
         [](const Bytes& pdu) {
             Reply reply = Fragmented(pdu, 1);
             reply.gap = milliseconds(kReceiveMs * 2 / 3);
             return reply;
         }},
    };
    for (const auto& c : kDrips) {
        SCOPED_TRACE(c.name);
        ConnectionsAfterAGoodRead();
        peer_.Then([&c](const s7comm::Job& job) { return c.split(GoodAnswerPdu(job)); });
        uint8_t bytes[46] = {};
        const auto begin = Clock::now();
        EXPECT_EQ(d_field_read(1, 0, 46, bytes), 0x4002);
        EXPECT_LT(Clock::now() - begin, kGenerousBound);
    }
}

// A long answer in many small data TPDUs is put together in place, within the receive buffer
// (one that moved its write position by the running total would write far past it).
TEST_F(HostilePeerTest, AnAnswerInManySmallDataTpdusIsReassembled) {
    constexpr uint32_t kCount = 460;  // the answer fills the PDU of 480
    peer_.Then([](const s7comm::Job& job) { return Fragmented(GoodAnswerPdu(job), 8); });
    GuardedBuffer buffer(kCount);
    ASSERT_EQ(m_read(10, kCount, buffer.Asked()), 0);
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(buffer[i], PatternByte(10 + i)) << i;
    EXPECT_TRUE(buffer.GuardsUntouched());
    EXPECT_EQ(ConnectionsAfterAGoodRead(), 1);
}

// A malformed answer after a refusal is malformed, never that refusal again: nothing of an
// earlier answer is read in place of bytes the peer did not send.
TEST_F(HostilePeerTest, AMalformedAnswerAfterARefusalIsNoRefusal) {
    const struct {
        const char* name;
        Bytes parameters;  // and no data
    } kCases[] = {
        {"0 items", {0x04, 0x00}},
        {"cut after the S7 header", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const int before = ConnectionsAfterAGoodRead();
        peer_.Then([](const s7comm::Job& job) {
            return Reply{
                {DataFrame(RefusingAnswerPdu(job, 0, s7comm::return_code::kAddressOutOfRange))}};
        });
        uint8_t bytes[4] = {0xA5, 0xA5, 0xA5, 0xA5};
        ASSERT_EQ(m_read(100, 4, bytes), 0x8502);
        peer_.Then([&c](const s7comm::Job& job) {
            return Reply{
                {DataFrame(AnswerPdu(kAckData, job.header.pduReference, 0, c.parameters))}};
        });
        EXPECT_EQ(m_read(100, 4, bytes), 0x4002);
        EXPECT_TRUE(
            std::all_of(std::begin(bytes), std::end(bytes), [](uint8_t b) { return b == 0xA5; }));
        EXPECT_EQ(ConnectionsAfterAGoodRead(), before + 1);
    }
}

TEST_F(HostilePeerTest, ReadsAndWritesAreSplitByTheAgreedPdu) {
    for (const uint16_t pdu : {uint16_t{240}, uint16_t{480}}) {
        SCOPED_TRACE(pdu);
        peer_.AgreePdu(pdu);
        UseMap("connect 1000 receive 1000");
        Bytes bytes(2000);
        ASSERT_EQ(m_read(10, 2000, bytes.data()), 0);
        for (uint32_t i = 0; i < 2000; ++i) ASSERT_EQ(bytes[i], PatternByte(10 + i)) << i;
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 3 + pdu);
        ASSERT_EQ(m_write(5, 2000, bytes.data()), 0);
        EXPECT_EQ(peer_.Written(5, 2000), bytes);
        EXPECT_LE(peer_.largestJobPdu(), pdu);
        WriteMap("");
        Link({{0}});
    }
}

// A PLC may agree to less than we ask, never to more, and never to a PDU too small for a job.
TEST_F(HostilePeerTest, AnAgreedPduOutsideTheBoundsIsNoConnection) {
    for (const uint16_t pdu : {uint16_t{65535}, uint16_t{481}, uint16_t{32}}) {
        SCOPED_TRACE(pdu);
        peer_.AgreePdu(pdu);
        UseMap("connect 1000 receive 300");
        EXPECT_EQ(select_station(1), 0x4002);
        Bytes large(5000, 0x5A);
        EXPECT_EQ(m_write(0, 5000, large.data()), 0x4002);
        EXPECT_EQ(m_read(0, 5000, large.data()), 0x4002);
        EXPECT_EQ(peer_.jobsServed(), 0);
    }
}

// The connection request names us (0x0100) and the CPU: type << 8 | rack << 5 | slot.
TEST_F(HostilePeerTest, TheTsapsNameTheConnectionTypeRackAndSlot) {
    const struct {
        const char* options;
        int slot;
        uint16_t tsap;
    } kCases[] = {
        {"", 2, 0x0102},
        {"type OP", 3, 0x0203},
        {"rack 7 type basic", 31, 0x03FF},
        {"rack 1", 0, 0x0120},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.options);
        WriteMap("plc 2 = 127.0.0.1:" + std::to_string(peer_.port()) + " " + c.options + "\n");
        ASSERT_EQ(Link({{2, c.slot}}), 0) << LastError();
        uint8_t bytes[2] = {};
        ASSERT_EQ(m_read(0, 2, bytes), 0);
        EXPECT_EQ(peer_.calledTsap(), c.tsap);
        EXPECT_EQ(peer_.callingTsap(), 0x0100);
        WriteMap("");
        Link({{0}});
    }
    // A slot the TSAP cannot carry is no connection.
    UseMap("");
    ASSERT_EQ(Link({{2, 32}}), 0);
    uint8_t bytes[2] = {};
    EXPECT_EQ(m_read(0, 2, bytes), 0x4002);
}

TEST_F(HostilePeerTest, ARefusedIsoConnectionIsToldApart) {
    const struct {
        HostilePeer::IsoAnswer answer;
        const char* trace;
    } kCases[] = {
        {HostilePeer::IsoAnswer::DisconnectRequest,
         "[ISO connection: refused by the PLC (disconnect request)]"},
        {HostilePeer::IsoAnswer::Close, "[ISO connection: the peer closed the connection]"},
        {HostilePeer::IsoAnswer::Silence, "[ISO connection: no answer in time]"},
    };
    std::vector<std::string> lines;
    S7EthernetSetTraceSink(
        [](void* context, const char* line) {
            static_cast<std::vector<std::string>*>(context)->push_back(line);
        },
        &lines);
    UseMap("connect 300 receive 300");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.trace);
        peer_.AnswerIso(c.answer);
        lines.clear();
        const auto begin = Clock::now();
        EXPECT_EQ(select_station(1), 0x4002);
        EXPECT_LT(Clock::now() - begin, kGenerousBound);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(c.trace), std::string::npos) << lines.back();
    }
    S7EthernetSetTraceSink(nullptr, nullptr);
}

// A map loaded again reaches a kept connection: its new receive time-out too.
TEST_F(HostilePeerTest, AMapChangeReachesAKeptConnection) {
    UseMap("connect 1000 receive 2000");
    ASSERT_EQ(ConnectionsAfterAGoodRead(), 1);
    const auto late = [](const s7comm::Job& job) {
        Reply reply{{Bytes{}, DataFrame(GoodAnswerPdu(job))}};
        reply.gap = milliseconds(600);
        return reply;
    };
    peer_.Then(late);
    uint8_t bytes[2] = {};
    EXPECT_EQ(m_read(0, 2, bytes), 0);
    UseMap("connect 1000 receive 200");
    EXPECT_EQ(ConnectionsAfterAGoodRead(), 1);
    peer_.Then(late);
    EXPECT_EQ(m_read(0, 2, bytes), 0x4002);
}

// A failed select leaves no station selected: the next read fails, never another PLC's data.
TEST_F(HostilePeerTest, AFailedSelectLeavesNoStationSelected) {
    HostilePeer refusing;
    refusing.AnswerIso(HostilePeer::IsoAnswer::DisconnectRequest);
    WriteMap("plc 2 = 127.0.0.1:" + std::to_string(peer_.port()) +
             "\nplc 3 = 127.0.0.1:" + std::to_string(refusing.port()) + " connect 300\n");
    ASSERT_EQ(Link({{2}, {3}}), 0);
    uint8_t bytes[2] = {0xA5, 0xA5};
    ASSERT_EQ(m_read(0, 2, bytes), 0);
    bytes[0] = bytes[1] = 0xA5;
    EXPECT_EQ(select_station(2), 0x4002);
    EXPECT_EQ(m_read(0, 2, bytes), 0x4002);
    EXPECT_EQ(bytes[0], 0xA5);
    // Nothing is selected, not the station that failed either: no read reaches it even once it
    // would answer.
    refusing.AnswerIso(HostilePeer::IsoAnswer::Confirm);
    const int attempts = refusing.connectionsAccepted();
    EXPECT_EQ(m_read(0, 2, bytes), 0x4002);
    EXPECT_EQ(bytes[0], 0xA5);
    EXPECT_EQ(refusing.connectionsAccepted(), attempts);
    EXPECT_EQ(select_station(1), 0);
    EXPECT_EQ(m_read(0, 2, bytes), 0);
}

// Rack 7 and a full list of 127 stations are within the bounds.
TEST_F(HostilePeerTest, TheBoundsAreAcceptedOnTheirGoodSide) {
    std::string map;
    std::vector<Station> stations;
    for (int plc = 0; plc <= 126; ++plc) {
        map += "plc " + std::to_string(plc) + " = 127.0.0.1:" + std::to_string(peer_.port()) +
               " rack 7\n";
        stations.push_back({plc, 2});
    }
    WriteMap(map);
    ASSERT_EQ(Link(stations), 0) << LastError();
    for (const int position : {1, 64, 127}) {
        SCOPED_TRACE(position);
        ASSERT_EQ(select_station(position), 0);
        uint8_t bytes[2] = {};
        EXPECT_EQ(m_read(7, 2, bytes), 0);
        EXPECT_EQ(bytes[0], PatternByte(7));
        EXPECT_EQ(peer_.calledTsap(), 0x01E2);
    }
}

TEST_F(HostilePeerTest, NoDescriptorIsLeft) {
    ASSERT_EQ(ConnectionsAfterAGoodRead(), 1);
    const int before = OpenDescriptors();
    for (const AnswerCase& c : kAnswers) {
        peer_.Then(c.reply);
        uint8_t bytes[4] = {};
        m_read(100, 4, bytes);
    }
    peer_.AnswerIso(HostilePeer::IsoAnswer::DisconnectRequest);
    uint8_t bytes[4] = {};
    WriteMap("");
    Link({{0}});
    UseMap("connect 300 receive 300");
    EXPECT_EQ(m_read(0, 4, bytes), 0x4002);
    // Both ends of the first connection are gone, and nothing else.
    EXPECT_TRUE(Eventually([&] { return OpenDescriptors() == before - 2; }))
        << OpenDescriptors() << " open, " << before << " before";
}

// poll() has no limit on descriptor numbers, where an fd_set holds 1024.
TEST_F(HostilePeerTest, AProcessWithManyDescriptorsConnectsAndReads) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    constexpr rlim_t kWanted = 1200;
    if (limit.rlim_cur < kWanted && limit.rlim_max >= kWanted) {
        rlimit raised = limit;
        raised.rlim_cur = kWanted;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    }
    std::vector<int> held;
    for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0 && fd < 1100;
         fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
        held.push_back(fd);
    }
    if (held.empty() || held.back() < 1050) GTEST_SKIP() << "cannot hold 1100 descriptors";
    uint8_t bytes[2] = {};
    EXPECT_EQ(m_read(3, 2, bytes), 0);
    EXPECT_EQ(bytes[0], PatternByte(3));
    for (const int fd : held) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace
}  // namespace ethernet_test
