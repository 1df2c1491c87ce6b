/*
 * Builds and parses ReadVar requests and answers for 1 to kMaxItems items. The client encodes
 * addresses only, then decodes the answer against the same item list, checking each delivered item
 * with CheckItemData. The server side encodes the answer from one ItemData per item. Decoding
 * separates a malformed answer, which clears every output, from a well-formed one with refused
 * items, which keeps the delivered data and reports the first refusal code.
 */
#include "s7comm/read_var.h"

#include <algorithm>

#include "answer_check.h"
#include "item_codec.h"
#include "pdu_writer.h"

namespace s7comm {

size_t EncodeReadRequest(std::span<uint8_t> frame, uint16_t pduReference,
                         std::span<const Item> items) {
    // The item count is written into one byte, so it is bounded before writing starts; an item
    // that cannot be encoded returns 0 after part of the frame was written.
    if (items.empty() || items.size() > kMaxItems) return 0;
    PduWriter pdu(frame, Rosctr::Job, pduReference);
    ByteWriter& out = pdu.Out();
    out.U8(static_cast<uint8_t>(Function::ReadVar));
    out.U8(static_cast<uint8_t>(items.size()));
    for (const Item& item : items) {
        if (!ItemEncodable(item)) return 0;
        WriteItemAddress(out, item);
    }
    // A read request has no data part; marking the data here makes its data length 0.
    pdu.BeginData();
    return pdu.Finish();
}

namespace {

Result DecodeItems(std::span<const uint8_t> bytes, uint16_t pduReference,
                   std::span<const Item> items, std::span<ItemData> answers) {
    Pdu pdu;
    if (const Result answer = DecodeAnswer(bytes, pduReference, Function::ReadVar, pdu);
        !answer.Ok()) {
        return answer;
    }
    if (pdu.parameters.size() != 2) return Result::Bad(Fault::HeaderLength);
    if (pdu.parameters[1] != items.size()) return Result::Bad(Fault::ItemCount);
    ByteReader in(pdu.data);
    Result verdict = Result::Good();
    for (size_t i = 0; i < items.size(); ++i) {
        RawItemData raw;
        if (const Result read = ReadItemData(in, i + 1 == items.size(), raw); !read.Ok()) {
            return read;
        }
        if (raw.returnCode == return_code::kSuccess) {
            if (const Fault fault = CheckItemData(items[i], raw); fault != Fault::None) {
                return Result::Bad(fault);
            }
        } else {
            // kReserved is the code write jobs carry in their data; in an answer it is treated as
            // malformed.
            if (raw.returnCode == return_code::kReserved) return Result::Bad(Fault::ReturnCode);
            // A refused item carries nothing.
            if (!raw.data.empty()) return Result::Bad(Fault::ItemLength);
            // Only the first refusal is reported, while later items still get their own codes in
            // answers.
            if (verdict.Ok()) verdict = Result::Refusal(raw.returnCode);
        }
        answers[i] = {raw.returnCode, raw.data};
    }
    if (in.Left() != 0) return Result::Bad(Fault::TrailingBytes);
    return verdict;
}

}  // namespace

Result DecodeReadAnswer(std::span<const uint8_t> bytes, uint16_t pduReference,
                        std::span<const Item> items, std::span<ItemData> answers) {
    if (items.empty() || items.size() > kMaxItems || answers.size() < items.size()) {
        return Result::Bad(Fault::ItemCount);
    }
    const auto given = answers.first(items.size());
    std::fill(given.begin(), given.end(), ItemData{});
    const Result result = DecodeItems(bytes, pduReference, items, given);
    // A malformed answer gives no item, not even those before the fault.
    if (result.outcome == Outcome::Malformed) std::fill(given.begin(), given.end(), ItemData{});
    return result;
}

size_t EncodeReadAnswer(std::span<uint8_t> frame, uint16_t pduReference,
                        std::span<const Item> items, std::span<const ItemData> answers) {
    if (items.empty() || items.size() > kMaxItems || answers.size() < items.size()) return 0;
    PduWriter pdu(frame, Rosctr::AckData, pduReference);
    ByteWriter& out = pdu.Out();
    out.U8(static_cast<uint8_t>(Function::ReadVar));
    out.U8(static_cast<uint8_t>(items.size()));
    pdu.BeginData();
    for (size_t i = 0; i < items.size(); ++i) {
        const bool last = i + 1 == items.size();
        if (answers[i].returnCode != return_code::kSuccess) {
            WriteItemData(out, answers[i].returnCode, DataSize::Null, {}, last);
            continue;
        }
        // A successful answer must carry exactly the item's byte count, so an item whose byte
        // count is 0 cannot be answered as a success.
        if (answers[i].data.size() != ItemByteCount(items[i]) || answers[i].data.empty()) return 0;
        WriteItemData(out, return_code::kSuccess, DataSizeFor(items[i].transportSize),
                      answers[i].data, last);
    }
    return pdu.Finish();
}

}  // namespace s7comm
