// The soft PLC: the simulated plant's PLCs served over ISO-on-TCP (S7comm), one S7 server
// (server/s7_tcp_server.h) per PLC on its own port, for the Ethernet PLC library and any other S7
// client to talk to. Like a CPU, each accepts only its rack 0 and the slot the plant gives it.
// Every server reads and writes the one plant under one lock; animated values are computed at
// the time of each read from the plant's clock, as the stand-in w95_s7 does.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plant/plant.h"
#include "plant/plant_clock.h"
#include "soft_plc/serve_defaults.h"

namespace softplc {

struct ServeOptions {
    // The address the servers listen on. The station map names 127.0.0.1 for 0.0.0.0.
    std::string address = kDefaultServeAddress;
    // PLC n listens on basePort + n unless ports names its port; 0 lets the system choose.
    int basePort = kDefaultBasePort;
    std::map<int, int> ports;
    // The PLCs to serve; empty: every PLC the plant describes.
    std::vector<int> plcs;
    // Each read's and write's answer is sent this long after its request came, as a CPU's scan
    // holds it back; the other connections are served meanwhile.
    int answerDelayMs = 0;
    // Connections each PLC serves at once; more are accepted and closed at once.
    int maxConnections = 64;
    // A connection that sends nothing for this long is closed.
    int idleTimeoutMs = 300000;
    // Trace lines of refused and closed connections ("PLC 2: connection from ... refused: ..."),
    // from the servers' threads; none when empty.
    std::function<void(const std::string&)> trace;
};

struct ServedPlc {
    int plc = 0;
    int port = 0;
    bool running = false;
};

class PlcServer;

class SoftPlc {
  public:
    // Starts a server for each PLC; nullptr with a message in error when one cannot listen
    // (the others are stopped again) or there is no PLC to serve.
    static std::unique_ptr<SoftPlc> Start(plant::Plant plant, const ServeOptions& options,
                                          std::string& error);
    // The plant from the text of a plant file (docs/simulated-plcs.md) or from a file.
    static std::unique_ptr<SoftPlc> StartText(const std::string& plantText,
                                              const ServeOptions& options, std::string& error);
    static std::unique_ptr<SoftPlc> StartFile(const std::string& path, const ServeOptions& options,
                                              std::string& error);

    ~SoftPlc();
    SoftPlc(const SoftPlc&) = delete;
    SoftPlc& operator=(const SoftPlc&) = delete;

    const std::string& Address() const { return address_; }
    // The served PLCs in the order of their numbers, with the ports they listen on.
    std::vector<ServedPlc> Plcs() const;
    // The port of a served PLC; -1 when it is not served.
    int PortOf(int plc) const;

    // The station map of the Ethernet PLC library for the served PLCs, one line each:
    // "plc 2 = 127.0.0.1:10202 rack 0 type PG connect 1000 receive 2000".
    std::string StationMapText() const;

    // Switches a PLC off (its connections close, connects are refused) and on again on the same
    // port. False with error when the PLC is not served or cannot listen again.
    bool StopPlc(int plc, std::string& error);
    bool RestartPlc(int plc, std::string& error);
    // A frozen PLC keeps its connections and accepts new ones but answers nothing.
    bool FreezePlc(int plc, bool frozen);

    // Read and write requests that reached the PLC since the start (0 for a PLC not served).
    uint64_t Requests(int plc) const;
    // Connections a PLC has open now (0 for a PLC not served).
    int Connections(int plc) const;

    // PLC memory as the PLC holds it, animated values brought up to date.
    plant::Refusal ReadBytes(int plc, plant::Area area, int db, int start, int count, void* bytes);
    plant::Refusal WriteBytes(int plc, plant::Area area, int db, int start, int count,
                              const void* bytes);
    // The time the animations and outages follow: frozen at a time since the start, or running.
    void FreezeClock(long long millisecondsSinceStart);
    void RunClock();

    // Blocks until Shutdown is called (from another thread); for a program that serves until
    // it is told to stop. The servers keep running until the SoftPlc is destroyed.
    void WaitForShutdown();
    void Shutdown();
    // Threads blocked in WaitForShutdown at this moment.
    int ShutdownWaiters();

    // The one plant and its clock, shared by every server under one lock.
    struct Shared {
        std::mutex mutex;
        plant::Plant plant;
        plant::PlantClock clock;
    };

  private:
    SoftPlc() = default;

    PlcServer* Find(int plc) const;
    // Find, with "PLC n is not served" in error when it is not.
    PlcServer* Served(int plc, std::string& error) const;

    std::string address_;
    Shared shared_;
    mutable std::mutex control_;  // starts and stops of the servers
    std::map<int, std::unique_ptr<PlcServer>> servers_;
    std::mutex shutdownMutex_;
    std::condition_variable shutdownWake_;
    bool shutdown_ = false;
    int shutdownWaiters_ = 0;
};

}  // namespace softplc
