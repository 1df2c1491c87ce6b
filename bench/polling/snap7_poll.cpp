// The bare snap7 baseline of the polling benchmark: the items of the command line read every
// cycle with snap7's multi-item read, each item one variable of a request, as many per request
// as the PLC's PDU and snap7's 20 variables allow. Prints "cycle N" as each cycle ends (the
// benchmark times the lines), and nothing else unless a read fails.
// Usage: snap7_poll CYCLES PORT/SLOT/AREA/DB/START/BYTES...
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "poll_item.h"
#include "s7_micro_client.h"

namespace {

constexpr int kMaxCycles = 10000000;
constexpr int kTimeoutMs = 2000;        // every wait on the soft PLC ends
constexpr int kRequestHeader = 10 + 2;  // S7 header, function and item count
constexpr int kItemRequest = 12;
constexpr int kAnswerHeader = 12 + 2;
constexpr int kItemAnswerHeader = 4;

struct Job {
    std::vector<TS7DataItem> variables;
};

struct Endpoint {
    TSnap7MicroClient client;
    std::vector<pollbench::PollItem> items;
    std::vector<std::vector<unsigned char>> buffers;
    std::vector<Job> jobs;
};

int S7Area(char area) {
    switch (area) {
        case 'I':
            return S7AreaPE;
        case 'Q':
            return S7AreaPA;
        case 'M':
            return S7AreaMK;
        default:
            return S7AreaDB;
    }
}

// Items into requests in list order: a request ends where the next item would not fit the PDU
// (asked or answered) or snap7's variable limit.
bool PlanJobs(Endpoint& endpoint, int pdu) {
    endpoint.buffers.resize(endpoint.items.size());
    int requestBytes = kRequestHeader;
    int answerBytes = kAnswerHeader;
    for (size_t i = 0; i < endpoint.items.size(); ++i) {
        const pollbench::PollItem& item = endpoint.items[i];
        const int answer = kItemAnswerHeader + item.bytes + 1;  // + a fill byte after odd data
        if (kRequestHeader + kItemRequest > pdu || kAnswerHeader + answer > pdu) return false;
        if (endpoint.jobs.empty() || endpoint.jobs.back().variables.size() == MaxVars ||
            requestBytes + kItemRequest > pdu || answerBytes + answer > pdu) {
            endpoint.jobs.emplace_back();
            requestBytes = kRequestHeader;
            answerBytes = kAnswerHeader;
        }
        requestBytes += kItemRequest;
        answerBytes += answer;
        endpoint.buffers[i].resize(static_cast<size_t>(item.bytes));
        TS7DataItem variable{};
        variable.Area = S7Area(item.area);
        variable.WordLen = S7WLByte;
        variable.DBNumber = item.db;
        variable.Start = item.start;
        variable.Amount = item.bytes;
        variable.pdata = endpoint.buffers[i].data();
        endpoint.jobs.back().variables.push_back(variable);
    }
    return true;
}

bool ReadCycle(Endpoint& endpoint) {
    for (Job& job : endpoint.jobs) {
        const int result = endpoint.client.ReadMultiVars(job.variables.data(),
                                                         static_cast<int>(job.variables.size()));
        if (result != 0) {
            std::fprintf(stderr, "snap7_poll: multi-item read failed: 0x%X\n",
                         static_cast<unsigned>(result));
            return false;
        }
        for (const TS7DataItem& variable : job.variables) {
            if (variable.Result != 0) {
                std::fprintf(stderr, "snap7_poll: item at byte %d refused: 0x%X\n", variable.Start,
                             static_cast<unsigned>(variable.Result));
                return false;
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: snap7_poll CYCLES PORT/SLOT/AREA/DB/START/BYTES...\n");
        return 2;
    }
    const std::string_view cyclesText = argv[1];
    int cycles = 0;
    const auto [stop, failure] =
        std::from_chars(cyclesText.data(), cyclesText.data() + cyclesText.size(), cycles);
    if (failure != std::errc() || stop != cyclesText.data() + cyclesText.size() || cycles < 1 ||
        cycles > kMaxCycles) {
        std::fprintf(stderr, "snap7_poll: CYCLES must be 1..%d\n", kMaxCycles);
        return 2;
    }
    // One connection per PLC endpoint, in the order the items first name them.
    std::map<std::pair<int, int>, std::unique_ptr<Endpoint>> endpoints;
    std::vector<Endpoint*> order;
    for (int i = 2; i < argc; ++i) {
        std::string error;
        const auto item = pollbench::ParsePollItem(argv[i], error);
        if (!item) {
            std::fprintf(stderr, "snap7_poll: item %d: %s\n", i - 1, error.c_str());
            return 2;
        }
        auto& endpoint = endpoints[{item->port, item->slot}];
        if (!endpoint) {
            endpoint = std::make_unique<Endpoint>();
            order.push_back(endpoint.get());
        }
        endpoint->items.push_back(*item);
    }
    for (Endpoint* endpoint : order) {
        int timeout = kTimeoutMs;
        auto port = static_cast<uint16_t>(endpoint->items.front().port);
        endpoint->client.SetParam(p_u16_RemotePort, &port);
        endpoint->client.SetParam(p_i32_PingTimeout, &timeout);
        endpoint->client.SetParam(p_i32_RecvTimeout, &timeout);
        endpoint->client.SetParam(p_i32_SendTimeout, &timeout);
        if (endpoint->client.ConnectTo("127.0.0.1", 0, endpoint->items.front().slot) != 0) {
            std::fprintf(stderr, "snap7_poll: cannot connect to port %u\n", port);
            return 1;
        }
        if (!PlanJobs(*endpoint, endpoint->client.PDULength)) {
            std::fprintf(stderr, "snap7_poll: an item does not fit a PDU of %d bytes\n",
                         endpoint->client.PDULength);
            return 2;
        }
    }
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        for (Endpoint* endpoint : order) {
            if (!ReadCycle(*endpoint)) return 1;
        }
        std::printf("cycle %d\n", cycle);
        std::fflush(stdout);
    }
    for (Endpoint* endpoint : order) endpoint->client.Disconnect();
    return 0;
}
