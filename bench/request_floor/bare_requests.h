// The floor of each request: the one library call the module makes for it, with the
// conversion written inline, most significant byte first, straight into the host's array.
#pragma once

namespace floorbench {

// Where a request goes, in the library's terms: the data block, the start byte, the element
// count (the declared length for strings) and the bit number of a bit tag.
struct BarePlace {
    int db = 0;
    int start = 0;
    int count = 0;
    int bit = 0;
};

using BareRequest = int (*)(const BarePlace& place, void* values);

int BareReadBytes(const BarePlace& place, void* values);
int BareReadWords(const BarePlace& place, void* values);
int BareReadDoubleWords(const BarePlace& place, void* values);
int BareReadFloats(const BarePlace& place, void* values);
int BareReadInputs(const BarePlace& place, void* values);
int BareReadOutputs(const BarePlace& place, void* values);
int BareReadMarkers(const BarePlace& place, void* values);
int BareReadString(const BarePlace& place, void* values);
// The bit lands in the second 16-bit element, as the single-value read puts it.
int BareReadBit(const BarePlace& place, void* values);

int BareWriteBytes(const BarePlace& place, void* values);
int BareWriteWords(const BarePlace& place, void* values);
int BareWriteDoubleWords(const BarePlace& place, void* values);
int BareWriteFloats(const BarePlace& place, void* values);
int BareWriteOutputs(const BarePlace& place, void* values);
int BareWriteMarkers(const BarePlace& place, void* values);
int BareWriteString(const BarePlace& place, void* values);
// Reads the word, sets or clears the bit from bit 0 of the second 16-bit element, writes it.
int BareWriteBit(const BarePlace& place, void* values);

}  // namespace floorbench
