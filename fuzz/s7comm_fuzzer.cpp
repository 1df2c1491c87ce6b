// libFuzzer harness: arbitrary bytes as what a peer sends the S7comm codec. The first byte picks
// the kind: a single frame, a stream of frames through the reassembler, a job as a server
// decodes it (answered and read back as a client), an answer as a client decodes it, or item
// fields encoded and decoded again. Decoding never reads or points outside the input, anything
// accepted meets what was asked, and what the server encodes the client accepts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "fuzz_require.h"
#include "s7comm/s7comm.h"

namespace {

using namespace s7comm;

// True when every byte of part lies inside whole, compared by pointer range; an empty span passes
// wherever its pointer points, so decoders may hand back empty spans without tripping this.
bool Within(std::span<const uint8_t> part, std::span<const uint8_t> whole) {
    return part.empty() || (part.data() >= whole.data() &&
                            part.data() + part.size() <= whole.data() + whole.size());
}

// The jobs whose answers the client side decodes.
const Item kReadJobs[][3] = {
    {{TransportSize::Byte, 4, 1, Area::DataBlock, 0, 0}},
    {{TransportSize::Byte, 3, 1, Area::DataBlock, 0, 0},
     {TransportSize::Bit, 1, 0, Area::Markers, 10, 2},
     {TransportSize::Word, 1, 0, Area::Inputs, 0, 0}},
    {{TransportSize::Real, 1, 1, Area::DataBlock, 0, 0},
     {TransportSize::Counter, 2, 0, Area::Counters, 0, 0}},
};
// How many entries of each kReadJobs row are used; rows are padded to three items, so each row's
// span must be cut to this count (row 0 uses only its first item, row 1 all three).
const size_t kReadJobItems[] = {1, 3, 2};

void OneFrame(std::span<const uint8_t> input) {
    size_t length = 0;
    // The TPKT header result is discarded: the header parse is run only for its reads, and the
    // TPDU decode below runs over the whole input whether or not the header was valid.
    DecodeTpktHeader(input, kLargestFrame, length);
    Tpdu tpdu;
    if (!DecodeTpdu(input, tpdu).Ok()) return;
    // A decoded TPDU's payload must point back into the input rather than into any copy or past
    // its end.
    Require(Within(tpdu.data, input), "data outside the frame");
    if (tpdu.kind != TpduKind::ConnectionRequest) return;
    // The server's confirm to any request it accepted is accepted by that request's client.
    std::array<uint8_t, 64> frame{};
    const ConnectionParameters confirm = ConfirmFor(tpdu.connection, 0x4431);
    const size_t size = EncodeConnectionConfirm(frame, confirm);
    Require(size > 0, "confirm not encoded");
    Tpdu decoded;
    Require(DecodeTpdu(std::span(frame).first(size), decoded).Ok(), "own confirm refused");
    Require(CheckConfirm(tpdu.connection, decoded.connection).Ok(), "own confirm does not match");
    // Whatever TPDU size the request asked for, the size negotiated from the server's confirm must
    // not exceed kLargestTpdu.
    Require(NegotiatedTpduBytes(decoded.connection) <= kLargestTpdu, "TPDU above ours");
}

void Stream(std::span<const uint8_t> input) {
    if (input.empty()) return;
    std::array<uint8_t, 512> storage{};
    Reassembler reassembler(storage);
    // The first input byte sets the largest PDU the reassembler accepts, from 16 upwards in steps
    // of two; a byte of 10 gives a bound of 16 + 20 = 36 bytes.
    const size_t bound = 16 + size_t{input[0]} * 2;
    reassembler.Start(bound);
    input = input.subspan(1);
    while (!input.empty()) {
        size_t length = 0;
        // A header that fails or claims more bytes than remain ends the whole stream; nothing
        // after it is tried.
        if (!DecodeTpktHeader(input, kLargestFrame, length).Ok() || length > input.size()) return;
        if (!reassembler.Add(input.first(length)).Ok()) return;
        input = input.subspan(length);
        // Data TPDUs of one PDU accumulate until Complete; frames that leave it incomplete just
        // wait for the next one.
        if (!reassembler.Complete()) continue;
        const auto pdu = reassembler.Pdu();
        Require(pdu.size() <= bound && Within(pdu, storage), "PDU beyond its bound");
        Job job;
        // The completed PDU is decoded both as a job and as an answer to the three-item read with
        // reference 2; both results are ignored, so only the sanitizers judge these reads.
        DecodeJob(pdu, job);
        std::array<ItemData, 3> answers{};
        DecodeReadAnswer(pdu, 2, std::span(kReadJobs[1], kReadJobItems[1]), answers);
        // Restarting with the same bound readies the reassembler for the next PDU in the stream.
        reassembler.Start(bound);
    }
}

void ServeJob(std::span<const uint8_t> input) {
    Job job;
    if (!DecodeJob(input, job).Ok()) return;
    const uint16_t reference = job.header.pduReference;
    // Kept between runs: clearing 128 KiB each time would slow the harness down several times.
    static std::array<uint8_t, 0x10000> frame{};
    // All zeros and never written, this serves as the data of every read answer; its size also
    // caps which items can be answered with bytes.
    static const std::array<uint8_t, 0x10000> served{};
    Tpdu tpdu;
    if (job.function == Function::SetupCommunication) {
        const SetupParameters agreed = AgreeSetup(job.setup, {1, 1, 960});
        const size_t size = EncodeSetupAnswer(frame, reference, agreed);
        Require(size > 0 && DecodeTpdu(std::span(frame).first(size), tpdu).Ok(), "setup answer");
        SetupParameters decoded;
        const Result result = DecodeSetupAnswer(tpdu.data, reference, job.setup, decoded);
        // Only a client that asked for less than the smallest PDU gets more than it asked.
        Require(result.Ok() == (job.setup.pduSize >= kSmallestPdu), "own setup answer misjudged");
        return;
    }
    // Only the first itemCount entries of the job are real; the rest of the fixed array is never
    // encoded or compared.
    const auto items = std::span(job.items).first(job.itemCount);
    Require(job.itemCount >= 1 && job.itemCount <= kMaxItems, "item count");
    for (size_t i = 0; i < job.itemCount; ++i) {
        Require(Within(job.data[i], input), "write data outside the job");
        // Items the decoder already refused carry their refusal code and get no byte-count or
        // write-length check.
        if (job.itemCodes[i] != return_code::kSuccess) continue;
        Require(ItemByteCount(job.items[i]) > 0, "served item without bytes");
        if (job.function == Function::WriteVar) {
            Require(job.data[i].size() == ItemByteCount(job.items[i]), "write data length");
        }
    }
    if (job.function == Function::WriteVar) {
        const size_t size =
            EncodeWriteAnswer(frame, reference, std::span(job.itemCodes).first(job.itemCount));
        Require(size > 0 && DecodeTpdu(std::span(frame).first(size), tpdu).Ok(), "write answer");
        std::array<uint8_t, kMaxItems> codes{};
        const Result result = DecodeWriteAnswer(tpdu.data, reference, job.itemCount, codes);
        Require(result.outcome != Outcome::Malformed, "own write answer malformed");
        return;
    }
    // A read: every servable item answered with bytes, the others with their code.
    std::array<ItemData, kMaxItems> answers{};
    bool allServed = true;
    for (size_t i = 0; i < job.itemCount; ++i) {
        const size_t bytes = ItemByteCount(job.items[i]);
        // An item the decoder accepted but longer than served is answered with kAccessDenied; that
        // clears allServed, so the client decode must then report Refused instead of Ok.
        if (job.itemCodes[i] != return_code::kSuccess || bytes > served.size()) {
            answers[i] = {job.itemCodes[i] == return_code::kSuccess ? return_code::kAccessDenied
                                                                    : job.itemCodes[i],
                          {}};
            allServed = false;
        } else {
            answers[i] = {return_code::kSuccess, std::span(served).first(bytes)};
        }
    }
    const size_t size = EncodeReadAnswer(frame, reference, items, answers);
    if (size == 0) return;  // does not fit one frame
    Require(DecodeTpdu(std::span(frame).first(size), tpdu).Ok(), "read answer frame");
    std::array<ItemData, kMaxItems> decoded{};
    const Result result = DecodeReadAnswer(tpdu.data, reference, items, decoded);
    // The outcome must be exactly Ok when every item came back with bytes and Refused otherwise;
    // any other outcome means server and client disagree on the encoding.
    Require(result.outcome == (allServed ? Outcome::Ok : Outcome::Refused), "own read answer");
}

void Answer(std::span<const uint8_t> input) {
    if (input.empty()) return;
    // The first byte picks a kReadJobs row by remainder; a byte of 4 selects row 1 with its three
    // items.
    const size_t which = input[0] % 3;
    input = input.subspan(1);
    const auto items = std::span(kReadJobs[which], kReadJobItems[which]);
    std::array<ItemData, 3> answers{};
    const Result read = DecodeReadAnswer(input, 2, items, answers);
    for (size_t i = 0; i < items.size(); ++i) {
        Require(Within(answers[i].data, input), "item data outside the answer");
        // A successful item must carry exactly its item's byte count, and a refused item no data
        // at all.
        Require(answers[i].returnCode == return_code::kSuccess
                    ? answers[i].data.size() == ItemByteCount(items[i])
                    : answers[i].data.empty(),
                "item data other than asked");
        // When the answer is malformed every item's return code must still be 0, meaning no
        // partial result leaks out of a rejected answer.
        Require(read.outcome != Outcome::Malformed || answers[i].returnCode == 0,
                "an item from a malformed answer");
    }
    std::array<uint8_t, 3> codes{};
    // The same bytes are also tried as a write answer with reference 3 and a setup answer with
    // reference 1; only the setup's agreed PDU is checked, and only if it decoded.
    DecodeWriteAnswer(input, 3, items.size(), codes);
    SetupParameters agreed;
    if (DecodeSetupAnswer(input, 1, {}, agreed).Ok()) {
        Require(agreed.pduSize >= kSmallestPdu && agreed.pduSize <= kRequestedPdu, "agreed PDU");
    }
}

void ItemFields(std::span<const uint8_t> input) {
    if (input.size() < 10) return;
    Item item;
    item.transportSize = static_cast<TransportSize>(input[0]);
    // Count and data block number are big-endian 16-bit fields; bytes 01 02 give a count of 258.
    item.count = static_cast<uint16_t>(input[1] << 8 | input[2]);
    item.dbNumber = static_cast<uint16_t>(input[3] << 8 | input[4]);
    item.area = static_cast<Area>(input[5]);
    // The byte address takes three bytes big-endian, so it never exceeds 24 bits; bytes 00 01 02
    // give 258.
    item.byteAddress = static_cast<uint32_t>(input[6] << 16 | input[7] << 8 | input[8]);
    item.bit = input[9];
    std::array<uint8_t, 64> frame{};
    const size_t size = EncodeReadRequest(frame, 1, std::span(&item, 1));
    // Encoding must succeed exactly when ItemEncodable accepts the item, so neither side can
    // reject what the other allows.
    Require((size > 0) == ItemEncodable(item), "encodable item not encoded");
    if (size == 0) return;
    Tpdu tpdu;
    Job job;
    Require(DecodeTpdu(std::span(frame).first(size), tpdu).Ok(), "own frame");
    Require(DecodeJob(tpdu.data, job).Ok() && job.itemCount == 1, "own job");
    const Item& decoded = job.items[0];
    // Every field must survive the round trip through the request frame and the server-side job
    // decoder unchanged.
    Require(decoded.transportSize == item.transportSize && decoded.count == item.count &&
                decoded.dbNumber == item.dbNumber && decoded.area == item.area &&
                decoded.byteAddress == item.byteAddress && decoded.bit == item.bit,
            "item changed on the way");
    // An item this side encoded must also be one the server-side decoder marks as servable.
    Require(job.itemCodes[0] == return_code::kSuccess, "own item not servable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> input(data + 1, size - 1);
    // The first byte picks one of five modes by remainder and is not passed on; a byte of 7
    // selects ServeJob, and 4 or 9 select ItemFields.
    switch (data[0] % 5) {
        case 0:
            OneFrame(input);
            break;
        case 1:
            Stream(input);
            break;
        case 2:
            ServeJob(input);
            break;
        case 3:
            Answer(input);
            break;
        default:
            ItemFields(input);
            break;
    }
    return 0;
}
