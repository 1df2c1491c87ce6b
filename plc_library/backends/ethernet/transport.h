// A byte stream to a PLC: the S7 client speaks through it, a socket on the wire and bytes in
// memory in the tests and the fuzzer. Every call ends by its deadline.
#pragma once

#include <cstdint>
#include <span>

#include "backends/ethernet/deadline.h"

namespace s7ethernet {

enum class IoStatus : uint8_t {
    Done,
    TimedOut,  // the deadline passed first
    Closed,    // the peer closed or reset the connection
    Failed,    // refused, unreachable or another error of the system (systemError tells)
};

struct IoResult {
    IoStatus status = IoStatus::Done;
    int systemError = 0;  // errno or WSAGetLastError(), when the system told one

    bool Ok() const { return status == IoStatus::Done; }
};

class Transport {
  public:
    virtual ~Transport() = default;
    // address: dotted IPv4.
    virtual IoResult Connect(const char* address, int port, const Deadline& deadline) = 0;
    // All of bytes, or a failure.
    virtual IoResult Send(std::span<const uint8_t> bytes, const Deadline& deadline) = 0;
    // Exactly bytes.size() bytes, however the peer splits them, or a failure.
    virtual IoResult Receive(std::span<uint8_t> bytes, const Deadline& deadline) = 0;
    virtual void Close() = 0;
};

}  // namespace s7ethernet
