#include "plc/typed_writes.h"

#include <array>
#include <cstring>

#include "addressing/string_tag_length.h"
#include "platform/host_runtime.h"
#include "platform/plc_library.h"
#include "plc/area_calls.h"
#include "plc/host_values.h"
#include "plc/library_code.h"
#include "plc/transfer.h"
#include "zelmpi/results.h"
#include "zelmpi/tag_address.h"

namespace zelmpi {

namespace {

int WriteDataBlockBytes(DriverRequest* request) {
    const TagTransfer& transfer = TransferOf(request);
    const int db = DataBlockOf(transfer);
    const int start = OffsetOf(transfer);
    const int count = transfer.elementCount;
    uint8_t buffer[kDataBlockBufferBytes];
    HostLowBytesToPlc(HostArrayOf(transfer), count, buffer);
    const int rc = d_field_write(db, start, count, buffer);
    if (rc == 0) return DRV_OK;
    err(kLogLevel, "RavUDE : d_field_write failed (db=%d,Addr=%d),rc=%X", db, start, Hex(rc));
    return DRV_FAILED;
}

// Words and strings go by byte address, double words and floats by data word; all of them
// report with the same message.
int WriteDataBlockField(const TagTransfer& transfer, int start, int byteCount, uint8_t* buffer) {
    const int db = DataBlockOf(transfer);
    const int rc = d_field_write(db, start, byteCount, buffer);
    if (rc == 0) return DRV_OK;
    err(kLogLevel, "RavUDE : db_write failed (db=%d,Addr=%d),rc=%X", db, start, Hex(rc));
    return DRV_FAILED;
}

int WriteDataWords(const TagTransfer& transfer, int startWord, int wordCount, uint8_t* buffer) {
    const int db = DataBlockOf(transfer);
    int words = wordCount;
    const int rc = db_write(db, startWord, &words, buffer);
    if (rc == 0) return DRV_OK;
    err(kLogLevel, "RavUDE : db_write failed (db=%d,Addr=%d),rc=%X", db, startWord, Hex(rc));
    return DRV_FAILED;
}

int WriteWords(DriverRequest* request, int startWithinWord) {
    const TagTransfer& transfer = TransferOf(request);
    const int count = transfer.elementCount;
    uint8_t buffer[kDataBlockBufferBytes];
    HostWordsToPlc(HostArrayOf(transfer), count, buffer);
    return WriteDataBlockField(transfer, 2 * OffsetOf(transfer) + startWithinWord, 2 * count,
                               buffer);
}

int WriteWordsAtEvenByte(DriverRequest* request) {
    return WriteWords(request, 0);
}
int WriteWordsAtOddByte(DriverRequest* request) {
    return WriteWords(request, 1);
}

// A 4-byte unit is two data words; 'd' and 'f' values start one data word into it.
int FourByteUnitStartWord(const TagTransfer& transfer) {
    const bool high = transfer.tag.accessCode == ACCESS_DWORD_HIGH ||
                      transfer.tag.accessCode == ACCESS_FLOAT_HIGH;
    return 2 * OffsetOf(transfer) + (high ? 1 : 0);
}

int WriteDoubleWords(DriverRequest* request) {
    const TagTransfer& transfer = TransferOf(request);
    const int count = transfer.elementCount;
    uint8_t buffer[kDataBlockBufferBytes];
    HostDwordsToPlc(HostArrayOf(transfer), count, buffer);
    return WriteDataWords(transfer, FourByteUnitStartWord(transfer), 2 * count, buffer);
}

int WriteFloats(DriverRequest* request) {
    const TagTransfer& transfer = TransferOf(request);
    const int count = transfer.elementCount;
    const uint8_t* const host = HostArrayOf(transfer);
    uint8_t buffer[kDataBlockBufferBytes];
    // The conversion's result says nothing. It reads straight from the host's array when that
    // holds aligned floats.
    if (reinterpret_cast<uintptr_t>(host) % alignof(float) == 0) {
        const auto* const floats = reinterpret_cast<const float*>(host);
        for (int i = 0; i < count; ++i) float_to_plc_real(floats + i, buffer + 4 * i);
    } else {
        for (int i = 0; i < count; ++i) {
            const float value = LoadHostElement<float>(host, i);
            float_to_plc_real(&value, buffer + 4 * i);
        }
    }
    return WriteDataWords(transfer, FourByteUnitStartWord(transfer), 2 * count, buffer);
}

// The PLC's stored form: maximum length L, current length, then the characters padded with
// zero bytes up to L. A longer host string is cut to L; it is never read beyond L characters.
int WriteString(DriverRequest* request) {
    const TagTransfer& transfer = TransferOf(request);
    const int length = AcceptedStringTagLength(request);  // the transfer check read it
    const auto* text = static_cast<const char*>(transfer.values);
    // memchr reads as if one character after the other and stops at the NUL: never past the
    // host's string, whatever its length.
    const void* end = std::memchr(text, '\0', static_cast<size_t>(length));
    const int used =
        end != nullptr ? static_cast<int>(static_cast<const char*>(end) - text) : length;

    uint8_t buffer[kDataBlockBufferBytes];
    buffer[0] = static_cast<uint8_t>(length);
    buffer[1] = static_cast<uint8_t>(used);
    std::memcpy(buffer + kStringHeaderBytes, text, static_cast<size_t>(used));
    std::memset(buffer + kStringHeaderBytes + used, 0, static_cast<size_t>(length - used));
    return WriteDataBlockField(transfer, OffsetOf(transfer), length + kStringHeaderBytes, buffer);
}

constexpr AreaCall kAreaWrites[] = {
    {ACCESS_OUTPUT, a_write, "a_write"},
    {ACCESS_MARKER, m_write, "m_write"},
};

// Inputs cannot be written and are left alone without a word.
int WriteArea(DriverRequest* request) {
    const TagTransfer& transfer = TransferOf(request);
    const AreaCall* const write = AreaCallFor(kAreaWrites, transfer.tag.accessCode);
    if (write == nullptr) return DRV_OK;  // inputs
    const int start = transfer.tag.packedAddress;
    const int count = transfer.elementCount;
    uint8_t buffer[kAreaBufferBytes];
    HostLowBytesToPlc(HostArrayOf(transfer), count, buffer);
    const int rc = write->transfer(start, count, buffer);
    if (rc == 0) return DRV_OK;
    err(kLogLevel, "RavUDE : %s failed (Addr=%d),rc=%X", write->name, start, Hex(rc));
    return DRV_FAILED;
}

// Indexed by access code; the codes no tag has stay empty.
constexpr std::array<TypedWrite, kAccessCodes> kWriteRoutines = [] {
    std::array<TypedWrite, kAccessCodes> routines{};
    routines[ACCESS_WORD_EVEN] = WriteWordsAtEvenByte;
    routines[ACCESS_WORD_ODD] = WriteWordsAtOddByte;
    routines[ACCESS_BYTE] = WriteDataBlockBytes;
    routines[ACCESS_DWORD] = WriteDoubleWords;
    routines[ACCESS_DWORD_HIGH] = WriteDoubleWords;
    routines[ACCESS_FLOAT] = WriteFloats;
    routines[ACCESS_FLOAT_HIGH] = WriteFloats;
    routines[ACCESS_STRING] = WriteString;
    routines[ACCESS_INPUT] = WriteArea;
    routines[ACCESS_OUTPUT] = WriteArea;
    routines[ACCESS_MARKER] = WriteArea;
    return routines;
}();

}  // namespace

TypedWrite WriteRoutineFor(int32_t accessCode) {
    return IsKnownCodeRange(accessCode) ? kWriteRoutines[static_cast<size_t>(accessCode)] : nullptr;
}

}  // namespace zelmpi
