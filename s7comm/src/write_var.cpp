/*
 * Builds and parses WriteVar requests and answers. A request carries every item's address, then
 * each item's data with the reserved return code. The answer is one return-code byte per item,
 * which DecodeWriteAnswer copies out only when the whole answer is well formed; otherwise
 * kReserved is left in every slot. A well-formed answer with refused items returns the first
 * refusal code.
 */
#include "s7comm/write_var.h"

#include <algorithm>

#include "answer_check.h"
#include "item_codec.h"
#include "pdu_writer.h"

namespace s7comm {

size_t EncodeWriteRequest(std::span<uint8_t> frame, uint16_t pduReference,
                          std::span<const Item> items,
                          std::span<const std::span<const uint8_t>> data) {
    if (items.empty() || items.size() > kMaxItems || data.size() != items.size()) return 0;
    PduWriter pdu(frame, Rosctr::Job, pduReference);
    ByteWriter& out = pdu.Out();
    out.U8(static_cast<uint8_t>(Function::WriteVar));
    out.U8(static_cast<uint8_t>(items.size()));
    for (const Item& item : items) {
        if (!ItemEncodable(item)) return 0;
        WriteItemAddress(out, item);
    }
    pdu.BeginData();
    for (size_t i = 0; i < items.size(); ++i) {
        // Each data span must hold exactly the item's byte count; for example, two Int values need
        // 4 bytes. A mismatch returns 0 after part of the frame was written.
        if (data[i].size() != ItemByteCount(items[i])) return 0;
        WriteItemData(out, return_code::kReserved, DataSizeFor(items[i].transportSize), data[i],
                      i + 1 == items.size());
    }
    return pdu.Finish();
}

Result DecodeWriteAnswer(std::span<const uint8_t> bytes, uint16_t pduReference, size_t itemCount,
                         std::span<uint8_t> returnCodes) {
    if (itemCount == 0 || itemCount > kMaxItems || returnCodes.size() < itemCount) {
        return Result::Bad(Fault::ItemCount);
    }
    const auto codes = returnCodes.first(itemCount);
    // kReserved marks a code not yet received, since no well-formed answer carries it.
    std::fill(codes.begin(), codes.end(), return_code::kReserved);
    Pdu pdu;
    if (const Result answer = DecodeAnswer(bytes, pduReference, Function::WriteVar, pdu);
        !answer.Ok()) {
        return answer;
    }
    if (pdu.parameters.size() != 2) return Result::Bad(Fault::HeaderLength);
    if (pdu.parameters[1] != itemCount) return Result::Bad(Fault::ItemCount);
    // Checked before the loop, so the copy below fills exactly the codes span.
    if (pdu.data.size() != itemCount) return Result::Bad(Fault::ItemLength);
    Result verdict = Result::Good();
    for (const uint8_t code : pdu.data) {
        if (code == return_code::kReserved) return Result::Bad(Fault::ReturnCode);
        if (code != return_code::kSuccess && verdict.Ok()) verdict = Result::Refusal(code);
    }
    std::copy(pdu.data.begin(), pdu.data.end(), codes.begin());
    return verdict;
}

size_t EncodeWriteAnswer(std::span<uint8_t> frame, uint16_t pduReference,
                         std::span<const uint8_t> returnCodes) {
    if (returnCodes.empty() || returnCodes.size() > kMaxItems) return 0;
    PduWriter pdu(frame, Rosctr::AckData, pduReference);
    ByteWriter& out = pdu.Out();
    out.U8(static_cast<uint8_t>(Function::WriteVar));
    out.U8(static_cast<uint8_t>(returnCodes.size()));
    pdu.BeginData();
    out.Bytes(returnCodes);
    return pdu.Finish();
}

}  // namespace s7comm
