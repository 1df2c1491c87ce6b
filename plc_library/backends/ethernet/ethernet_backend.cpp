// S7 PLCs over ISO-on-TCP behind the front: the station map says where each PLC number
// listens; a connection per station is kept across selects and across unload_tool/load_tool
// while the station stays with the same peer. The front's lock serialises every call.
#include "backends/ethernet/ethernet_backend.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "backends/backend.h"
#include "backends/ethernet/client_failure.h"
#include "backends/ethernet/connect_failure.h"
#include "backends/ethernet/map_file.h"
#include "backends/ethernet/plc_connection.h"
#include "backends/ethernet/read_coalescer.h"
#include "platform/plc_library_codes.h"
#include "s7comm/items.h"

namespace s7ethernet {
namespace {

// Byte addresses travel as 24-bit bit addresses: from here on they would wrap to low ones.
constexpr long long kFirstUnreachableByte = 0x200000;
constexpr int kLargestDataBlock = 65535;

struct Network {
    StationMap map;
    std::vector<std::unique_ptr<PlcConnection>> connections;
    std::mutex errorMutex;  // host programs read the last error without the front's lock
    char lastError[512] = {};
};

Network& TheNetwork() {
    static Network network;
    return network;
}

PlcConnection* FindConnection(Network& network, const plclib::Station& station) {
    for (auto& connection : network.connections) {
        if (connection->mpi() == station.mpi && connection->slot() == station.slot)
            return connection.get();
    }
    return nullptr;
}

// The step that failed and why, for the call's trace line.
void Describe(plclib::Request& request, const ClientFailure& failure) {
    if (failure.Ok()) return;
    char text[256];
    DescribeFailure(failure, text, sizeof text);
    std::snprintf(request.detail, sizeof request.detail, "[%s]", text);
}

// A connection stays when the new list names its station and the map the same peer.
bool Stays(const Network& network, const plclib::Request& request,
           const PlcConnection& connection) {
    const Endpoint* endpoint = network.map.Find(connection.mpi());
    if (endpoint == nullptr || !endpoint->SamePeer(connection.endpoint())) return false;
    for (int i = 0; i < request.stationCount; ++i) {
        const plclib::Station& station = request.stations[i];
        if (station.mpi == connection.mpi() && station.slot == connection.slot()) return true;
    }
    return false;
}

void SetLastError(const char* text) {
    Network& network = TheNetwork();
    std::lock_guard lock(network.errorMutex);
    std::snprintf(network.lastError, sizeof network.lastError, "%s", text);
}

// Every call starts with nothing to explain.
int Begin(bool) {
    SetLastError("");
    return 0;
}

// Says why a connect failed, in the last error and in the trace.
void ExplainConnect(plclib::Request& request, const PlcConnection& connection,
                    const ClientFailure& failure) {
    char why[512];
    ExplainConnectFailure(connection.mpi(), connection.slot(), connection.endpoint(), failure, why,
                          sizeof why);
    SetLastError(why);
    request.Note(-1, why);
}

int Reload(plclib::Request& request) {
    Network& network = TheNetwork();
    char error[sizeof network.lastError] = "";
    const bool read = ReadMap(network.map, error, sizeof error);
    if (!read) ReportMapError(error);
    SetLastError(error);
    if (!read) {
        network.map = StationMap{};
        std::snprintf(request.after, sizeof request.after, "%s", error);
        return W95_S7_BAD_STATION_MAP;
    }
    std::erase_if(network.connections, [&](auto& connection) {
        const Endpoint* endpoint = network.map.Find(connection->mpi());
        if (endpoint != nullptr && Stays(network, request, *connection)) {
            // The new time-outs apply from the next call.
            connection->UpdateEndpoint(*endpoint);
            return false;
        }
        connection->Close();
        return true;
    });
    return 0;
}

// The station's connection, connected unless it was open already (opened tells which).
int Connect(plclib::Request& request, PlcConnection*& connection, bool& opened) {
    Network& network = TheNetwork();
    opened = false;
    const Endpoint* endpoint = network.map.Find(request.station.mpi);
    if (endpoint == nullptr) {
        char why[64];
        std::snprintf(why, sizeof why, "PLC %d is not in the station map", request.station.mpi);
        SetLastError(why);
        request.Note(request.station.mpi, "is not in the station map");
        return W95_S7_STATION_NOT_ANSWERING;
    }
    connection = FindConnection(network, request.station);
    if (connection == nullptr) {
        network.connections.push_back(
            std::make_unique<PlcConnection>(request.station.mpi, request.station.slot, *endpoint));
        connection = network.connections.back().get();
    }
    if (connection->open()) return 0;
    opened = true;
    const ClientFailure failure = connection->Open();
    if (failure.Ok()) return 0;
    ExplainConnect(request, *connection, failure);
    Describe(request, failure);
    return W95_S7_STATION_NOT_ANSWERING;
}

int Reach(plclib::Request& request) {
    PlcConnection* connection = nullptr;
    bool opened = false;
    return Connect(request, connection, opened);
}

// What the PLC's refusal (an item's return code, or a header error) means for the driver.
int RefusalCode(uint16_t plcCode, bool dataBlock) {
    switch (plcCode) {
        case s7comm::return_code::kObjectMissing:
            return dataBlock ? W95_S7_NO_DATA_BLOCK : W95_S7_PAST_AREA_END;
        case s7comm::return_code::kAddressOutOfRange:
            return dataBlock ? W95_S7_PAST_DATA_BLOCK_END : W95_S7_PAST_AREA_END;
        default:
            return W95_S7_REFUSED;
    }
}

s7comm::Area S7Area(plclib::Area area) {
    switch (area) {
        case plclib::Area::Inputs:
            return s7comm::Area::Inputs;
        case plclib::Area::Outputs:
            return s7comm::Area::Outputs;
        case plclib::Area::Markers:
            return s7comm::Area::Markers;
        case plclib::Area::DataBlock:
            break;
    }
    return s7comm::Area::DataBlock;
}

// What the S7 protocol cannot address: data blocks beyond 16 bits, bytes from 2 MB on.
int OutOfReach(const plclib::Request& request) {
    const bool dataBlock = request.area == plclib::Area::DataBlock;
    if (dataBlock && (request.db < 1 || request.db > kLargestDataBlock)) {
        return W95_S7_NO_DATA_BLOCK;
    }
    if (static_cast<long long>(request.start) + request.count > kFirstUnreachableByte) {
        return dataBlock ? W95_S7_PAST_DATA_BLOCK_END : W95_S7_PAST_AREA_END;
    }
    return 0;
}

enum class Direction { Read, Write };

// One call's exchanges with its station, for the call itself and for the station's coalescer.
// A connection that was open before the call and lost its peer is reconnected once; one opened
// just now is not worth it.
class StationCalls final : public CoalescerPeer {
  public:
    StationCalls(plclib::Request& request, PlcConnection& connection, bool opened)
        : request_(request), connection_(connection), mayRetry_(!opened) {}

    uint32_t Now() override {
        using namespace std::chrono;
        return static_cast<uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    s7comm::PduLimits Limits() override { return connection_.Limits(); }

    int ReadJob(std::span<const s7comm::Item> items,
                std::span<const std::span<uint8_t>> destinations, std::span<int> codes) override {
        std::array<uint8_t, s7comm::kMaxItems> plcCodes{};
        if (items.size() > plcCodes.size() || codes.size() < items.size()) {
            return W95_S7_STATION_NOT_ANSWERING;
        }
        for (;;) {
            const ClientFailure failure =
                connection_.ReadItems(items, destinations, std::span(plcCodes).first(items.size()));
            if (failure.outcome == Outcome::Done || failure.outcome == Outcome::Refused) {
                // A job refused as a whole refuses each item: they are read alone again.
                for (size_t i = 0; i < items.size(); ++i) {
                    const uint16_t plcCode =
                        failure.outcome == Outcome::Refused ? failure.plcCode : plcCodes[i];
                    codes[i] = plcCode == s7comm::return_code::kSuccess
                                   ? 0
                                   : RefusalCode(plcCode, items[i].area == s7comm::Area::DataBlock);
                }
                return 0;
            }
            if (const int code = Recover(failure); code != 0) return code;
        }
    }

    int Read(const ByteSpan& span, std::span<uint8_t> bytes) override {
        return Move(Direction::Read, span, bytes.data(), nullptr);
    }

    int Write(const ByteSpan& span, std::span<const uint8_t> bytes) override {
        return Move(Direction::Write, span, nullptr, bytes.data());
    }

  private:
    // A read (into) or write (from) split into requests the PDU carries.
    int Move(Direction direction, const ByteSpan& span, uint8_t* into, const uint8_t* from) {
        const int count = static_cast<int>(span.length);
        const int start = static_cast<int>(span.start);
        int done = 0;
        while (done < count) {
            const int limit =
                direction == Direction::Write ? connection_.WriteLimit() : connection_.ReadLimit();
            const int size = std::min(count - done, limit);
            ClientFailure failure;
            failure.outcome = Outcome::Malformed;
            if (size >= 1) {
                failure = direction == Direction::Write
                              ? connection_.Write(span.area, span.dbNumber, start + done, size,
                                                  from + done)
                              : connection_.Read(span.area, span.dbNumber, start + done, size,
                                                 into + done);
            }
            if (failure.outcome == Outcome::Done) {
                done += size;
                continue;
            }
            if (failure.outcome == Outcome::Refused) {
                Describe(request_, failure);
                return RefusalCode(failure.plcCode, span.area == s7comm::Area::DataBlock);
            }
            if (const int code = Recover(failure); code != 0) return code;
        }
        return 0;
    }

    // After an exchange that failed but for a refusal: 0 once reconnected for another try, else
    // the call's code.
    int Recover(const ClientFailure& failure) {
        Describe(request_, failure);
        // A late or odd answer would be taken for the next request's: start afresh.
        connection_.Close();
        if (failure.outcome == Outcome::LinkLost && mayRetry_) {
            mayRetry_ = false;
            request_.Note(connection_.mpi(), "lost its connection; reconnecting");
            const ClientFailure reopened = connection_.Open();
            if (reopened.Ok()) {
                request_.detail[0] = '\0';
                return 0;
            }
            ExplainConnect(request_, connection_, reopened);
            Describe(request_, reopened);
        }
        return W95_S7_STATION_NOT_ANSWERING;
    }

    plclib::Request& request_;
    PlcConnection& connection_;
    bool mayRetry_;
};

// A read or write through the station's coalescer: without `cache MS` it passes every one on.
int Transfer(plclib::Request& request, Direction direction) {
    if (const int refused = OutOfReach(request); refused != 0) return refused;
    PlcConnection* connection = nullptr;
    bool opened = false;
    if (const int reached = Connect(request, connection, opened); reached != 0) return reached;
    StationCalls calls(request, *connection, opened);
    const bool dataBlock = request.area == plclib::Area::DataBlock;
    const ByteSpan span{S7Area(request.area), static_cast<uint16_t>(dataBlock ? request.db : 0),
                        static_cast<uint32_t>(request.start), static_cast<uint32_t>(request.count)};
    const std::span<uint8_t> bytes(request.bytes, static_cast<size_t>(request.count));
    ReadCoalescer& coalescer = connection->coalescer();
    const int code = direction == Direction::Write ? coalescer.Write(calls, span, bytes)
                                                   : coalescer.Read(calls, span, bytes);
    if (code == 0) request.detail[0] = '\0';
    return code;
}

int Read(plclib::Request& request) {
    return Transfer(request, Direction::Read);
}

int Write(plclib::Request& request) {
    return Transfer(request, Direction::Write);
}

}  // namespace

int LastError(char* text, int size) {
    Network& network = TheNetwork();
    std::lock_guard lock(network.errorMutex);
    const int length = static_cast<int>(std::strlen(network.lastError));
    if (text != nullptr && size > 0) {
        std::snprintf(text, static_cast<size_t>(size), "%s", network.lastError);
    }
    return length;
}

}  // namespace s7ethernet

namespace plclib {

const Backend& LinkBackend() {
    static const Backend backend{s7ethernet::Begin, s7ethernet::Reload, s7ethernet::Reach,
                                 s7ethernet::Read,  s7ethernet::Write,  "ZELMPI_ETHERNET_TRACE"};
    return backend;
}

}  // namespace plclib
