// Server: a job as a client sends it, decoded and checked before anything is served.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "s7comm/items.h"
#include "s7comm/result.h"
#include "s7comm/s7_header.h"
#include "s7comm/setup_communication.h"

namespace s7comm {

struct Job {
    Header header;
    Function function = Function::SetupCommunication;
    SetupParameters setup;  // setup communication
    size_t itemCount = 0;   // read var, write var
    std::array<Item, kMaxItems> items{};
    // Per item: success when it can be served as asked (a transport size we carry, a bit number
    // only for bits, and for a write exactly the bytes it addresses), otherwise the code to
    // answer it with.
    std::array<uint8_t, kMaxItems> itemCodes{};
    std::array<std::span<const uint8_t>, kMaxItems> data{};  // write var, within the PDU
};

// Decodes a job PDU. The header is filled whenever it could be read, so that a job refused for
// a later fault (Malformed, or UnsupportedFunction for a function we do not serve) can still be
// answered with EncodeErrorAnswer. More than kMaxItems items is Fault::ItemCount.
Result DecodeJob(std::span<const uint8_t> pdu, Job& job);

// Server: an Ack carrying only a header error (class << 8 | code), e.g. 0x8104 for a function
// we do not serve.
size_t EncodeErrorAnswer(std::span<uint8_t> frame, uint16_t pduReference, uint16_t headerError);

// Header errors a server answers with.
namespace header_error {
inline constexpr uint16_t kNotImplemented = 0x8104;  // a function this module does not serve
inline constexpr uint16_t kWrongFrames = 0x8500;     // a job that cannot be decoded or served
}  // namespace header_error

}  // namespace s7comm
