/*
 * Builds the soak test's fixed tag table and plant description, and converts between host element
 * arrays and raw PLC bytes for each tag kind. SoakTags lists the tags, and SoakPlant writes plant
 * text with memory for them on each PLC. For a write, RandomHostValues fills an array sized by
 * HostArrayBytes, and ExpectedAfterWrite predicts the PLC bytes left afterwards. For a read,
 * ReadMatchesPlant checks a host array against the PLC bytes. Host elements are copied in the
 * machine's own byte order, while PLC multi-byte values are taken most significant byte first.
 */
#include "soak_tags.h"

#include <cstring>

#include "s7_standin.h"
#include "zelmpi/zelmpi.h"

namespace soak {

namespace {

using zelmpi::HOST_TYPE_BIT;
using zelmpi::HOST_TYPE_FLOAT;
using zelmpi::HOST_TYPE_SIGNED32;
using zelmpi::HOST_TYPE_STRING;
using zelmpi::HOST_TYPE_UNSIGNED32;

// Host type for the word, byte and never-there tags, which use none of the named zelmpi host
// types.
constexpr int32_t kOrdinary = 1;
// Area of every data block tag in the table below.
constexpr int kDb = S7_STANDIN_DATA_BLOCK;

// Reads 16-bit host element i in native byte order; memcpy avoids reading the byte buffer through
// a uint16_t pointer. The array must hold at least 2*(i+1) bytes.
uint16_t Element16(const std::vector<uint8_t>& array, size_t i) {
    uint16_t value = 0;
    std::memcpy(&value, array.data() + 2 * i, 2);
    return value;
}

// Same as Element16 for 32-bit elements; the array must hold at least 4*(i+1) bytes.
uint32_t Element32(const std::vector<uint8_t>& array, size_t i) {
    uint32_t value = 0;
    std::memcpy(&value, array.data() + 4 * i, 4);
    return value;
}

// Assembles the four PLC bytes at at..at+3 most significant first, so bytes 12 34 56 78 give
// 0x12345678.
uint32_t BigEndian32(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
           static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// The bit within the PLC bytes of a bit tag: a word's bit 0 is in its second byte.
void BitPlace(const SoakTag& tag, size_t& byte, uint8_t& mask) {
    // For a word (bitBytes 2), bits 0-7 are in byte 1 and bits 8-15 are in byte 0, and the mask
    // uses bit % 8. Bit 5 gives byte 1 with mask 0x20, and bit 12 gives byte 0 with mask 0x10. A
    // byte tag always uses byte 0.
    byte = tag.bitBytes == 2 && tag.bit < 8 ? 1 : 0;
    mask = static_cast<uint8_t>(1u << (tag.bit % 8));
}

}  // namespace

// A function-local static, built on the first call and shared by reference. Fields follow SoakTag
// order, with bit, bitBytes and writable only where given. The input tags are not writable. The
// NeverThere tags point at data block 99 and at byte 199 of data block 10, whose 2 bytes run past
// the 200 the plant declares.
const std::vector<SoakTag>& SoakTags() {
    static const std::vector<SoakTag> tags = {
        {"DW0100020", kOrdinary, Kind::Words, kDb, 10, 20, 4},
        {"DW0100031", kOrdinary, Kind::Words, kDb, 10, 31, 2},
        {"XW010003C", kOrdinary, Kind::Words, kDb, 10, 60, 1},
        {"DB0100040", kOrdinary, Kind::Bytes, kDb, 10, 40, 6},
        {"DD0100048", HOST_TYPE_UNSIGNED32, Kind::Dwords, kDb, 10, 48, 3},
        {"DD0100064", HOST_TYPE_SIGNED32, Kind::Dwords, kDb, 10, 64, 2},
        {"DF0100072", HOST_TYPE_FLOAT, Kind::Floats, kDb, 10, 72, 2},
        {"DS010010020", HOST_TYPE_STRING, Kind::String, kDb, 10, 100, 20},
        {"DW010008005", HOST_TYPE_BIT, Kind::Bit, kDb, 10, 80, 1, 5, 2},
        {"DW010008212", HOST_TYPE_BIT, Kind::Bit, kDb, 10, 82, 1, 12, 2},
        {"DB010009002", HOST_TYPE_BIT, Kind::Bit, kDb, 10, 90, 1, 2, 1},
        {"IB0003", kOrdinary, Kind::Bytes, S7_STANDIN_INPUTS, 0, 3, 2, 0, 1, false},
        {"IB000407", HOST_TYPE_BIT, Kind::Bit, S7_STANDIN_INPUTS, 0, 4, 1, 7, 1, false},
        {"QB0004", kOrdinary, Kind::Bytes, S7_STANDIN_OUTPUTS, 0, 4, 3},
        {"QB000707", HOST_TYPE_BIT, Kind::Bit, S7_STANDIN_OUTPUTS, 0, 7, 1, 7, 1},
        {"MB0012", kOrdinary, Kind::Bytes, S7_STANDIN_MARKERS, 0, 12, 2},
        {"MB001003", HOST_TYPE_BIT, Kind::Bit, S7_STANDIN_MARKERS, 0, 10, 1, 3, 1},
        {"DW0990000", kOrdinary, Kind::NeverThere, kDb, 99, 0, 1},
        {"DB0100199", kOrdinary, Kind::NeverThere, kDb, 10, 199, 2},
    };
    return tags;
}

// Writes one stanza per MPI address from firstMpi to firstMpi+count-1, all with the same memory. A
// count of 0 or less gives an empty string.
std::string SoakPlant(int firstMpi, int count) {
    std::string text;
    for (int mpi = firstMpi; mpi < firstMpi + count; ++mpi) {
        text += "plc " + std::to_string(mpi) + "\ninputs 16\noutputs 16\nmarkers 32\ndb 10 200\n";
    }
    return text;
}

// A string adds its two header bytes (declared length, then actual length) to its declared length,
// so the 20-character tag spans 22 bytes. A bit spans its whole byte or word. The final return is
// reached only for a value outside the enum.
int PlcByteCount(const SoakTag& tag) {
    switch (tag.kind) {
        case Kind::Words:
            return 2 * tag.count;
        case Kind::Bytes:
        case Kind::NeverThere:
            return tag.count;
        case Kind::Dwords:
        case Kind::Floats:
            return 4 * tag.count;
        case Kind::String:
            return tag.count + 2;
        case Kind::Bit:
            return tag.bitBytes;
    }
    return 0;
}

// Bytes and NeverThere fall to the default and get 2 bytes per element. A string gets one byte per
// character plus a terminating zero, so the 20-character tag needs 21.
size_t HostArrayBytes(const SoakTag& tag) {
    switch (tag.kind) {
        case Kind::Dwords:
        case Kind::Floats:
            return 4 * static_cast<size_t>(tag.count);
        case Kind::String:
            return static_cast<size_t>(tag.count) + 1;
        case Kind::Bit:
            return 4;  // the value sits in the second 16-bit element
        default:
            return 2 * static_cast<size_t>(tag.count);
    }
}

void RandomHostValues(const SoakTag& tag, std::mt19937& random, std::vector<uint8_t>& array) {
    // Zero-fills to the full size first, so any byte not written below stays 0; for a string, that
    // zero ends the text.
    array.assign(HostArrayBytes(tag), 0);
    switch (tag.kind) {
        case Kind::Words:
        case Kind::NeverThere:
        case Kind::Bytes:
            for (int i = 0; i < tag.count; ++i) {
                // A byte tag keeps the low byte of its element.
                const auto value = static_cast<uint16_t>(random());
                std::memcpy(array.data() + 2 * i, &value, 2);
            }
            break;
        case Kind::Dwords:
            for (int i = 0; i < tag.count; ++i) {
                // mt19937 yields 32-bit values, so every dword bit pattern can occur.
                const auto value = static_cast<uint32_t>(random());
                std::memcpy(array.data() + 4 * i, &value, 4);
            }
            break;
        case Kind::Floats:
            for (int i = 0; i < tag.count; ++i) {
                // A finite value in [-1e6, 1e6), never NaN or infinity, so exact bit-pattern
                // comparison after a round trip is meaningful.
                const float value = std::uniform_real_distribution<float>(-1e6f, 1e6f)(random);
                std::memcpy(array.data() + 4 * i, &value, 4);
            }
            break;
        case Kind::String: {
            // Length ranges from 0 to count inclusive, so both empty and full-length strings
            // occur; at count 20 the zero at index 20 still ends the text.
            const size_t length = random() % (static_cast<unsigned>(tag.count) + 1);
            for (size_t i = 0; i < length; ++i)
                array[i] = static_cast<uint8_t>('A' + random() % 26);
            break;
        }
        case Kind::Bit: {
            // The value 0 or 1 goes into element 1, where ReadMatchesPlant and ExpectedAfterWrite
            // look for it.
            const auto value = static_cast<uint16_t>(random() & 1);
            std::memcpy(array.data() + 2, &value, 2);
            break;
        }
    }
}

// plant must hold the tag's PlcByteCount bytes from its first byte, and array at least
// HostArrayBytes; no index is checked.
bool ReadMatchesPlant(const SoakTag& tag, const std::vector<uint8_t>& array,
                      const std::vector<uint8_t>& plant) {
    switch (tag.kind) {
        case Kind::Words:
            for (size_t i = 0; i < static_cast<size_t>(tag.count); ++i) {
                // Bytes 0x12 0x34 must arrive as element 0x1234.
                if (Element16(array, i) != (plant[2 * i] << 8 | plant[2 * i + 1])) return false;
            }
            return true;
        case Kind::Bytes:
            for (size_t i = 0; i < static_cast<size_t>(tag.count); ++i) {
                // Each PLC byte is widened to a 16-bit element, so the element's high byte must be
                // zero.
                if (Element16(array, i) != plant[i]) return false;
            }
            return true;
        case Kind::Dwords:
        case Kind::Floats:  // the bit pattern of the REAL, unchanged
            for (size_t i = 0; i < static_cast<size_t>(tag.count); ++i) {
                if (Element32(array, i) != BigEndian32(plant, 4 * i)) return false;
            }
            return true;
        case Kind::String:
            // Skips the two header bytes and compares all count characters, so bytes past the
            // current length must match too.
            return std::memcmp(array.data(), plant.data() + 2, static_cast<size_t>(tag.count)) == 0;
        case Kind::Bit: {
            size_t byte = 0;
            uint8_t mask = 0;
            BitPlace(tag, byte, mask);
            // Element 1 must be exactly 1 when the bit is set and 0 when it is clear; any other
            // nonzero value fails.
            return Element16(array, 1) == ((plant[byte] & mask) != 0 ? 1 : 0);
        }
        case Kind::NeverThere:
            // The PLC has no such memory, so no read of it can match.
            return false;
    }
    return false;
}

std::vector<uint8_t> ExpectedAfterWrite(const SoakTag& tag, const std::vector<uint8_t>& array,
                                        const std::vector<uint8_t>& before) {
    // Starts from a copy of before, so bytes that a kind does not write, such as the rest of a
    // bit's word, keep their old values; before must hold PlcByteCount bytes.
    std::vector<uint8_t> after = before;
    switch (tag.kind) {
        case Kind::Words:
            for (size_t i = 0; i < static_cast<size_t>(tag.count); ++i) {
                // High byte first: element 0xABCD writes 0xAB and then 0xCD.
                after[2 * i] = static_cast<uint8_t>(Element16(array, i) >> 8);
                after[2 * i + 1] = static_cast<uint8_t>(Element16(array, i));
            }
            break;
        case Kind::Bytes:
            for (size_t i = 0; i < static_cast<size_t>(tag.count); ++i) {
                // Only the low byte of each element reaches the PLC.
                after[i] = static_cast<uint8_t>(Element16(array, i));
            }
            break;
        case Kind::Dwords:
        case Kind::Floats:
            for (size_t i = 0; i < static_cast<size_t>(tag.count); ++i) {
                const uint32_t value = Element32(array, i);
                for (size_t b = 0; b < 4; ++b) {
                    // b = 0 takes bits 24-31, so 0x11223344 becomes 11 22 33 44.
                    after[4 * i + b] = static_cast<uint8_t>(value >> (24 - 8 * b));
                }
            }
            break;
        case Kind::String: {
            // Length runs to the first zero, which exists because RandomHostValues zero-fills one
            // byte past count.
            const size_t length = std::strlen(reinterpret_cast<const char*>(array.data()));
            // Clears the whole string area, so characters of a longer earlier string do not
            // remain.
            after.assign(after.size(), 0);
            after[0] = static_cast<uint8_t>(tag.count);
            after[1] = static_cast<uint8_t>(length);
            std::memcpy(after.data() + 2, array.data(), length);
            break;
        }
        case Kind::Bit: {
            size_t byte = 0;
            uint8_t mask = 0;
            BitPlace(tag, byte, mask);
            // Sets or clears only the tag's bit and leaves the byte's other bits as they were.
            after[byte] = static_cast<uint8_t>(Element16(array, 1) != 0 ? after[byte] | mask
                                                                        : after[byte] & ~mask);
            break;
        }
        case Kind::NeverThere:
            // Nothing may change for memory the PLC does not have.
            break;
    }
    return after;
}

}  // namespace soak
