// One ISO-on-TCP connection to a PLC: the station map's endpoint, the station list's slot, our
// S7 client on a socket, and the station's read coalescer. The endpoint is read at every call,
// so a map loaded again reaches a kept connection (its time-outs and cache setting too).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "backends/ethernet/client_failure.h"
#include "backends/ethernet/read_coalescer.h"
#include "backends/ethernet/s7_client.h"
#include "backends/ethernet/station_map.h"
#include "backends/ethernet/transport.h"
#include "s7comm/items.h"

namespace s7ethernet {

class PlcConnection {
  public:
    // transport: the socket by default; tests and the fuzzer give their own.
    PlcConnection(int mpi, int slot, const Endpoint& endpoint,
                  std::unique_ptr<Transport> transport = nullptr);

    int mpi() const { return mpi_; }
    int slot() const { return slot_; }
    const Endpoint& endpoint() const { return endpoint_; }
    bool open() const { return client_.connected(); }
    void UpdateEndpoint(const Endpoint& endpoint);

    // Connects, each step (TCP, ISO connection, S7 set-up) bounded by the connect time-out.
    ClientFailure Open();
    void Close() { client_.Close(); }

    // The most bytes one request carries at the negotiated PDU size.
    int ReadLimit() const { return static_cast<int>(client_.LargestRead()); }
    int WriteLimit() const { return static_cast<int>(client_.LargestWrite()); }
    s7comm::PduLimits Limits() const { return client_.limits(); }

    // One request of at most ReadLimit/WriteLimit bytes of an area (and data block), the whole
    // answer within the receive time-out.
    ClientFailure Read(s7comm::Area area, int db, int start, int count, uint8_t* bytes);
    ClientFailure Write(s7comm::Area area, int db, int start, int count, const uint8_t* bytes);
    // One read job of several items (S7Client::ReadItems), within the receive time-out.
    ClientFailure ReadItems(std::span<const s7comm::Item> items,
                            std::span<const std::span<uint8_t>> destinations,
                            std::span<uint8_t> codes);

    // The station's coalesced reads, set by the endpoint's `cache MS`.
    ReadCoalescer& coalescer() { return coalescer_; }

    // Requests sent by every connection since the library was loaded (wraps); read from any
    // thread.
    static uint32_t RequestsSent();

  private:
    int mpi_;
    int slot_;
    Endpoint endpoint_;
    std::unique_ptr<Transport> transport_;
    S7Client client_;
    ReadCoalescer coalescer_;
};

}  // namespace s7ethernet
