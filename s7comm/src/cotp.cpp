/*
 * Encodes and strictly decodes the COTP TPDUs carried in TPKT frames: connection request,
 * connection confirm, disconnect request and data. Requests and confirms share one encoder. It
 * writes the fixed part and the optional TPDU size and TSAP parameters, then patches both length
 * fields once the size is known. DecodeTpdu first requires the TPKT length to match the frame
 * exactly, then splits the COTP header from the payload. A client checks a peer's confirm against
 * its own request with CheckConfirm, and a server builds its confirm with ConfirmFor. A size code
 * of 0 means the size parameter is absent, and EffectiveSizeCode maps that to the smallest TPDU.
 */
#include "s7comm/cotp.h"

#include <algorithm>

#include "byte_cursor.h"
#include "s7comm/tpkt.h"

namespace s7comm {
namespace {

constexpr uint8_t kTpduSizeParameter = 0xC0;
constexpr uint8_t kCallingTsapParameter = 0xC1;
constexpr uint8_t kCalledTsapParameter = 0xC2;
// Valid size codes run from 0x07 to 0x0D; TpduSizeBytes turns them into 1 << code, so from 128 to
// 8192 bytes.
constexpr uint8_t kSmallestSizeCode = 0x07;
constexpr uint8_t kLargestSizeCode = 0x0D;
// Length indicator of CR, CC and DR without parameters: kind, two references, class or reason.
constexpr uint8_t kFixedConnectionPart = 6;

size_t EncodeConnection(std::span<uint8_t> frame, TpduKind kind,
                        const ConnectionParameters& connection) {
    ByteWriter out(frame);
    out.U8(3);
    out.U8(0);
    out.U16(0);
    // The TPKT length and the COTP length indicator are written as 0 here and patched at the end,
    // because the optional parameters decide both.
    const size_t lengthIndicatorAt = out.Position();
    out.U8(0);
    out.U8(static_cast<uint8_t>(kind));
    out.U16(connection.destinationReference);
    out.U16(connection.sourceReference);
    out.U8(0);  // class 0, no options
    if (connection.tpduSizeCode != 0) {
        out.U8(kTpduSizeParameter);
        out.U8(1);
        out.U8(connection.tpduSizeCode);
    }
    if (connection.hasCallingTsap) {
        out.U8(kCallingTsapParameter);
        out.U8(2);
        out.U16(connection.callingTsap);
    }
    if (connection.hasCalledTsap) {
        out.U8(kCalledTsapParameter);
        out.U8(2);
        out.U16(connection.calledTsap);
    }
    const size_t size = out.Size();
    // Return before indexing the frame, since a failed writer may have had fewer than four bytes
    // to patch.
    if (size == 0) return 0;
    // The indicator counts the bytes after itself. With no parameters, size is 4 + 1 + 6 = 11 and
    // the indicator is 11 - 4 - 1 = 6. With a size parameter and both TSAPs, size is 22 and the
    // indicator is 17.
    frame[lengthIndicatorAt] = static_cast<uint8_t>(size - lengthIndicatorAt - 1);
    frame[2] = static_cast<uint8_t>(size >> 8);
    frame[3] = static_cast<uint8_t>(size);
    return size;
}

Result DecodeConnectionParameters(ByteReader& header, ConnectionParameters& connection) {
    bool hasSize = false;
    // The reader is bounded by the length indicator, so this loop stops at the end of the COTP
    // header and never reads payload.
    while (header.Left() > 0) {
        const uint8_t code = header.U8();
        const uint8_t length = header.U8();
        const auto value = header.Take(length);
        // A short code, length or value makes the reader fail and return zeros, so one check after
        // all three reads catches any truncation.
        if (header.Failed()) return Result::Bad(Fault::CotpParameter);
        switch (code) {
            case kTpduSizeParameter:
                // The size parameter must appear once, be one byte long and hold a code from 0x07
                // to 0x0D.
                if (hasSize || length != 1 || value[0] < kSmallestSizeCode ||
                    value[0] > kLargestSizeCode) {
                    return Result::Bad(Fault::CotpParameter);
                }
                hasSize = true;
                connection.tpduSizeCode = value[0];
                break;
            case kCallingTsapParameter:
            case kCalledTsapParameter: {
                // A reference to the matching flag lets both TSAP kinds share the same duplicate
                // and length checks.
                bool& present = code == kCallingTsapParameter ? connection.hasCallingTsap
                                                              : connection.hasCalledTsap;
                if (present || length != 2) return Result::Bad(Fault::CotpParameter);
                present = true;
                (code == kCallingTsapParameter ? connection.callingTsap : connection.calledTsap) =
                    static_cast<uint16_t>(value[0] << 8 | value[1]);
                break;
            }
            default:  // other parameters carry nothing we use; class 0 ignores them
                break;
        }
    }
    return Result::Good();
}

// Without a size parameter a connection uses the smallest TPDU.
uint8_t EffectiveSizeCode(uint8_t code) {
    return code == 0 ? kSmallestSizeCode : code;
}

}  // namespace

size_t NegotiatedTpduBytes(const ConnectionParameters& confirm) {
    // For example, a confirm without a size parameter has code 0, which maps to 0x07 and gives 128
    // bytes; code 0x0A gives 1024.
    return TpduSizeBytes(EffectiveSizeCode(confirm.tpduSizeCode));
}

size_t TpduSizeBytes(uint8_t code) {
    // Code 0 is out of range here, so it yields 0 rather than a size.
    if (code < kSmallestSizeCode || code > kLargestSizeCode) return 0;
    return size_t{1} << code;
}

size_t EncodeConnectionRequest(std::span<uint8_t> frame, const ConnectionParameters& request) {
    return EncodeConnection(frame, TpduKind::ConnectionRequest, request);
}

size_t EncodeConnectionConfirm(std::span<uint8_t> frame, const ConnectionParameters& confirm) {
    return EncodeConnection(frame, TpduKind::ConnectionConfirm, confirm);
}

size_t EncodeDisconnectRequest(std::span<uint8_t> frame, uint16_t destinationReference,
                               uint16_t sourceReference, uint8_t reason) {
    // A disconnect request has no parameters, so its frame is always 4 + 1 + 6 = 11 bytes. Size()
    // gives 0 when the frame holds fewer.
    ByteWriter out(frame);
    out.U8(3);
    out.U8(0);
    out.U16(static_cast<uint16_t>(kTpktHeaderSize + 1 + kFixedConnectionPart));
    out.U8(kFixedConnectionPart);
    out.U8(static_cast<uint8_t>(TpduKind::DisconnectRequest));
    out.U16(destinationReference);
    out.U16(sourceReference);
    out.U8(reason);
    return out.Size();
}

size_t EncodeDataFrame(std::span<uint8_t> frame, std::span<const uint8_t> data, bool last) {
    const size_t size = kDataFrameHeaderSize + data.size();
    // The TPKT length field holds 16 bits, so a larger frame is refused instead of having its
    // length truncated.
    if (size > 0xFFFF) return 0;
    ByteWriter out(frame);
    out.U8(3);
    out.U8(0);
    out.U16(static_cast<uint16_t>(size));
    out.U8(2);
    out.U8(static_cast<uint8_t>(TpduKind::Data));
    // The high bit of this byte marks the last fragment of a PDU.
    out.U8(last ? 0x80 : 0x00);
    out.Bytes(data);
    return out.Size();
}

Result DecodeTpdu(std::span<const uint8_t> frame, Tpdu& tpdu) {
    tpdu = Tpdu{};
    size_t frameLength = 0;
    if (const Result header = DecodeTpktHeader(frame, 0xFFFF, frameLength); !header.Ok()) {
        return header;
    }
    // The frame must be exactly one TPKT frame, neither cut short nor followed by extra bytes.
    if (frameLength > frame.size()) return Result::Bad(Fault::Truncated);
    if (frameLength < frame.size()) return Result::Bad(Fault::TrailingBytes);

    const auto cotp = frame.subspan(kTpktHeaderSize);
    // The TPKT check refuses frames below kSmallestFrame, so at least three COTP bytes exist here.
    const size_t lengthIndicator = cotp[0];
    // The indicator must cover at least the kind and one more byte, and the header it declares
    // must fit in the frame.
    if (lengthIndicator < 2 || lengthIndicator + 1 > cotp.size()) {
        return Result::Bad(Fault::CotpLength);
    }
    ByteReader header(cotp.subspan(1, lengthIndicator));
    const auto rest = cotp.subspan(1 + lengthIndicator);
    const uint8_t kind = header.U8();
    switch (kind) {
        case static_cast<uint8_t>(TpduKind::Data): {
            // A class 0 data TPDU has exactly two header bytes: the kind and the byte carrying the
            // last-fragment bit.
            if (lengthIndicator != 2) return Result::Bad(Fault::CotpLength);
            tpdu.kind = TpduKind::Data;
            tpdu.lastFragment = (header.U8() & 0x80) != 0;
            tpdu.data = rest;
            return Result::Good();
        }
        case static_cast<uint8_t>(TpduKind::ConnectionRequest):
        case static_cast<uint8_t>(TpduKind::ConnectionConfirm):
        case static_cast<uint8_t>(TpduKind::DisconnectRequest): {
            if (lengthIndicator < kFixedConnectionPart) return Result::Bad(Fault::CotpLength);
            // Class 0 carries no user data in these.
            if (!rest.empty()) return Result::Bad(Fault::TrailingBytes);
            tpdu.kind = static_cast<TpduKind>(kind);
            tpdu.connection.destinationReference = header.U16();
            tpdu.connection.sourceReference = header.U16();
            const uint8_t classOrReason = header.U8();
            // In a disconnect request, the byte read as the class is the disconnect reason.
            if (tpdu.kind == TpduKind::DisconnectRequest) {
                tpdu.disconnectReason = classOrReason;
                return Result::Good();  // its parameters say nothing we act on
            }
            // A class byte of 0 is class 0 without options, the only class accepted.
            if (classOrReason != 0) return Result::Bad(Fault::CotpClass);
            return DecodeConnectionParameters(header, tpdu.connection);
        }
        default:
            return Result::Bad(Fault::CotpType);
    }
}

Result CheckConfirm(const ConnectionParameters& request, const ConnectionParameters& confirm) {
    // The confirm must name our source reference as its destination.
    if (confirm.destinationReference != request.sourceReference) {
        return Result::Bad(Fault::CotpMismatch);
    }
    // Both sides are mapped from absent to the smallest code before comparing. A confirm without a
    // size parameter therefore passes, because no request's effective code is below 0x07.
    if (EffectiveSizeCode(confirm.tpduSizeCode) > EffectiveSizeCode(request.tpduSizeCode)) {
        return Result::Bad(Fault::CotpMismatch);
    }
    // A TSAP is compared only when the confirm carries one; an absent TSAP is accepted.
    if (confirm.hasCallingTsap && confirm.callingTsap != request.callingTsap) {
        return Result::Bad(Fault::CotpMismatch);
    }
    if (confirm.hasCalledTsap && confirm.calledTsap != request.calledTsap) {
        return Result::Bad(Fault::CotpMismatch);
    }
    return Result::Good();
}

ConnectionParameters ConfirmFor(const ConnectionParameters& request, uint16_t ourReference) {
    // The request is copied so that its TSAPs are echoed in the confirm.
    ConnectionParameters confirm = request;
    confirm.destinationReference = request.sourceReference;
    confirm.sourceReference = ourReference;
    // The code is capped at kTpduSizeCode. A request for 0x0D is confirmed as 0x0A (1024 bytes),
    // and one without a size gets 0x07. The confirm thus always carries an explicit size code.
    confirm.tpduSizeCode = std::min(EffectiveSizeCode(request.tpduSizeCode), kTpduSizeCode);
    return confirm;
}

}  // namespace s7comm
