// The frame around an S7 PDU sent in one piece: TPKT header and a last data TPDU.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_cursor.h"

namespace s7comm {

inline void BeginDataFrame(ByteWriter& out) {
    out.U8(3);  // TPKT version
    out.U8(0);
    out.U16(0);  // the length, once known
    out.U8(2);   // COTP length indicator of a data TPDU
    out.U8(0xF0);
    out.U8(0x80);  // the last fragment
}

// The frame's length patched into its TPKT header; 0 when it did not fit.
inline size_t FinishFrame(ByteWriter& out) {
    const size_t size = out.Size();
    if (size == 0 || size > 0xFFFF) return 0;
    out.PatchU16(2, static_cast<uint16_t>(size));
    return size;
}

}  // namespace s7comm
