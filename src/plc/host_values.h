// Elements of the host's value array. The host lays them out little-endian; the array may sit
// at any address (the single-value operations move it by two bytes), so elements are copied,
// never dereferenced in place.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zelmpi {

template <typename Element>
Element LoadHostElement(const void* values, int index) {
    Element element;
    std::memcpy(&element,
                static_cast<const uint8_t*>(values) + sizeof(Element) * static_cast<size_t>(index),
                sizeof element);
    return element;
}

template <typename Element>
void StoreHostElement(void* values, int index, Element element) {
    std::memcpy(static_cast<uint8_t*>(values) + sizeof(Element) * static_cast<size_t>(index),
                &element, sizeof element);
}

// PLC memory is most significant byte first; no value is sign-extended.

// Whole blocks between a transfer buffer and the host's array. The two never overlap, and the
// array pointer and count arrive as values, not through the host's block: a store into the
// array could otherwise alias the block, and every element would reload both. Words are loaded
// whole and their bytes swapped with shifts; a double word is reversed as two such words in
// exchanged places. Both vectorise with plain SSE2, which has no byte shuffle.
inline uint16_t PlcOrderWord(uint16_t raw) {
    if constexpr (std::endian::native == std::endian::big) return raw;
    return static_cast<uint16_t>(raw << 8 | raw >> 8);
}

inline void PlcBytesToHost(const uint8_t* __restrict plc, int count, uint8_t* __restrict host) {
    for (int i = 0; i < count; ++i) StoreHostElement<uint16_t>(host, i, plc[i]);
}

inline void PlcWordsToHost(const uint8_t* __restrict plc, int count, uint8_t* __restrict host) {
    for (int i = 0; i < count; ++i) {
        StoreHostElement<uint16_t>(host, i, PlcOrderWord(LoadHostElement<uint16_t>(plc, i)));
    }
}

// Reverses the four bytes of each of count double words, from one array into the other.
inline void ReverseDwords(const uint8_t* __restrict from, int count, uint8_t* __restrict to) {
    if constexpr (std::endian::native == std::endian::big) {
        std::memcpy(to, from, 4 * static_cast<size_t>(count));
        return;
    }
    for (int i = 0; i < count; ++i) {
        const uint16_t first = LoadHostElement<uint16_t>(from, 2 * i);
        const uint16_t second = LoadHostElement<uint16_t>(from, 2 * i + 1);
        StoreHostElement<uint16_t>(to, 2 * i, PlcOrderWord(second));
        StoreHostElement<uint16_t>(to, 2 * i + 1, PlcOrderWord(first));
    }
}

inline void PlcDwordsToHost(const uint8_t* __restrict plc, int count, uint8_t* __restrict host) {
    ReverseDwords(plc, count, host);
}

// Byte i is the low-order byte of element i; the high-order byte is dropped.
inline void HostLowBytesToPlc(const uint8_t* __restrict host, int count, uint8_t* __restrict plc) {
    for (int i = 0; i < count; ++i)
        plc[i] = static_cast<uint8_t>(LoadHostElement<uint16_t>(host, i));
}

inline void HostWordsToPlc(const uint8_t* __restrict host, int count, uint8_t* __restrict plc) {
    for (int i = 0; i < count; ++i) {
        StoreHostElement<uint16_t>(plc, i, PlcOrderWord(LoadHostElement<uint16_t>(host, i)));
    }
}

inline void HostDwordsToPlc(const uint8_t* __restrict host, int count, uint8_t* __restrict plc) {
    ReverseDwords(host, count, plc);
}

}  // namespace zelmpi
