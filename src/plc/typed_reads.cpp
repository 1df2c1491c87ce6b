/*
 * Reads a tag's elements from the PLC. ReadRoutineFor looks up, by access code, a routine that
 * makes one library call into a stack buffer and then converts the bytes into the host's array.
 * Data-block kinds go through d_field_read at a byte start derived from the tag's offset, and
 * input, output and marker kinds go through the area call table. Each failure is logged once and
 * mapped by FailureOf to offline or failed. The buffer sizes rely on AcceptTransfer having capped
 * the element count or string length.
 */
#include "plc/typed_reads.h"

#include <array>
#include <cstring>

#include "addressing/string_tag_length.h"
#include "platform/host_runtime.h"
#include "platform/plc_library.h"
#include "platform/plc_library_codes.h"
#include "plc/area_calls.h"
#include "plc/host_values.h"
#include "plc/library_code.h"
#include "plc/transfer.h"
#include "zelmpi/results.h"
#include "zelmpi/tag_address.h"

namespace zelmpi {

namespace {

// The library's codes for a station it cannot reach make the tag offline.
int FailureOf(int libraryCode) {
    // Only these two codes mean offline; any other nonzero code is a plain failure.
    return libraryCode == W95_S7_STATION_NOT_ANSWERING || libraryCode == W95_S7_LINK_NOT_LOADED
               ? DRV_OFFLINE
               : DRV_FAILED;
}

int ReadDataBlockBytes(DriverRequest* request) {
    const TagTransfer& transfer = TransferOf(request);
    const int db = DataBlockOf(transfer);
    const int start = OffsetOf(transfer);
    // Byte tags read one PLC byte per element, with the offset taken as the byte address.
    const int count = transfer.elementCount;
    uint8_t* const host = HostArrayOf(transfer);
    // Sized for the largest byte count AcceptTransfer lets through for data-block kinds.
    uint8_t buffer[kDataBlockBufferBytes];
    const int rc = d_field_read(db, start, count, buffer);
    if (rc != 0) {
        err(kLogLevel, "RavUDE : d_field_read failed (Plc#%d,db=%d,Addr=%d),rc=%X",
            transfer.tag.plc, db, start, Hex(rc));
        return FailureOf(rc);
    }
    PlcBytesToHost(buffer, count, host);
    return DRV_OK;
}

// Words, double words, floats and strings share the data-block read and its message.
int ReadDataBlock(const TagTransfer& transfer, int start, int byteCount, uint8_t* buffer) {
    const int db = DataBlockOf(transfer);
    const int rc = d_field_read(db, start, byteCount, buffer);
    if (rc == 0) return DRV_OK;
    err(kLogLevel, "RavUDE : db_read failed (Plc#%d,db=%d,Addr=%d),rc=%X", transfer.tag.plc, db,
        start, Hex(rc));
    return FailureOf(rc);
}

int ReadWords(DriverRequest* request, int startWithinWord) {
    const TagTransfer& transfer = TransferOf(request);
    const int count = transfer.elementCount;
    uint8_t* const host = HostArrayOf(transfer);
    uint8_t buffer[kDataBlockBufferBytes];
    // The byte address is twice the word offset plus 0 or 1: offset 5 read at the odd byte starts
    // at byte 11, and a count of 3 reads 6 bytes.
    const int result =
        ReadDataBlock(transfer, 2 * OffsetOf(transfer) + startWithinWord, 2 * count, buffer);
    if (result != DRV_OK) return result;
    PlcWordsToHost(buffer, count, host);
    return DRV_OK;
}

int ReadWordsAtEvenByte(DriverRequest* request) {
    return ReadWords(request, 0);
}
int ReadWordsAtOddByte(DriverRequest* request) {
    return ReadWords(request, 1);
}

// 'd' and 'f' values start two bytes into their 4-byte unit.
int FourByteUnitStartByte(const TagTransfer& transfer) {
    const bool high = transfer.tag.accessCode == ACCESS_DWORD_HIGH ||
                      transfer.tag.accessCode == ACCESS_FLOAT_HIGH;
    // Example: offset 3 gives byte 12, or byte 14 for a high kind.
    return 4 * OffsetOf(transfer) + (high ? 2 : 0);
}

int ReadDoubleWords(DriverRequest* request) {
    const TagTransfer& transfer = TransferOf(request);
    const int count = transfer.elementCount;
    uint8_t* const host = HostArrayOf(transfer);
    uint8_t buffer[kDataBlockBufferBytes];
    // Four bytes per element, so 130 elements fill the 520-byte buffer exactly.
    const int result = ReadDataBlock(transfer, FourByteUnitStartByte(transfer), 4 * count, buffer);
    if (result != DRV_OK) return result;
    PlcDwordsToHost(buffer, count, host);
    return DRV_OK;
}

int ReadFloats(DriverRequest* request) {
    const TagTransfer& transfer = TransferOf(request);
    const int count = transfer.elementCount;
    uint8_t* const host = HostArrayOf(transfer);
    uint8_t buffer[kDataBlockBufferBytes];
    const int result = ReadDataBlock(transfer, FourByteUnitStartByte(transfer), 4 * count, buffer);
    if (result != DRV_OK) return result;
    // The conversion's result says nothing. It writes straight into the host's array when
    // that holds aligned floats.
    if (reinterpret_cast<uintptr_t>(host) % alignof(float) == 0) {
        auto* const floats = reinterpret_cast<float*>(host);
        for (int i = 0; i < count; ++i) plc_real_to_float(buffer + 4 * i, floats + i);
        return DRV_OK;
    }
    // Otherwise each value goes through a local float and StoreHostElement.
    for (int i = 0; i < count; ++i) {
        float value = 0.0f;
        plc_real_to_float(buffer + 4 * i, &value);
        StoreHostElement<float>(host, i, value);
    }
    return DRV_OK;
}

// The characters behind the two header bytes, whatever the current length says; no NUL.
int ReadString(DriverRequest* request) {
    const TagTransfer& transfer = TransferOf(request);
    const int length = AcceptedStringTagLength(request);  // the transfer check read it
    uint8_t buffer[kDataBlockBufferBytes];
    // The two header bytes are read along with the characters, so a length of 10 reads 12 bytes
    // from the tag's offset.
    const int result =
        ReadDataBlock(transfer, OffsetOf(transfer), length + kStringHeaderBytes, buffer);
    if (result != DRV_OK) return result;
    // Only the characters reach the host, length of them, with the header skipped.
    std::memcpy(transfer.values, buffer + kStringHeaderBytes, static_cast<size_t>(length));
    return DRV_OK;
}

// Each area kind's library read, with the name its log line uses.
constexpr AreaCall kAreaReads[] = {
    {ACCESS_INPUT, e_read, "e_read"},
    {ACCESS_OUTPUT, a_read, "a_read"},
    {ACCESS_MARKER, m_read, "m_read"},
};

int ReadArea(DriverRequest* request) {
    const TagTransfer& transfer = TransferOf(request);
    const AreaCall* const read = AreaCallFor(kAreaReads, transfer.tag.accessCode);
    if (read == nullptr) return DRV_FAILED;  // not reached: the routine table gives area codes only
    const int count = transfer.elementCount;
    uint8_t buffer[kAreaBufferBytes];
    // The packed address goes to the library as it stands, since area reads take no data block.
    const int rc = read->transfer(transfer.tag.packedAddress, count, buffer);
    if (rc == 0) {
        PlcBytesToHost(buffer, count, HostArrayOf(transfer));
        return DRV_OK;
    }
    // Logs the area read's own name and the raw packed address.
    err(kLogLevel, "RavUDE : %s failed (Plc#%d,Addr=%d),rc=%X", read->name, transfer.tag.plc,
        transfer.tag.packedAddress, Hex(rc));
    return FailureOf(rc);
}

// Indexed by access code; the codes no tag has stay empty.
constexpr std::array<TypedRead, kAccessCodes> kReadRoutines = [] {
    // Value-initialized, so every code without a routine holds nullptr.
    std::array<TypedRead, kAccessCodes> routines{};
    routines[ACCESS_WORD_EVEN] = ReadWordsAtEvenByte;
    routines[ACCESS_WORD_ODD] = ReadWordsAtOddByte;
    routines[ACCESS_BYTE] = ReadDataBlockBytes;
    routines[ACCESS_DWORD] = ReadDoubleWords;
    routines[ACCESS_DWORD_HIGH] = ReadDoubleWords;
    routines[ACCESS_FLOAT] = ReadFloats;
    routines[ACCESS_FLOAT_HIGH] = ReadFloats;
    routines[ACCESS_STRING] = ReadString;
    routines[ACCESS_INPUT] = ReadArea;
    routines[ACCESS_OUTPUT] = ReadArea;
    routines[ACCESS_MARKER] = ReadArea;
    return routines;
}();

}  // namespace

TypedRead ReadRoutineFor(int32_t accessCode) {
    // Codes outside 0 to 127, negative ones included through the unsigned cast in
    // IsKnownCodeRange, give nullptr without indexing.
    return IsKnownCodeRange(accessCode) ? kReadRoutines[static_cast<size_t>(accessCode)] : nullptr;
}

}  // namespace zelmpi
