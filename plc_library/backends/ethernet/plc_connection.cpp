/*
 * Wraps the S7 client for one station. Each call reads the endpoint as it stands, so after
 * UpdateEndpoint the next Open, Read or Write uses the new TSAP inputs and time-outs. Read, Write
 * and ReadItems add to a library-wide request counter while the client is connected.
 */
#include "backends/ethernet/plc_connection.h"

#include <atomic>

#include "backends/ethernet/socket_transport.h"
#include "s7comm/tsap.h"

namespace s7ethernet {
namespace {

// Only DataBlock keeps its number; any other area sends 0.
s7comm::Item ByteItem(s7comm::Area area, int db, int start, int count) {
    s7comm::Item item;
    item.transportSize = s7comm::TransportSize::Byte;
    item.count = static_cast<uint16_t>(count);
    item.dbNumber = static_cast<uint16_t>(area == s7comm::Area::DataBlock ? db : 0);
    item.area = area;
    item.byteAddress = static_cast<uint32_t>(start);
    return item;
}

// Relaxed order is enough: the counter orders nothing, it only counts.
std::atomic<uint32_t> requestsSent{0};

void CountRequest() {
    requestsSent.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

uint32_t PlcConnection::RequestsSent() {
    return requestsSent.load(std::memory_order_relaxed);
}

// Members start in declaration order, so transport_ already holds the socket or the given
// transport when client_ binds to it.
PlcConnection::PlcConnection(int mpi, int slot, const Endpoint& endpoint,
                             std::unique_ptr<Transport> transport)
    : mpi_(mpi),
      slot_(slot),
      endpoint_(endpoint),
      transport_(transport != nullptr ? std::move(transport) : std::make_unique<SocketTransport>()),
      client_(*transport_) {
    // A cacheMs of 0 or less leaves the coalescer off.
    coalescer_.SetMaxAge(endpoint.cacheMs);
}

void PlcConnection::UpdateEndpoint(const Endpoint& endpoint) {
    endpoint_ = endpoint;
    // A new cacheMs of 0 or less also forgets everything the coalescer learned.
    coalescer_.SetMaxAge(endpoint.cacheMs);
}

ClientFailure PlcConnection::Open() {
    const std::optional<uint16_t> tsap = s7comm::RemoteTsap(
        static_cast<s7comm::ConnectionType>(endpoint_.type), endpoint_.rack, slot_);
    // A type, rack and slot that give no TSAP is reported as a lost link at the Tsap step, with
    // the client closed first so open() is false.
    if (!tsap) {
        client_.Close();
        ClientFailure failure;
        failure.outcome = Outcome::LinkLost;
        failure.step = Step::Tsap;
        return failure;
    }
    return client_.Connect({endpoint_.address, endpoint_.port, *tsap, endpoint_.connectMs});
}

ClientFailure PlcConnection::Read(s7comm::Area area, int db, int start, int count, uint8_t* bytes) {
    // A request made while disconnected is not counted.
    if (client_.connected()) CountRequest();
    return client_.Read(ByteItem(area, db, start, count),
                        std::span<uint8_t>(bytes, static_cast<size_t>(count)), endpoint_.receiveMs);
}

ClientFailure PlcConnection::Write(s7comm::Area area, int db, int start, int count,
                                   const uint8_t* bytes) {
    if (client_.connected()) CountRequest();
    return client_.Write(ByteItem(area, db, start, count),
                         std::span<const uint8_t>(bytes, static_cast<size_t>(count)),
                         endpoint_.receiveMs);
}

ClientFailure PlcConnection::ReadItems(std::span<const s7comm::Item> items,
                                       std::span<const std::span<uint8_t>> destinations,
                                       std::span<uint8_t> codes) {
    if (client_.connected()) CountRequest();
    return client_.ReadItems(items, destinations, codes, endpoint_.receiveMs);
}

}  // namespace s7ethernet
