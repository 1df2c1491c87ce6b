/*
 * Decodes a job PDU received by the answering side into a Job: the S7 header through DecodePdu,
 * then, by the function byte, either the setup parameters or the item addresses and, for writes,
 * the item data. Items that parse but cannot be served do not fail the decode; each gets a return
 * code in job.itemCodes for the answer. Malformed bytes fail the whole decode. EncodeErrorAnswer
 * builds the bare Ack, with no parameters or data, that carries a header error code.
 */
#include "s7comm/job.h"

#include "item_codec.h"
#include "pdu_writer.h"

namespace s7comm {
namespace {

constexpr size_t kSetupParameterLength = 8;

Result DecodeSetupJob(const Pdu& pdu, Job& job) {
    if (pdu.parameters.size() != kSetupParameterLength || !pdu.data.empty()) {
        return Result::Bad(Fault::HeaderLength);
    }
    // Skips the function byte and the reserved byte; the length check above guarantees that three
    // 16-bit values remain.
    ByteReader in(pdu.parameters.subspan(2));
    job.setup.maxAmqCalling = in.U16();
    job.setup.maxAmqCalled = in.U16();
    job.setup.pduSize = in.U16();
    return Result::Good();
}

uint8_t ItemCode(const Item& item) {
    if (ItemByteCount(item) == 0) {
        // A bit item with a count other than 1, or any item of count 0, is inconsistent; any other
        // zero byte count means an unknown transport size.
        return item.transportSize == TransportSize::Bit || item.count == 0
                   ? return_code::kTypeInconsistent
                   : return_code::kTypeNotSupported;
    }
    if (item.bit != 0 && item.transportSize != TransportSize::Bit) {
        return return_code::kAddressOutOfRange;
    }
    return return_code::kSuccess;
}

Result DecodeItemJob(const Pdu& pdu, Job& job) {
    if (pdu.parameters.size() < 2) return Result::Bad(Fault::HeaderLength);
    const size_t count = pdu.parameters[1];
    if (count == 0 || count > kMaxItems) return Result::Bad(Fault::ItemCount);
    // Example: two items need exactly 2 + 2 * kItemAddressSize parameter bytes, no more and no
    // fewer.
    if (pdu.parameters.size() != 2 + count * kItemAddressSize)
        return Result::Bad(Fault::HeaderLength);
    ByteReader addresses(pdu.parameters.subspan(2));
    for (size_t i = 0; i < count; ++i) {
        if (const Result item = ReadItemAddress(addresses, job.items[i]); !item.Ok()) return item;
        job.itemCodes[i] = ItemCode(job.items[i]);
    }
    job.itemCount = count;
    if (job.function == Function::ReadVar) {
        return pdu.data.empty() ? Result::Good() : Result::Bad(Fault::HeaderLength);
    }
    ByteReader in(pdu.data);
    for (size_t i = 0; i < count; ++i) {
        RawItemData raw;
        // Only the last item may lack its fill byte, so the reader is told which item is last.
        if (const Result read = ReadItemData(in, i + 1 == count, raw); !read.Ok()) return read;
        job.data[i] = raw.data;
        // Data that does not match its address downgrades only that item; an item already refused
        // keeps its first code.
        if (job.itemCodes[i] == return_code::kSuccess &&
            CheckItemData(job.items[i], raw) != Fault::None) {
            job.itemCodes[i] = return_code::kTypeInconsistent;
        }
    }
    return in.Left() == 0 ? Result::Good() : Result::Bad(Fault::TrailingBytes);
}

}  // namespace

Result DecodeJob(std::span<const uint8_t> bytes, Job& job) {
    // Reset first so that a failed decode leaves no header or items from an earlier job.
    job.header = Header{};
    job.itemCount = 0;
    Pdu pdu;
    if (const Result decoded = DecodePdu(bytes, pdu); !decoded.Ok()) return decoded;
    // The header is stored before the PDU type is checked, so its reference stays available even
    // when the type is wrong.
    job.header = pdu.header;
    if (pdu.header.rosctr != Rosctr::Job) return Result::Bad(Fault::Rosctr);
    if (pdu.parameters.empty()) return Result::Bad(Fault::HeaderLength);
    job.function = static_cast<Function>(pdu.parameters[0]);
    switch (job.function) {
        case Function::SetupCommunication:
            return DecodeSetupJob(pdu, job);
        case Function::ReadVar:
        case Function::WriteVar:
            return DecodeItemJob(pdu, job);
    }
    // Function bytes other than the three handled cases fall out of the switch to here.
    return Result::Bad(Fault::UnsupportedFunction);
}

size_t EncodeErrorAnswer(std::span<uint8_t> frame, uint16_t pduReference, uint16_t headerError) {
    PduWriter pdu(frame, Rosctr::Ack, pduReference, headerError);
    return pdu.Finish();
}

}  // namespace s7comm
