/*
 * Serves the PLCs of one plant over S7, each through its own server on its own port, all sharing
 * one plant and one clock guarded by shared_.mutex. PlantCpu answers a server's CPU calls by
 * reading and writing that shared plant, PlcServer pairs it with an S7Server, and SoftPlc builds
 * them from plant text, a file or a parsed plant. Control calls lock control_ around the servers
 * map, while direct memory access and clock changes take the plant lock. Shutdown only wakes
 * threads blocked in WaitForShutdown; the servers keep running until the SoftPlc is destroyed.
 */
#include "soft_plc/soft_plc.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <span>
#include <sstream>

#include "plant/plant_file.h"
#include "s7comm/items.h"
#include "soft_plc/server/s7_tcp_server.h"
#include "soft_plc/server/served_cpu.h"

namespace softplc {

using plant::Area;
using plant::PlcImage;

namespace {

// A configured or computed port above this is refused before any server is made.
constexpr int kHighestPort = 65535;

// The plant's refusals as a CPU's item return codes: a data block that is not there is an
// object that does not exist, an access past the end an address out of range.
uint8_t ReturnCode(plant::Refusal refusal) {
    // Every refusal not named here, past and future ones alike, becomes an address out of range.
    switch (refusal) {
        case plant::Refusal::None:
            return s7comm::return_code::kSuccess;
        case plant::Refusal::NoDataBlock:
        case plant::Refusal::NoPlc:
            return s7comm::return_code::kObjectMissing;
        default:
            return s7comm::return_code::kAddressOutOfRange;
    }
}

// False for areas the plant lacks; Read and Write then answer object missing without taking the
// plant lock.
bool AreaOf(s7comm::Area s7Area, Area& area) {
    switch (s7Area) {
        case s7comm::Area::Inputs:
            area = Area::Inputs;
            return true;
        case s7comm::Area::Outputs:
            area = Area::Outputs;
            return true;
        case s7comm::Area::Markers:
            area = Area::Markers;
            return true;
        case s7comm::Area::DataBlock:
            area = Area::DataBlock;
            return true;
        default:  // peripherals, instance data blocks, timers and counters: the plant has none
            return false;
    }
}

std::string StationAddress(const std::string& address) {
    // The station map names an address a client can dial; a server listening on every interface is
    // reached on loopback.
    return address == "0.0.0.0" ? "127.0.0.1" : address;
}

}  // namespace

// One PLC of the plant as the CPU an S7 server serves: requests read and write the shared
// plant under its lock; the PLC answers while the plant has it switched on.
class PlantCpu : public s7server::ServedCpu {
  public:
    PlantCpu(SoftPlc::Shared& shared, int plc) : shared_(shared), plc_(plc) {}

    bool Answering() override {
        std::lock_guard lock(shared_.mutex);
        const PlcImage* plc = plant::FindPlc(shared_.plant, plc_);
        // Checked under the plant lock against the plant clock's current time, so switching a PLC
        // off takes effect on the next call.
        return plc != nullptr &&
               plant::Answers(shared_.plant, *plc, plc->slot, shared_.clock.ElapsedMs());
    }

    // Rack 0 and the PLC's slot (any slot in the plant where every station answers).
    bool Serves(int rack, int slot) override {
        std::lock_guard lock(shared_.mutex);
        const PlcImage* plc = plant::FindPlc(shared_.plant, plc_);
        // Only rack 0 is served. With everyStationAnswers set, any slot matches.
        return plc != nullptr && rack == 0 &&
               (shared_.plant.everyStationAnswers || plc->slot == slot);
    }

    uint8_t Read(const s7comm::Item& item, std::span<uint8_t> bytes) override {
        Area area;
        if (!AreaOf(item.area, area)) return s7comm::return_code::kObjectMissing;
        std::lock_guard lock(shared_.mutex);
        PlcImage* plc = Animated();
        if (plc == nullptr) return s7comm::return_code::kObjectMissing;
        // The plant reads bytes.size() bytes, which for a bit item is one byte, the one holding
        // the bit.
        const int start = static_cast<int>(item.byteAddress);
        const plant::Refusal refusal =
            plant::ReadMemory(shared_.plant, *plc, area, item.dbNumber, start,
                              static_cast<int>(bytes.size()), bytes.data());
        if (refusal == plant::Refusal::None && item.transportSize == s7comm::TransportSize::Bit) {
            // The bit is moved down to bit 0. Byte 0x24 with bit 2 gives 1, and with bit 3 gives
            // 0.
            bytes[0] = static_cast<uint8_t>((static_cast<unsigned>(bytes[0]) >> item.bit) & 1U);
        }
        return ReturnCode(refusal);
    }

    uint8_t Write(const s7comm::Item& item, std::span<const uint8_t> bytes) override {
        Area area;
        // Same area check and refusals as Read, so a write to an area the plant lacks is refused
        // the same way.
        if (!AreaOf(item.area, area)) return s7comm::return_code::kObjectMissing;
        std::lock_guard lock(shared_.mutex);
        PlcImage* plc = Animated();
        if (plc == nullptr) return s7comm::return_code::kObjectMissing;
        const int start = static_cast<int>(item.byteAddress);
        if (item.transportSize != s7comm::TransportSize::Bit) {
            return ReturnCode(plant::WriteMemory(shared_.plant, *plc, area, item.dbNumber, start,
                                                 static_cast<int>(bytes.size()), bytes.data()));
        }
        // A bit is written into its byte under the one lock, so no other write comes between.
        uint8_t byte = 0;
        const plant::Refusal refusal =
            plant::ReadMemory(shared_.plant, *plc, area, item.dbNumber, start, 1, &byte);
        if (refusal != plant::Refusal::None) return ReturnCode(refusal);
        // Bit 6 set to 1 turns byte 0x0F into 0x4F; bit 1 set to 0 turns 0x0F into 0x0D.
        const auto mask = static_cast<uint8_t>(1U << item.bit);
        byte = (bytes[0] & 1U) != 0 ? static_cast<uint8_t>(byte | mask)
                                    : static_cast<uint8_t>(byte & ~mask);
        return ReturnCode(
            plant::WriteMemory(shared_.plant, *plc, area, item.dbNumber, start, 1, &byte));
    }

  private:
    // The PLC with its animated values brought up to now; the lock is held.
    PlcImage* Animated() {
        // Brings the PLC's animated values up to the clock before the access, so a read sees
        // values for the moment it is served.
        PlcImage* plc = plant::FindPlc(shared_.plant, plc_);
        if (plc != nullptr) plant::Animate(*plc, shared_.clock.ElapsedMs());
        return plc;
    }

    SoftPlc::Shared& shared_;
    const int plc_;
};

// One PLC's CPU and the S7 server in front of it.
class PlcServer {
  public:
    PlcServer(SoftPlc::Shared& shared, int plc, int port, const ServeOptions& options)
        : cpu_(shared, plc), server_(cpu_, Settings(plc, options)), plc_(plc), port_(port) {}

    int Plc() const { return plc_; }
    // While stopped it reports the port it would listen on again.
    int Port() const { return server_.Running() ? server_.Port() : port_; }
    bool Running() const { return server_.Running(); }
    uint64_t Requests() const { return server_.Requests(); }
    int Connections() const { return server_.Connections(); }
    void SetFrozen(bool frozen) { server_.SetFrozen(frozen); }
    int Start(const std::string& address) {
        const int rc = server_.Start(address, port_);
        if (rc == 0) port_ = server_.Port();  // a port the system chose stays the PLC's
        return rc;
    }
    void Stop() { server_.Stop(); }

  private:
    // PDU bounds are left at their defaults. The name gives trace lines such as "PLC 2".
    static s7server::ServerSettings Settings(int plc, const ServeOptions& options) {
        s7server::ServerSettings settings;
        settings.maxConnections = options.maxConnections;
        settings.idleTimeout = std::chrono::milliseconds(options.idleTimeoutMs);
        settings.answerDelay = std::chrono::milliseconds(options.answerDelayMs);
        settings.trace = options.trace;
        settings.name = "PLC " + std::to_string(plc);
        return settings;
    }

    PlantCpu cpu_;
    s7server::S7Server server_;
    const int plc_;
    int port_;
};

std::unique_ptr<SoftPlc> SoftPlc::Start(plant::Plant plant, const ServeOptions& options,
                                        std::string& error) {
    // No PLCs listed means every PLC the plant describes.
    std::vector<int> plcs = options.plcs;
    if (plcs.empty()) {
        for (const auto& [number, image] : plant.plcs) plcs.push_back(number);
    }
    if (plcs.empty()) {
        error = "the plant describes no PLC to serve";
        return nullptr;
    }
    std::unique_ptr<SoftPlc> soft(new SoftPlc());
    soft->address_ = options.address;
    soft->shared_.plant = std::move(plant);
    // The clock is restarted before any server starts, so animated values count from the time
    // serving begins.
    soft->shared_.clock.Restart();
    for (const int plc : plcs) {
        if (plant::FindPlc(soft->shared_.plant, plc) == nullptr) {
            error = "the plant has no PLC " + std::to_string(plc);
            return nullptr;
        }
        const auto named = options.ports.find(plc);
        // A PLC without its own port gets basePort plus its number: base 10100 makes PLC 3 listen
        // on 10103. A basePort of 0 is left at 0 for each PLC, so the system picks every port.
        int port = named != options.ports.end() ? named->second : options.basePort;
        if (named == options.ports.end() && options.basePort != 0) port += plc;
        if (port < 0 || port > kHighestPort) {
            error = "PLC " + std::to_string(plc) + ": no port " + std::to_string(port);
            return nullptr;
        }
        auto server = std::make_unique<PlcServer>(soft->shared_, plc, port, options);
        if (const int rc = server->Start(options.address); rc != 0) {
            error = "PLC " + std::to_string(plc) + ": cannot listen on " + options.address + ":" +
                    std::to_string(port) + " (" + std::strerror(rc) + ")";
            // On any failure soft is dropped, and the servers already started go with it.
            return nullptr;
        }
        soft->servers_[plc] = std::move(server);
    }
    return soft;
}

std::unique_ptr<SoftPlc> SoftPlc::StartText(const std::string& plantText,
                                            const ServeOptions& options, std::string& error) {
    plant::Plant plant;
    try {
        // A parser that throws is reported like one that refuses.
        if (!plant::ParsePlant(plantText, plant, error)) return nullptr;
    } catch (const std::exception& failure) {
        error = failure.what();
        return nullptr;
    }
    return Start(std::move(plant), options, error);
}

std::unique_ptr<SoftPlc> SoftPlc::StartFile(const std::string& path, const ServeOptions& options,
                                            std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return nullptr;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // The file is read whole and parsed as text. Any error is prefixed with the path.
    std::unique_ptr<SoftPlc> soft = StartText(text.str(), options, error);
    if (soft == nullptr) error = path + ": " + error;
    return soft;
}

SoftPlc::~SoftPlc() {
    // Waiters are woken first. Then the servers are destroyed under control_, so no control call
    // is using one meanwhile.
    Shutdown();
    std::lock_guard lock(control_);
    servers_.clear();
}

PlcServer* SoftPlc::Find(int plc) const {
    // Null for a PLC that is not served. It takes no lock itself.
    const auto found = servers_.find(plc);
    return found == servers_.end() ? nullptr : found->second.get();
}

std::vector<ServedPlc> SoftPlc::Plcs() const {
    std::lock_guard lock(control_);
    std::vector<ServedPlc> plcs;
    for (const auto& [number, server] : servers_) {
        plcs.push_back({number, server->Port(), server->Running()});
    }
    return plcs;
}

int SoftPlc::PortOf(int plc) const {
    std::lock_guard lock(control_);
    const PlcServer* server = Find(plc);
    return server == nullptr ? -1 : server->Port();
}

std::string SoftPlc::StationMapText() const {
    std::lock_guard lock(control_);
    std::string text = "# soft PLC on " + address_ + ": one line per PLC it serves\n";
    for (const auto& [number, server] : servers_) {
        text += "plc " + std::to_string(number) + " = " + StationAddress(address_) + ":" +
                std::to_string(server->Port()) + " rack 0 type PG connect 1000 receive 2000\n";
    }
    return text;
}

PlcServer* SoftPlc::Served(int plc, std::string& error) const {
    PlcServer* server = Find(plc);
    if (server == nullptr) error = "PLC " + std::to_string(plc) + " is not served";
    return server;
}

bool SoftPlc::StopPlc(int plc, std::string& error) {
    std::lock_guard lock(control_);
    PlcServer* server = Served(plc, error);
    if (server == nullptr) return false;
    // The port is kept, so RestartPlc listens on the same one again.
    server->Stop();
    return true;
}

bool SoftPlc::RestartPlc(int plc, std::string& error) {
    std::lock_guard lock(control_);
    PlcServer* server = Served(plc, error);
    if (server == nullptr) return false;
    // Restarting a PLC that is still running is a success with nothing done.
    if (server->Running()) return true;
    if (const int rc = server->Start(address_); rc != 0) {
        error = "PLC " + std::to_string(plc) + ": cannot listen on " + address_ + ":" +
                std::to_string(server->Port()) + " again (" + std::strerror(rc) + ")";
        return false;
    }
    return true;
}

bool SoftPlc::FreezePlc(int plc, bool frozen) {
    PlcServer* server = Find(plc);
    if (server == nullptr) return false;
    // Takes effect on the server's thread, which SetFrozen wakes.
    server->SetFrozen(frozen);
    return true;
}

uint64_t SoftPlc::Requests(int plc) const {
    std::lock_guard lock(control_);
    const PlcServer* server = Find(plc);
    return server == nullptr ? 0 : server->Requests();
}

int SoftPlc::Connections(int plc) const {
    std::lock_guard lock(control_);
    const PlcServer* server = Find(plc);
    return server == nullptr ? 0 : server->Connections();
}

plant::Refusal SoftPlc::ReadBytes(int plc, Area area, int db, int start, int count, void* bytes) {
    // Takes the same lock as PlantCpu, so a direct access never falls between the steps of an S7
    // job, and uses the plant clock's current time.
    std::lock_guard lock(shared_.mutex);
    return plant::ReadPlcMemory(shared_.plant, plc, shared_.clock.ElapsedMs(), area, db, start,
                                count, bytes);
}

plant::Refusal SoftPlc::WriteBytes(int plc, Area area, int db, int start, int count,
                                   const void* bytes) {
    std::lock_guard lock(shared_.mutex);
    return plant::WritePlcMemory(shared_.plant, plc, shared_.clock.ElapsedMs(), area, db, start,
                                 count, bytes);
}

void SoftPlc::FreezeClock(long long millisecondsSinceStart) {
    std::lock_guard lock(shared_.mutex);
    // Holds the plant clock at the given time; animated values stop moving until RunClock.
    shared_.clock.Freeze(millisecondsSinceStart);
}

void SoftPlc::RunClock() {
    std::lock_guard lock(shared_.mutex);
    shared_.clock.Run();
}

void SoftPlc::WaitForShutdown() {
    std::unique_lock lock(shutdownMutex_);
    // The count lets ShutdownWaiters report how many threads are blocked. The predicate also
    // returns at once if Shutdown came first.
    ++shutdownWaiters_;
    shutdownWake_.wait(lock, [this] { return shutdown_; });
    --shutdownWaiters_;
}

int SoftPlc::ShutdownWaiters() {
    std::lock_guard lock(shutdownMutex_);
    return shutdownWaiters_;
}

void SoftPlc::Shutdown() {
    {
        std::lock_guard lock(shutdownMutex_);
        // Set under the mutex so no waiter misses it between checking and sleeping. The notify
        // follows after the lock is released.
        shutdown_ = true;
    }
    shutdownWake_.notify_all();
}

}  // namespace softplc
