/*
 * Holds the value buffer handed to the module for one request: a payload of the requested size,
 * followed by a guard zone filled with a known byte. Typed loads and stores copy elements in
 * native byte order at index times element size. Character reads stay within the payload.
 * GuardIntact later checks whether any guard byte changed.
 */
#include "tags/value_array.h"

#include <cstring>

namespace zelhost {

namespace {
constexpr size_t kGuardBytes = 64;
constexpr std::byte kGuardByte{0xA5};
}  // namespace

ValueArray::ValueArray(size_t payloadBytes)
    : payloadBytes_(payloadBytes), storage_((payloadBytes + kGuardBytes + 3) / 4, 0u) {
    // The guard fill covers everything from the payload's end, including the bytes added by
    // rounding.
    std::memset(Bytes() + payloadBytes_, static_cast<int>(kGuardByte),
                storage_.size() * 4 - payloadBytes_);
}

const std::byte* ValueArray::Bytes() const {
    return reinterpret_cast<const std::byte*>(storage_.data());
}

std::byte* ValueArray::Bytes() {
    return reinterpret_cast<std::byte*>(storage_.data());
}

template <typename T>
T ValueArray::LoadAt(size_t index) const {
    T value{};
    // memcpy copies the element through its byte pattern at any offset; the offset is index times
    // sizeof(T), so Load32(3) reads bytes 12 to 15.
    std::memcpy(&value, Bytes() + index * sizeof value, sizeof value);
    return value;
}

template <typename T>
void ValueArray::StoreAt(size_t index, T value) {
    std::memcpy(Bytes() + index * sizeof value, &value, sizeof value);
}

uint16_t ValueArray::Load16(size_t index) const {
    return LoadAt<uint16_t>(index);
}

void ValueArray::Store16(size_t index, uint16_t value) {
    StoreAt(index, value);
}

uint32_t ValueArray::Load32(size_t index) const {
    return LoadAt<uint32_t>(index);
}

void ValueArray::Store32(size_t index, uint32_t value) {
    StoreAt(index, value);
}

float ValueArray::LoadFloat(size_t index) const {
    return LoadAt<float>(index);
}

void ValueArray::StoreFloat(size_t index, float value) {
    StoreAt(index, value);
}

std::string ValueArray::LoadChars(size_t maxLength) const {
    return std::string(Chars(maxLength));
}

std::string_view ValueArray::Chars(size_t maxLength) const {
    const char* text = reinterpret_cast<const char*>(Bytes());
    size_t length = 0;
    while (length < maxLength && length < payloadBytes_ && text[length] != '\0') ++length;
    return std::string_view(text, length);
}

void ValueArray::StoreChars(std::string_view text) {
    if (payloadBytes_ == 0) return;
    // Text that does not fit leaves room for the NUL. With a 5-byte payload, "hello" stores "hell"
    // plus a NUL, while "hi" stores "hi" with the NUL at byte 2.
    const size_t length = text.size() < payloadBytes_ ? text.size() : payloadBytes_ - 1;
    std::memcpy(Bytes(), text.data(), length);
    Bytes()[length] = std::byte{0};
}

bool ValueArray::GuardIntact() const {
    const size_t total = storage_.size() * 4;
    // The rounding bytes between the payload and the next 32-bit boundary are checked as well.
    for (size_t i = payloadBytes_; i < total; ++i) {
        if (Bytes()[i] != kGuardByte) return false;
    }
    return true;
}

}  // namespace zelhost
