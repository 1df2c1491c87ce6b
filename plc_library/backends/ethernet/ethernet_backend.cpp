// S7 PLCs over ISO-on-TCP behind the front: the station map says where each PLC number
// listens; a connection per station is kept across selects and across unload_tool/load_tool
// while the station stays with the same peer. The front's lock serialises every call.
#include "backends/ethernet/ethernet_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "backends/backend.h"
#include "backends/ethernet/client_failure.h"
#include "backends/ethernet/connect_failure.h"
#include "backends/ethernet/map_file.h"
#include "backends/ethernet/plc_connection.h"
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

// One request of at most the PDU's bytes.
ClientFailure MoveOnce(PlcConnection& connection, Direction direction,
                       const plclib::Request& request, int done, int size) {
    const s7comm::Area area = S7Area(request.area);
    uint8_t* bytes = request.bytes + done;
    return direction == Direction::Write
               ? connection.Write(area, request.db, request.start + done, size, bytes)
               : connection.Read(area, request.db, request.start + done, size, bytes);
}

// A read or write split into requests the PDU carries. A connection that was open before the
// call and lost its peer is reconnected once; one opened just now is not worth it.
int Transfer(plclib::Request& request, Direction direction) {
    if (const int refused = OutOfReach(request); refused != 0) return refused;
    PlcConnection* connection = nullptr;
    bool opened = false;
    if (const int reached = Connect(request, connection, opened); reached != 0) return reached;
    bool mayRetry = !opened;
    int done = 0;
    while (done < request.count) {
        const int limit =
            direction == Direction::Write ? connection->WriteLimit() : connection->ReadLimit();
        const int size = std::min(request.count - done, limit);
        ClientFailure failure;
        failure.outcome = Outcome::Malformed;
        if (size >= 1) failure = MoveOnce(*connection, direction, request, done, size);
        const Outcome outcome = failure.outcome;
        if (outcome == Outcome::Done) {
            done += size;
            continue;
        }
        Describe(request, failure);
        if (outcome == Outcome::Refused) {
            return RefusalCode(failure.plcCode, request.area == plclib::Area::DataBlock);
        }
        // A late or odd answer would be taken for the next request's: start afresh.
        connection->Close();
        if (outcome == Outcome::LinkLost && mayRetry) {
            mayRetry = false;
            request.Note(connection->mpi(), "lost its connection; reconnecting");
            const ClientFailure reopened = connection->Open();
            if (reopened.Ok()) {
                request.detail[0] = '\0';
                continue;
            }
            ExplainConnect(request, *connection, reopened);
            Describe(request, reopened);
        }
        return W95_S7_STATION_NOT_ANSWERING;
    }
    request.detail[0] = '\0';
    return 0;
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
