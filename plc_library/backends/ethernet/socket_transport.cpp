// The parts of the socket transport that do not depend on the system's calls.
#include "backends/ethernet/socket_transport.h"

namespace s7ethernet {

// Calls step with the bytes moved so far until size bytes are moved; a step that moved bytes is
// called again at once, and one that must wait waits under the deadline before retrying, so only
// the waits use up time. A size of 0 succeeds without a call.
template <typename Step>
IoResult SocketTransport::MoveAll(size_t size, Wait wait, const Deadline& deadline, Step step) {
    if (socket_ == kNoSocket) return {IoStatus::Closed, 0};
    size_t done = 0;
    while (done < size) {
        const Moved moved = step(done);
        if (!moved.failure.Ok()) return moved.failure;
        done += moved.bytes;
        if (!moved.mustWait) continue;
        if (const IoResult waited = WaitFor(wait, deadline); !waited.Ok()) return waited;
    }
    return {};
}

IoResult SocketTransport::Send(std::span<const uint8_t> bytes, const Deadline& deadline) {
    return MoveAll(bytes.size(), Wait::Writable, deadline,
                   [&](size_t sent) { return SendSome(bytes.subspan(sent)); });
}

IoResult SocketTransport::Receive(std::span<uint8_t> bytes, const Deadline& deadline) {
    return MoveAll(bytes.size(), Wait::Readable, deadline,
                   [&](size_t received) { return ReceiveSome(bytes.subspan(received)); });
}

// A non-blocking connect ends when the socket turns writable; PendingError then tells success from
// failure, and any failure closes the socket.
IoResult SocketTransport::AwaitConnected(const Deadline& deadline) {
    IoResult waited = WaitFor(Wait::Writable, deadline);
    if (waited.Ok()) {
        if (const int error = PendingError(); error != 0) waited = {IoStatus::Failed, error};
    }
    if (!waited.Ok()) Close();
    return waited;
}

}  // namespace s7ethernet
