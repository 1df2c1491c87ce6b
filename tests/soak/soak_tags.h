// The soak's tags: one of every kind on each simulated PLC, where each one lives in PLC memory,
// and how its host values map to the PLC's bytes.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace soak {

enum class Kind {
    Words,       // 16-bit values, two PLC bytes each, high byte first
    Bytes,       // one PLC byte per 16-bit value
    Dwords,      // 32-bit values, four PLC bytes, most significant first
    Floats,      // IEEE single, stored as the PLC stores a REAL
    String,      // the characters behind the S7 string header
    Bit,         // one bit of a word or of a byte, through the single-value operations
    NeverThere,  // a data block or a range the PLC does not have: never answers OK
};

struct SoakTag {
    std::string suffix;  // the address after the two-digit PLC number
    int32_t hostType;
    Kind kind;
    int area;  // S7_STANDIN_DATA_BLOCK, _INPUTS, _OUTPUTS, _MARKERS
    int db;
    int start;         // first PLC byte
    int count;         // host elements (string: declared length)
    int bit = 0;       // Bit: bit number in the 16-bit word or the byte
    int bitBytes = 1;  // Bit: 2 for a bit of a word
    bool writable = true;
};

// Every kind of tag, on every PLC of the plant.
const std::vector<SoakTag>& SoakTags();

// The plant file text: PLCs at MPI addresses first..first+count-1, each with the memory the
// tags need (and no data block 99).
std::string SoakPlant(int firstMpi, int count);

// PLC bytes the tag covers (header included for strings), and the host element array size.
int PlcByteCount(const SoakTag& tag);
size_t HostArrayBytes(const SoakTag& tag);

// Random host values for a write, in the layout the host passes them (bits: element 1).
void RandomHostValues(const SoakTag& tag, std::mt19937& random, std::vector<uint8_t>& array);

// Whether the host array read with OP_READ_BLOCK / OP_READ_ONE holds exactly the PLC's bytes.
bool ReadMatchesPlant(const SoakTag& tag, const std::vector<uint8_t>& array,
                      const std::vector<uint8_t>& plant);

// The PLC bytes a successful write of the array must leave, given those before it.
std::vector<uint8_t> ExpectedAfterWrite(const SoakTag& tag, const std::vector<uint8_t>& array,
                                        const std::vector<uint8_t>& before);

}  // namespace soak
