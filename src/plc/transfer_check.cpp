/*
 * Vets a transfer request: a context and transfer block must be present, the PLC number in range,
 * the access code a known kind and the value array present, and the element count or string length
 * must fit the kind's transfer buffer. Limits per access code come from a constant table built at
 * compile time, holding the bytes per element and the whole elements each buffer holds.
 * AcceptBitNumber separately admits a bit number only for 16-bit kinds, from 0 to 15. Each refusal
 * logs one line and returns false.
 */
#include "plc/transfer_check.h"

#include <array>

#include "addressing/string_tag_length.h"
#include "platform/host_runtime.h"
#include "plc/transfer.h"
#include "zelmpi/tag_address.h"

namespace zelmpi {

namespace {

struct KindLimits {
    int elementBytes = 0;  // PLC bytes per element; 0 for an access code no tag has
    int bufferBytes = 0;
    int mostElements = 0;  // whole elements that fit the buffer, worked out once here
};

constexpr KindLimits Limits(int elementBytes, int bufferBytes) {
    // Example: 4-byte floats in the 520-byte data-block buffer give 130 elements, and 1-byte area
    // kinds in 260 bytes give 260.
    return {elementBytes, bufferBytes, bufferBytes / elementBytes};
}

// Indexed by access code; a code no tag has keeps all zeros.
constexpr std::array<KindLimits, kAccessCodes> kLimits = [] {
    std::array<KindLimits, kAccessCodes> limits{};
    limits[ACCESS_BYTE] = limits[ACCESS_STRING] = Limits(1, kDataBlockBufferBytes);
    limits[ACCESS_WORD_EVEN] = limits[ACCESS_WORD_ODD] = Limits(2, kDataBlockBufferBytes);
    limits[ACCESS_FLOAT] = limits[ACCESS_FLOAT_HIGH] = Limits(4, kDataBlockBufferBytes);
    limits[ACCESS_DWORD] = limits[ACCESS_DWORD_HIGH] = Limits(4, kDataBlockBufferBytes);
    limits[ACCESS_INPUT] = limits[ACCESS_OUTPUT] = limits[ACCESS_MARKER] =
        Limits(1, kAreaBufferBytes);
    return limits;
}();

KindLimits LimitsOf(int32_t accessCode) {
    // A negative or too-large code yields all zeros, which AcceptTransfer treats as an unknown
    // kind.
    return IsKnownCodeRange(accessCode) ? kLimits[static_cast<size_t>(accessCode)] : KindLimits{};
}

bool AcceptStringLength(const DriverRequest* request, const TagTransfer& transfer) {
    if (transfer.addressText == nullptr) {
        err(kLogLevel, "RavUDE : string tag without address text refused (Plc#%d)",
            transfer.tag.plc);
        return false;
    }
    const int length = StringTagLength(request);
    // The buffer also carries the two header bytes, so a string holds at most 518 characters.
    const int longest = kDataBlockBufferBytes - kStringHeaderBytes;
    if (length >= 1 && length <= longest) return true;
    err(kLogLevel, "RavUDE : string length %d refused (Plc#%d), 1 to %d fit the %d-byte buffer",
        length, transfer.tag.plc, longest, kDataBlockBufferBytes);
    return false;
}

}  // namespace

bool AcceptTransfer(const DriverRequest* request) {
    if (request->context == nullptr || request->params == nullptr) {
        err(kLogLevel, "RavUDE : request without context or transfer block refused");
        return false;
    }
    const TagTransfer& transfer = TransferOf(request);
    const int plc = transfer.tag.plc;
    if (plc < 0 || plc > kHighestPlc) {
        err(kLogLevel, "RavUDE : PLC number %d refused, 0 to %d allowed", plc, kHighestPlc);
        return false;
    }
    const KindLimits limits = LimitsOf(transfer.tag.accessCode);
    // Zero element bytes marks a code without a tag kind, whether it is in range or not.
    if (limits.elementBytes == 0) {
        err(kLogLevel, "RavUDE : access code 0x%X refused (Plc#%d)",
            static_cast<unsigned int>(transfer.tag.accessCode), plc);
        return false;
    }
    if (transfer.values == nullptr) {
        err(kLogLevel, "RavUDE : request without value array refused (Plc#%d)", plc);
        return false;
    }
    // A string transfer moves one string of its declared length; the count is not used.
    if (transfer.tag.accessCode == ACCESS_STRING) return AcceptStringLength(request, transfer);

    const int mostElements = limits.mostElements;
    // Example: a word tag with count 260 passes (520 / 2), while 261 is refused, as are 0 and any
    // negative count.
    if (transfer.elementCount >= 1 && transfer.elementCount <= mostElements) return true;
    err(kLogLevel, "RavUDE : element count %d refused (Plc#%d), 1 to %d fit the %d-byte buffer",
        transfer.elementCount, plc, mostElements, limits.bufferBytes);
    return false;
}

bool AcceptBitNumber(const DriverRequest* request) {
    const TagTransfer& transfer = TransferOf(request);
    const int32_t bit = transfer.tag.bitNumber;
    // A tag without a bit number passes for any kind.
    if (bit == kNoBit) return true;
    if (IsSixteenBitKind(transfer.tag.accessCode) && bit >= 0 && bit <= 15) return true;
    err(kLogLevel, "RavUDE : bit number %d refused (Plc#%d)", bit, transfer.tag.plc);
    return false;
}

}  // namespace zelmpi
