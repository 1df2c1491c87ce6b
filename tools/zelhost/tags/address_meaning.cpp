/*
 * Turns a decoded tag address into a readable phrase: first the PLC number, then the area and byte
 * position, then the bit if there is one. The area and byte position come from the packed address
 * and the access code. AddressMeaning picks the wording by access code. It hands the data-block
 * cases to DataBlockPart, which adds the data block number.
 */
#include "tags/address_meaning.h"

namespace zelhost {

namespace {

// The data block is taken from the packed address here, while the caller has already scaled the
// byte position.
std::string DataBlockPart(const zelmpi::TagAddress& address, const char* what, uint32_t byte) {
    const auto db = static_cast<uint32_t>(zelmpi::DataBlockOfPacked(address.packedAddress));
    return "DB " + std::to_string(db) + ", " + what + " at byte " + std::to_string(byte);
}

}  // namespace

std::string AddressMeaning(const zelmpi::TagAddress& address) {
    // For word, float and double-word codes the packed offset counts element-sized units, so each
    // case below scales it back to bytes.
    const auto offset = static_cast<uint32_t>(zelmpi::OffsetOfPacked(address.packedAddress));
    std::string meaning = "PLC " + std::to_string(address.plc) + ", ";
    switch (address.accessCode) {
        case zelmpi::ACCESS_WORD_EVEN:
            // Example: offset 10 with the even-word code gives byte 20, and with the odd-word code
            // it gives byte 21.
            meaning += DataBlockPart(address, "word", offset * 2);
            break;
        case zelmpi::ACCESS_WORD_ODD:
            meaning += DataBlockPart(address, "word", offset * 2 + 1);
            break;
        case zelmpi::ACCESS_BYTE:
            meaning += DataBlockPart(address, "byte", offset);
            break;
        case zelmpi::ACCESS_FLOAT:
            // Float and double-word offsets count four-byte units, and the high variants add 2, so
            // offset 3 becomes byte 12 or byte 14.
            meaning += DataBlockPart(address, "float", offset * 4);
            break;
        case zelmpi::ACCESS_FLOAT_HIGH:
            meaning += DataBlockPart(address, "float", offset * 4 + 2);
            break;
        case zelmpi::ACCESS_DWORD:
            meaning += DataBlockPart(address, "double word", offset * 4);
            break;
        case zelmpi::ACCESS_DWORD_HIGH:
            meaning += DataBlockPart(address, "double word", offset * 4 + 2);
            break;
        case zelmpi::ACCESS_STRING:
            meaning += DataBlockPart(address, "string", offset);
            break;
        case zelmpi::ACCESS_INPUT:
            // Input, output and marker codes print the whole packed address as the byte number,
            // with no data block split out.
            meaning += "input byte " + std::to_string(address.packedAddress);
            break;
        case zelmpi::ACCESS_OUTPUT:
            meaning += "output byte " + std::to_string(address.packedAddress);
            break;
        case zelmpi::ACCESS_MARKER:
            meaning += "marker byte " + std::to_string(address.packedAddress);
            break;
        default:
            // An access code not listed above still gets a phrase that shows the raw code number.
            meaning += "access code " + std::to_string(address.accessCode);
            break;
    }
    // The bit is appended to any of the phrases above, including the one for an unknown code.
    if (address.bitNumber != zelmpi::kNoBit)
        meaning += ", bit " + std::to_string(address.bitNumber);
    return meaning;
}

}  // namespace zelhost
