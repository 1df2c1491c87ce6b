/*
 * Each Bare function does one read or write of a BarePlace straight through the PLC library's
 * calls, converting between the caller's value array and the PLC's byte layout in a 520-byte stack
 * buffer. Bytes travel as one uint16_t element per byte, words as two bytes high first, and double
 * words and floats as four bytes each. Strings carry a two-byte header giving the maximum and the
 * used length. A bit is reached through the two-byte word that holds it, and a bit write writes
 * that word back. A nonzero return code from the library is returned unchanged, and a failed read
 * leaves the values untouched.
 */
#include "bare_requests.h"

#include <cstdint>
#include <cstring>

#include "platform/plc_library.h"

namespace floorbench {

namespace {

// place.count must keep the byte total within this size, for example at most 130 double words (4 ×
// 130 = 520) or 518 string characters.
constexpr int kBufferBytes = 520;

using AreaRead = int (*)(int start, int count, void* buffer);
using AreaWrite = int (*)(int start, int count, void* buffer);

int ReadAreaBytes(AreaRead read, const BarePlace& place, void* values) {
    uint8_t buffer[kBufferBytes];
    const int rc = read(place.start, place.count, buffer);
    if (rc != 0) return rc;
    auto* out = static_cast<uint16_t*>(values);
    // Each byte is widened into its own uint16_t element with a zero high byte.
    for (int i = 0; i < place.count; ++i) out[i] = buffer[i];
    return 0;
}

int WriteAreaBytes(AreaWrite write, const BarePlace& place, void* values) {
    uint8_t buffer[kBufferBytes];
    const auto* in = static_cast<const uint16_t*>(values);
    for (int i = 0; i < place.count; ++i) buffer[i] = static_cast<uint8_t>(in[i]);
    return write(place.start, place.count, buffer);
}

}  // namespace

int BareReadBytes(const BarePlace& place, void* values) {
    uint8_t buffer[kBufferBytes];
    const int rc = d_field_read(place.db, place.start, place.count, buffer);
    if (rc != 0) return rc;
    auto* out = static_cast<uint16_t*>(values);
    for (int i = 0; i < place.count; ++i) out[i] = buffer[i];
    return 0;
}

int BareReadWords(const BarePlace& place, void* values) {
    uint8_t buffer[kBufferBytes];
    const int rc = d_field_read(place.db, place.start, 2 * place.count, buffer);
    if (rc != 0) return rc;
    auto* out = static_cast<uint16_t*>(values);
    for (int i = 0; i < place.count; ++i) {
        // The high byte comes first: the bytes 0x12 0x34 give 0x1234.
        out[i] = static_cast<uint16_t>(buffer[2 * i] << 8 | buffer[2 * i + 1]);
    }
    return 0;
}

int BareReadDoubleWords(const BarePlace& place, void* values) {
    uint8_t buffer[kBufferBytes];
    const int rc = d_field_read(place.db, place.start, 4 * place.count, buffer);
    if (rc != 0) return rc;
    auto* out = static_cast<uint32_t*>(values);
    for (int i = 0; i < place.count; ++i) {
        const uint8_t* bytes = buffer + 4 * i;
        // The first byte is the most significant: 01 02 03 04 gives 0x01020304.
        out[i] = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
                 uint32_t{bytes[3]};
    }
    return 0;
}

int BareReadFloats(const BarePlace& place, void* values) {
    uint8_t buffer[kBufferBytes];
    const int rc = d_field_read(place.db, place.start, 4 * place.count, buffer);
    if (rc != 0) return rc;
    auto* out = static_cast<float*>(values);
    for (int i = 0; i < place.count; ++i) plc_real_to_float(buffer + 4 * i, out + i);
    return 0;
}

// Inputs, outputs and markers share one helper with the area's own call, which takes no DB number.
int BareReadInputs(const BarePlace& place, void* values) {
    return ReadAreaBytes(e_read, place, values);
}
int BareReadOutputs(const BarePlace& place, void* values) {
    return ReadAreaBytes(a_read, place, values);
}
int BareReadMarkers(const BarePlace& place, void* values) {
    return ReadAreaBytes(m_read, place, values);
}

int BareReadString(const BarePlace& place, void* values) {
    uint8_t buffer[kBufferBytes];
    // The two header bytes are read along with the text but skipped; only count characters are
    // copied, and no terminator is added.
    const int rc = d_field_read(place.db, place.start, place.count + 2, buffer);
    if (rc != 0) return rc;
    std::memcpy(values, buffer + 2, static_cast<size_t>(place.count));
    return 0;
}

int BareReadBit(const BarePlace& place, void* values) {
    uint8_t buffer[2];
    const int rc = d_field_read(place.db, place.start, 2, buffer);
    if (rc != 0) return rc;
    // Bit 0 is the low bit of the second byte: the bytes 0x01 0x00 with bit 8 give 1.
    const auto word = static_cast<unsigned>(buffer[0] << 8 | buffer[1]);
    // The bit goes into element 1 of values, and element 0 is left as it was.
    static_cast<uint16_t*>(values)[1] = static_cast<uint16_t>((word >> place.bit) & 1u);
    return 0;
}

int BareWriteBytes(const BarePlace& place, void* values) {
    uint8_t buffer[kBufferBytes];
    const auto* in = static_cast<const uint16_t*>(values);
    // Only the low byte of each element is sent; any higher bits are dropped.
    for (int i = 0; i < place.count; ++i) buffer[i] = static_cast<uint8_t>(in[i]);
    return d_field_write(place.db, place.start, place.count, buffer);
}

int BareWriteWords(const BarePlace& place, void* values) {
    uint8_t buffer[kBufferBytes];
    const auto* in = static_cast<const uint16_t*>(values);
    for (int i = 0; i < place.count; ++i) {
        buffer[2 * i] = static_cast<uint8_t>(in[i] >> 8);
        buffer[2 * i + 1] = static_cast<uint8_t>(in[i]);
    }
    return d_field_write(place.db, place.start, 2 * place.count, buffer);
}

int BareWriteDoubleWords(const BarePlace& place, void* values) {
    uint8_t buffer[kBufferBytes];
    const auto* in = static_cast<const uint32_t*>(values);
    for (int i = 0; i < place.count; ++i) {
        uint8_t* bytes = buffer + 4 * i;
        bytes[0] = static_cast<uint8_t>(in[i] >> 24);
        bytes[1] = static_cast<uint8_t>(in[i] >> 16);
        bytes[2] = static_cast<uint8_t>(in[i] >> 8);
        bytes[3] = static_cast<uint8_t>(in[i]);
    }
    // db_write counts in words from a word start, so 3 double words make 6 words (12 bytes), and
    // start 10 becomes word 5; an odd start rounds down.
    int words = 2 * place.count;
    return db_write(place.db, place.start / 2, &words, buffer);
}

int BareWriteFloats(const BarePlace& place, void* values) {
    uint8_t buffer[kBufferBytes];
    const auto* in = static_cast<const float*>(values);
    for (int i = 0; i < place.count; ++i) float_to_plc_real(in + i, buffer + 4 * i);
    int words = 2 * place.count;
    return db_write(place.db, place.start / 2, &words, buffer);
}

int BareWriteOutputs(const BarePlace& place, void* values) {
    return WriteAreaBytes(a_write, place, values);
}
int BareWriteMarkers(const BarePlace& place, void* values) {
    return WriteAreaBytes(m_write, place, values);
}

int BareWriteString(const BarePlace& place, void* values) {
    const auto* text = static_cast<const char*>(values);
    const int length = place.count;
    // The used length ends at the first NUL within count, else it is count: "AB\0" with count 4
    // sends 04 02 'A' 'B' 00 00, six bytes.
    const void* end = std::memchr(text, '\0', static_cast<size_t>(length));
    const int used =
        end != nullptr ? static_cast<int>(static_cast<const char*>(end) - text) : length;
    uint8_t buffer[kBufferBytes];
    buffer[0] = static_cast<uint8_t>(length);
    buffer[1] = static_cast<uint8_t>(used);
    std::memcpy(buffer + 2, text, static_cast<size_t>(used));
    std::memset(buffer + 2 + used, 0, static_cast<size_t>(length - used));
    return d_field_write(place.db, place.start, length + 2, buffer);
}

int BareWriteBit(const BarePlace& place, void* values) {
    uint8_t buffer[2];
    // The other 15 bits are written back with the values this read returned.
    const int rc = d_field_read(place.db, place.start, 2, buffer);
    if (rc != 0) return rc;
    const auto mask = static_cast<unsigned>(1u << place.bit);
    auto word = static_cast<unsigned>(buffer[0] << 8 | buffer[1]);
    // Only the low bit of element 1 decides whether the bit is set or cleared.
    word = (static_cast<const uint16_t*>(values)[1] & 1u) != 0 ? word | mask : word & ~mask;
    buffer[0] = static_cast<uint8_t>(word >> 8);
    buffer[1] = static_cast<uint8_t>(word);
    return d_field_write(place.db, place.start, 2, buffer);
}

}  // namespace floorbench
