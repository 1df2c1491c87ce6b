// Big-endian reading and writing within a span: a read past the end yields zeros and marks the
// reader, a write past the end is dropped and marks the writer, so callers check once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace s7comm {

class ByteReader {
  public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint8_t U8() {
        if (!Has(1)) return Fail();
        return bytes_[position_++];
    }
    uint16_t U16() {
        if (!Has(2)) return Fail();
        const auto value = static_cast<uint16_t>(bytes_[position_] << 8 | bytes_[position_ + 1]);
        position_ += 2;
        return value;
    }
    uint32_t U24() {
        if (!Has(3)) return Fail();
        const uint32_t value = static_cast<uint32_t>(bytes_[position_]) << 16 |
                               static_cast<uint32_t>(bytes_[position_ + 1]) << 8 |
                               bytes_[position_ + 2];
        position_ += 3;
        return value;
    }
    std::span<const uint8_t> Take(size_t count) {
        if (!Has(count)) {
            Fail();
            return {};
        }
        const auto taken = bytes_.subspan(position_, count);
        position_ += count;
        return taken;
    }
    bool Has(size_t count) const { return !failed_ && bytes_.size() - position_ >= count; }
    size_t Left() const { return failed_ ? 0 : bytes_.size() - position_; }
    size_t Position() const { return position_; }
    bool Failed() const { return failed_; }

  private:
    uint8_t Fail() {
        failed_ = true;
        return 0;
    }

    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
    bool failed_ = false;
};

class ByteWriter {
  public:
    explicit ByteWriter(std::span<uint8_t> out) : out_(out) {}

    void U8(uint8_t value) {
        if (Room(1)) out_[position_++] = value;
    }
    void U16(uint16_t value) {
        U8(static_cast<uint8_t>(value >> 8));
        U8(static_cast<uint8_t>(value));
    }
    void U24(uint32_t value) {
        U8(static_cast<uint8_t>(value >> 16));
        U8(static_cast<uint8_t>(value >> 8));
        U8(static_cast<uint8_t>(value));
    }
    void Bytes(std::span<const uint8_t> bytes) {
        if (!Room(bytes.size())) return;
        if (!bytes.empty()) std::memcpy(out_.data() + position_, bytes.data(), bytes.size());
        position_ += bytes.size();
    }
    // Writes a big-endian 16-bit value at an earlier position (a length known only at the end).
    void PatchU16(size_t at, uint16_t value) {
        if (failed_ || at + 2 > position_) return;
        out_[at] = static_cast<uint8_t>(value >> 8);
        out_[at + 1] = static_cast<uint8_t>(value);
    }
    // Marks what is being written as not encodable.
    void Fail() { failed_ = true; }
    size_t Position() const { return position_; }
    // The bytes written, or 0 when anything did not fit.
    size_t Size() const { return failed_ ? 0 : position_; }

  private:
    bool Room(size_t count) {
        if (failed_ || out_.size() - position_ < count) {
            failed_ = true;
            return false;
        }
        return true;
    }

    std::span<uint8_t> out_;
    size_t position_ = 0;
    bool failed_ = false;
};

}  // namespace s7comm
