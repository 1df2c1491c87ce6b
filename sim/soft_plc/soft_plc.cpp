#include "soft_plc/soft_plc.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <fstream>
#include <sstream>
#include <thread>

#include "plant/plant_file.h"
#include "s7_server.h"

namespace softplc {

using plant::Area;
using plant::PlcImage;

namespace {

constexpr int kHighestPort = 65535;

// The plant's refusals as the S7 errors a client sees: a data block that is not there is an
// item not available, an access past the end an address out of range.
int S7Result(plant::Refusal refusal) {
    switch (refusal) {
        case plant::Refusal::None:
            return 0;
        case plant::Refusal::NoDataBlock:
        case plant::Refusal::NoPlc:
            return evrErrAreaNotFound;
        default:
            return evrErrOutOfRange;
    }
}

bool AreaOf(int s7Area, Area& area) {
    switch (s7Area) {
        case S7AreaPE:
            area = Area::Inputs;
            return true;
        case S7AreaPA:
            area = Area::Outputs;
            return true;
        case S7AreaMK:
            area = Area::Markers;
            return true;
        case S7AreaDB:
            area = Area::DataBlock;
            return true;
        default:  // timers and counters: the plant has none
            return false;
    }
}

int BytesPerElement(int wordLen) {
    switch (wordLen) {
        case S7WLBit:
        case S7WLByte:
        case S7WLChar:
            return 1;
        case S7WLWord:
        case S7WLInt:
            return 2;
        case S7WLDWord:
        case S7WLDInt:
        case S7WLReal:
            return 4;
        default:
            return 0;
    }
}

std::string StationAddress(const std::string& address) {
    return address == "0.0.0.0" ? "127.0.0.1" : address;
}

}  // namespace

// One PLC's server. Requests go through the area callback to the shared plant; the worker of
// each connection closes it while the PLC is off (an outage of the plant file, or a PLC that
// does not answer) and answers nothing while the PLC is frozen.
class PlcServer : public TSnap7Server {
  public:
    PlcServer(SoftPlc::Shared& shared, int plc, int port) : shared_(shared), plc_(plc) {
        LocalPort = static_cast<word>(port);
        SetRWAreaCallBack(&PlcServer::OnArea, this);
    }
    ~PlcServer() override { Stop(); }
    PlcServer(const PlcServer&) = delete;
    PlcServer& operator=(const PlcServer&) = delete;

    int Plc() const { return plc_; }
    int Port() const { return LocalPort; }
    bool Running() const { return Status == SrvRunning; }
    bool Frozen() const { return frozen_.load(); }
    void SetFrozen(bool frozen) { frozen_.store(frozen); }

    // Whether the PLC is switched on at the plant's current time.
    bool Answering() {
        std::lock_guard lock(shared_.mutex);
        const PlcImage* plc = plant::FindPlc(shared_.plant, plc_);
        return plc != nullptr &&
               plant::Answers(shared_.plant, *plc, plc->slot, shared_.clock.ElapsedMs());
    }

  protected:
    bool CanAccept(socket_t socket) override {
        return Answering() && TSnap7Server::CanAccept(socket);
    }

    PWorkerSocket CreateWorkerSocket(socket_t socket) override {
        auto* worker = new Worker(*this);
        worker->SetSocket(socket);
        return worker;
    }

  private:
    class Worker : public TS7Worker {
      public:
        explicit Worker(PlcServer& server) : server_(server) { FServer = &server; }

      protected:
        bool ExecuteRecv() override {
            // Wait for a request first, so that the state is the one at the time it came.
            const bool request = CanRead(server_.WorkInterval);
            if (!server_.Answering()) return false;  // switched off: the connection drops
            if (server_.Frozen()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(server_.WorkInterval));
                return true;
            }
            return !request || TS7Worker::ExecuteRecv();
        }

      private:
        PlcServer& server_;
    };

    static int S7API OnArea(void* self, int /*sender*/, int operation, PS7Tag tag, void* data) {
        return static_cast<PlcServer*>(self)->Access(operation, *tag, static_cast<uint8_t*>(data));
    }

    int Access(int operation, const TS7Tag& tag, uint8_t* data) {
        Area area;
        const int width = BytesPerElement(tag.WordLen);
        if (!AreaOf(tag.Area, area) || width == 0) return evrErrAreaNotFound;
        const bool bit = tag.WordLen == S7WLBit;
        // A bit's start is its bit address; the server masks the bit out of the byte read.
        const int start = bit ? tag.Start >> 3 : tag.Start;
        const int count = bit ? 1 : tag.Size * width;
        std::lock_guard lock(shared_.mutex);
        PlcImage* plc = plant::FindPlc(shared_.plant, plc_);
        if (plc == nullptr) return evrErrAreaNotFound;
        plant::Animate(*plc, shared_.clock.ElapsedMs());
        if (operation == OperationRead) {
            return S7Result(
                plant::ReadMemory(shared_.plant, *plc, area, tag.DBNumber, start, count, data));
        }
        if (!bit) {
            return S7Result(
                plant::WriteMemory(shared_.plant, *plc, area, tag.DBNumber, start, count, data));
        }
        uint8_t byte = 0;
        const plant::Refusal refusal =
            plant::ReadMemory(shared_.plant, *plc, area, tag.DBNumber, start, 1, &byte);
        if (refusal != plant::Refusal::None) return S7Result(refusal);
        const auto mask = static_cast<uint8_t>(1U << (tag.Start & 7));
        byte = (data[0] & 1) != 0 ? static_cast<uint8_t>(byte | mask)
                                  : static_cast<uint8_t>(byte & ~mask);
        return S7Result(
            plant::WriteMemory(shared_.plant, *plc, area, tag.DBNumber, start, 1, &byte));
    }

    SoftPlc::Shared& shared_;
    const int plc_;
    std::atomic<bool> frozen_{false};
};

std::unique_ptr<SoftPlc> SoftPlc::Start(plant::Plant plant, const ServeOptions& options,
                                        std::string& error) {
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
    soft->shared_.clock.Restart();
    for (const int plc : plcs) {
        if (plant::FindPlc(soft->shared_.plant, plc) == nullptr) {
            error = "the plant has no PLC " + std::to_string(plc);
            return nullptr;
        }
        const auto named = options.ports.find(plc);
        int port = named != options.ports.end() ? named->second : options.basePort;
        if (named == options.ports.end() && options.basePort != 0) port += plc;
        if (port < 0 || port > kHighestPort) {
            error = "PLC " + std::to_string(plc) + ": no port " + std::to_string(port);
            return nullptr;
        }
        auto server = std::make_unique<PlcServer>(soft->shared_, plc, port);
        if (const int rc = server->StartTo(options.address.c_str()); rc != 0) {
            error = "PLC " + std::to_string(plc) + ": cannot listen on " + options.address + ":" +
                    std::to_string(port) + " (error " + std::to_string(rc) + ")";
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
    std::unique_ptr<SoftPlc> soft = StartText(text.str(), options, error);
    if (soft == nullptr) error = path + ": " + error;
    return soft;
}

SoftPlc::~SoftPlc() {
    Shutdown();
    std::lock_guard lock(control_);
    servers_.clear();
}

PlcServer* SoftPlc::Find(int plc) const {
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

bool SoftPlc::StopPlc(int plc, std::string& error) {
    std::lock_guard lock(control_);
    PlcServer* server = Find(plc);
    if (server == nullptr) {
        error = "PLC " + std::to_string(plc) + " is not served";
        return false;
    }
    server->Stop();
    return true;
}

bool SoftPlc::RestartPlc(int plc, std::string& error) {
    std::lock_guard lock(control_);
    PlcServer* server = Find(plc);
    if (server == nullptr) {
        error = "PLC " + std::to_string(plc) + " is not served";
        return false;
    }
    if (server->Running()) return true;
    if (const int rc = server->StartTo(address_.c_str()); rc != 0) {
        error = "PLC " + std::to_string(plc) + ": cannot listen on " + address_ + ":" +
                std::to_string(server->Port()) + " again (error " + std::to_string(rc) + ")";
        return false;
    }
    return true;
}

bool SoftPlc::FreezePlc(int plc, bool frozen) {
    PlcServer* server = Find(plc);
    if (server == nullptr) return false;
    server->SetFrozen(frozen);
    return true;
}

plant::Refusal SoftPlc::ReadBytes(int plc, Area area, int db, int start, int count, void* bytes) {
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
    shared_.clock.Freeze(millisecondsSinceStart);
}

void SoftPlc::RunClock() {
    std::lock_guard lock(shared_.mutex);
    shared_.clock.Run();
}

void SoftPlc::WaitForShutdown() {
    std::unique_lock lock(shutdownMutex_);
    shutdownWake_.wait(lock, [this] { return shutdown_; });
}

void SoftPlc::Shutdown() {
    {
        std::lock_guard lock(shutdownMutex_);
        shutdown_ = true;
    }
    shutdownWake_.notify_all();
}

}  // namespace softplc
