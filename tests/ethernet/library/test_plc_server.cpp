/*
 * Serves the soft PLC of the library tests on snap7's TSnap7Server, with helpers that take
 * loopback ports from the kernel. The constructor fills each area's vector through Initial, gives
 * the server those buffers, hooks the event and read callbacks, and only then starts, retrying on
 * another port if starting fails. Peek and Poke use the same vectors under the server's area lock,
 * so tests see exactly what clients read and wrote. The callbacks run on server threads and touch
 * only atomics.
 */
#include "test_plc_server.h"

#include "refusing_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace ethernet_test {
int FreeLoopbackPort() {
    int port = 0;
    ::close(BoundLoopback(port));
    return port;
}

SilentListener::SilentListener() {
    socket_ = BoundLoopback(port_);
    ::listen(socket_, 8);
}

SilentListener::~SilentListener() {
    ::close(socket_);
}

uint8_t TestPlcServer::Initial(uint8_t seed, char area, int db, int byte) {
    // For seed 5, 'D' (68), db 7 and byte 597: 155 + 476 + 91 + 2985 + 2 = 3709, kept as 3709 mod
    // 256 = 125. Since 256 * 5 is a multiple of 256, bytes 256 apart would be equal without the
    // byte >> 8 term.
    return static_cast<uint8_t>(seed * 31 + area * 7 + db * 13 + byte * 5 + (byte >> 8));
}

TestPlcServer::TestPlcServer(uint8_t seed) {
    auto fill = [seed](std::vector<uint8_t>& bytes, char area, int db, int size) {
        bytes.resize(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = Initial(seed, area, db, i);
    };
    fill(inputs_, 'I', 0, kAreaBytes);
    fill(outputs_, 'Q', 0, kAreaBytes);
    fill(markers_, 'M', 0, kMarkerBytes);
    for (auto [db, size] : kDataBlocks) fill(dataBlocks_[db], 'D', db, size);
    // The server is given the addresses of these buffers, so the vectors keep their size from here
    // on.
    server_.RegisterArea(srvAreaPE, 0, inputs_.data(), static_cast<word>(inputs_.size()));
    server_.RegisterArea(srvAreaPA, 0, outputs_.data(), static_cast<word>(outputs_.size()));
    server_.RegisterArea(srvAreaMK, 0, markers_.data(), static_cast<word>(markers_.size()));
    for (auto& [db, bytes] : dataBlocks_) {
        server_.RegisterArea(srvAreaDB, static_cast<word>(db), bytes.data(),
                             static_cast<word>(bytes.size()));
    }
    server_.SetEventsCallBack(&TestPlcServer::OnEvent, this);
    server_.SetReadEventsCallBack(&TestPlcServer::OnRead, this);
    // Parallel test processes may take the same free port: choose again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        port_ = FreeLoopbackPort();
        if (Start()) return;
    }
    throw std::runtime_error("no free port for the soft PLC");
}

TestPlcServer::~TestPlcServer() {
    // Clearing the delay first means reads that arrive while the server stops are answered at once
    // instead of being held.
    lateMs_ = 0;
    Stop();
}

bool TestPlcServer::Start() {
    server_.LocalPort = static_cast<word>(port_);
    return server_.StartTo("127.0.0.1") == 0;
}

void TestPlcServer::Stop() {
    server_.Stop();
}

std::vector<uint8_t>& TestPlcServer::Memory(char area, int db) {
    switch (area) {
        case 'I':
            return inputs_;
        case 'Q':
            return outputs_;
        case 'M':
            return markers_;
        default:
            // An unknown data block number throws std::out_of_range from at().
            return dataBlocks_.at(db);
    }
}

int TestPlcServer::AreaCode(char area) const {
    switch (area) {
        case 'I':
            return srvAreaPE;
        case 'Q':
            return srvAreaPA;
        case 'M':
            return srvAreaMK;
        default:
            return srvAreaDB;
    }
}

std::vector<uint8_t> TestPlcServer::Peek(char area, int db, int start, int count) {
    server_.LockArea(AreaCode(area), static_cast<word>(db));
    const std::vector<uint8_t>& memory = Memory(area, db);
    // There is no bounds check beyond the vector's own: start and start + count must lie inside
    // the area.
    std::vector<uint8_t> bytes(memory.begin() + start, memory.begin() + start + count);
    server_.UnlockArea(AreaCode(area), static_cast<word>(db));
    return bytes;
}

void TestPlcServer::Poke(char area, int db, int start, const std::vector<uint8_t>& bytes) {
    server_.LockArea(AreaCode(area), static_cast<word>(db));
    std::copy(bytes.begin(), bytes.end(), Memory(area, db).begin() + start);
    server_.UnlockArea(AreaCode(area), static_cast<word>(db));
}

void S7API TestPlcServer::OnEvent(void* self, PSrvEvent event, int) {
    auto* plc = static_cast<TestPlcServer*>(self);
    switch (event->EvtCode) {
        case evcClientAdded:
            // accepted_ only grows, while connected_ counts the clients still on, falling again on
            // disconnect, exception or termination.
            ++plc->accepted_;
            ++plc->connected_;
            break;
        case evcClientDisconnected:
        case evcClientException:
        case evcClientTerminated:
            --plc->connected_;
            break;
        default:
            break;
    }
}

// Called before the server copies the answer: a wait here is a PLC that answers late.
void S7API TestPlcServer::OnRead(void* self, PSrvEvent, int) {
    auto* plc = static_cast<TestPlcServer*>(self);
    ++plc->reads_;
    const int late = plc->lateMs_.load();
    // unanswered_ stays raised while the reply is held, so a test can wait until a request is in
    // flight.
    if (late > 0) {
        ++plc->unanswered_;
        std::this_thread::sleep_for(std::chrono::milliseconds(late));
        --plc->unanswered_;
    }
}

}  // namespace ethernet_test
