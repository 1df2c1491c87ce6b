// One ISO-on-TCP connection to a PLC, through snap7's client. snap7 copies as many bytes as an
// answer declares into the caller's buffer, so every read lands in the connection's own buffer
// first and is checked against what was asked before the caller gets it.
#pragma once

#include <cstdint>

#include "backends/ethernet/station_map.h"
#include "s7_micro_client.h"

// snap7's text for its client codes (s7_text.h, which cannot be included beside C++17's
// std::byte).
char* ErrCliText(int Error, char* Result, int TextLen);

namespace s7ethernet {

// How a snap7 call ended, as the library must react.
enum class Outcome {
    Done,
    Refused,    // the PLC answered with an error for the item: the connection stays
    LinkLost,   // sent or received nothing, or the peer closed: worth one reconnect
    TimedOut,   // no answer in time: a late answer would pair with the next request
    Malformed,  // an answer that is not what was asked for
};

class PlcConnection : public TSnap7MicroClient {
  public:
    PlcConnection(int mpi, int slot, const Endpoint& endpoint)
        : mpi_(mpi), slot_(slot), endpoint_(endpoint) {}

    int mpi() const { return mpi_; }
    int slot() const { return slot_; }
    const Endpoint& endpoint() const { return endpoint_; }
    bool open() const { return open_; }
    // A new map may change the time-outs of the same peer; they apply from the next call.
    void UpdateEndpoint(const Endpoint& endpoint);

    // Connects within the connect time-out (TCP connect, ISO connection and PDU negotiation
    // each bounded by it). Returns snap7's code, 0 when connected.
    int Open();
    void Close();

    // The most bytes one request carries at the negotiated PDU size.
    int ReadLimit() const;
    int WriteLimit() const;

    // One request of at most ReadLimit/WriteLimit bytes. code is snap7's last error (0 when done).
    Outcome Read(int area, int db, int start, int count, uint8_t* bytes, int& code);
    Outcome Write(int area, int db, int start, int count, const uint8_t* bytes, int& code);

  private:
    Outcome Classify(int result, int& code);
    bool AnswerHolds(int count);

    int mpi_;
    int slot_;
    Endpoint endpoint_;
    bool open_ = false;
    // Large enough for any length an answer can declare (a 16-bit count).
    uint8_t answer_[65536 + 16] = {};
};

// Marks answers snap7 accepted that do not hold what was asked for.
inline constexpr int kMalformedAnswer = static_cast<int>(errCliInvalidPlcAnswer);

}  // namespace s7ethernet
