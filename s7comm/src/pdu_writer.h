// Writes one S7 PDU in a single data frame: the header first, its parameter and data lengths
// and the frame's length filled in at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_cursor.h"
#include "data_frame.h"
#include "s7comm/s7_header.h"

namespace s7comm {

class PduWriter {
  public:
    PduWriter(std::span<uint8_t> frame, Rosctr rosctr, uint16_t pduReference,
              uint16_t headerError = 0)
        : out_(frame) {
        BeginDataFrame(out_);
        out_.U8(kProtocolId);
        out_.U8(static_cast<uint8_t>(rosctr));
        out_.U16(0);  // redundancy identification
        out_.U16(pduReference);
        lengthsAt_ = out_.Position();
        out_.U16(0);
        out_.U16(0);
        if (rosctr == Rosctr::Ack || rosctr == Rosctr::AckData) out_.U16(headerError);
        parametersAt_ = out_.Position();
        dataAt_ = parametersAt_;
    }

    ByteWriter& Out() { return out_; }
    // What is written from here on is data.
    void BeginData() { dataAt_ = out_.Position(); }

    size_t Finish() {
        const size_t end = out_.Position();
        if (dataAt_ < parametersAt_) return 0;
        const size_t parameterLength = dataAt_ - parametersAt_;
        const size_t dataLength = end - dataAt_;
        if (parameterLength > 0xFFFF || dataLength > 0xFFFF) return 0;
        out_.PatchU16(lengthsAt_, static_cast<uint16_t>(parameterLength));
        out_.PatchU16(lengthsAt_ + 2, static_cast<uint16_t>(dataLength));
        return FinishFrame(out_);
    }

  private:
    ByteWriter out_;
    size_t lengthsAt_ = 0;
    size_t parametersAt_ = 0;
    size_t dataAt_ = 0;
};

}  // namespace s7comm
