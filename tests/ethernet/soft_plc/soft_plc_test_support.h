// A soft PLC on free loopback ports and snap7's client to talk to it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "s7_micro_client.h"
#include "soft_plc/soft_plc.h"

namespace softplc_test {

// Two PLCs with every area, a counter and a ramp; a third with an outage from 1 s to 2 s.
inline constexpr const char* kPlant = R"(
plc 2
inputs 16
outputs 16
markers 32
db 10 40
word    DB10.2   1234
real    DB10.14  3.25
counter word DB10.20 1000
ramp    real DB10.24 0 100 20000
byte    I0  0x05
byte    Q4  0x01
byte    M10 0x08

plc 3
db 20 8
word DB20.2 500

plc 4
db 1 4
byte DB1.0 0x77
outage 1000 2000
)";

// Every PLC on a port the system chooses, so that parallel tests never clash.
inline softplc::ServeOptions FreePorts() {
    softplc::ServeOptions options;
    options.basePort = 0;
    return options;
}

inline std::unique_ptr<softplc::SoftPlc> StartSoftPlc(const char* plant = kPlant) {
    std::string error;
    auto soft = softplc::SoftPlc::StartText(plant, FreePorts(), error);
    EXPECT_NE(soft, nullptr) << error;
    // Animations and outages follow a clock the tests set.
    if (soft != nullptr) soft->FreezeClock(0);
    return soft;
}

// A client of one PLC; recvTimeoutMs bounds the wait for an answer that never comes.
inline std::unique_ptr<TSnap7MicroClient> Client(int port, int recvTimeoutMs = 3000) {
    auto client = std::make_unique<TSnap7MicroClient>();
    client->RemotePort = static_cast<word>(port);
    client->RecvTimeout = recvTimeoutMs;
    return client;
}

inline int Connect(TSnap7MicroClient& client) {
    return client.ConnectTo("127.0.0.1", 0, 2);
}

}  // namespace softplc_test
