// The soak: one driver instance, as a host runs it, against 15 simulated PLCs for a given time,
// with tags of every kind read and written at random, the field changing PLC memory, PLCs that
// stop answering and come back, and library calls that fail. Ends with the host's shutdown.
// Checks: every DRV_OK read holds the plant's values, every DRV_OK write is in the plant, a
// tag the PLC does not have never answers OK, every PLC answers again after its outage, the
// heap does not grow, and the shutdown ends the worker thread.
//
// The driver waits 1 s before each reconnection; the soak shortens that and the other waits of
// the driver by --wait-scale (default 20) so that a minute holds many faults. --wait-scale 1
// keeps the real waits.
//
// Usage: zelmpi_soak [--duration SECONDS] [--seed N] [--wait-scale N]
//        (default 60 s, a random seed, waits divided by 20)
#include <malloc.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hux_standin.h"
#include "s7_standin.h"
#include "soak_tags.h"
#include "zelmpi/zelmpi.h"

namespace soak {
namespace {

using Clock = std::chrono::steady_clock;
using namespace zelmpi;

constexpr int kFirstMpi = 2;
constexpr int kPlcs = 15;  // as many stations as the link's list holds
// A PLC that answers again is reconnected within this many requests for it.
constexpr int kRequestsToComeBack = 3;
// Each failure that takes a PLC offline costs its next request the driver's reconnection wait
// (1 s, scaled); these rates, with the default scale, leave most of the run to requests.
constexpr auto kOutageEvery = std::chrono::milliseconds(1000);
constexpr auto kLibraryFailureEvery = std::chrono::milliseconds(300);
constexpr auto kFieldChangeEvery = std::chrono::milliseconds(2);
// Heap growth allowed between the end of the warm-up and the end of the run.
constexpr long long kHeapSlackBytes = 64 * 1024;

struct Options {
    double seconds = 60;
    unsigned seed = std::random_device{}();
    unsigned waitScale = 20;
};

unsigned waitScale = 1;

struct Figures {
    long long requests = 0, readsOk = 0, writesOk = 0, failed = 0, offline = 0;
    long long outages = 0, libraryFailures = 0, fieldChanges = 0, reconnectRequests = 0;
    long long heapAfterWarmUp = 0, heapAtEnd = 0, heapPeak = 0;
    long long rssAfterWarmUpKb = 0, rssAtEndKb = 0;
    double shutdownSeconds = 0;
};

struct Outage {
    int mpi = -1;
    Clock::time_point until;
    bool restored = false;
    int requestsSinceRestore = 0;
};

int violations = 0;

void Violation(const std::string& what) {
    ++violations;
    if (violations <= 20) std::fprintf(stderr, "soak: VIOLATION: %s\n", what.c_str());
}

long long HeapInUse() {
    return static_cast<long long>(mallinfo2().uordblks);
}

long long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
    }
    return 0;
}

std::string Address(int mpi, const SoakTag& tag) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02d", mpi);
    return prefix + tag.suffix;
}

std::vector<uint8_t> PlantBytes(int mpi, const SoakTag& tag) {
    std::vector<uint8_t> bytes(static_cast<size_t>(PlcByteCount(tag)));
    if (S7StandinReadBytes(mpi, tag.area, tag.db, tag.start, PlcByteCount(tag), bytes.data()) != 0)
        bytes.clear();
    return bytes;
}

// A defined tag of one PLC: its address text (kept alive for string reads) and transfer block.
struct DefinedTag {
    int mpi;
    const SoakTag* tag;
    std::string address;
    TagTransfer transfer{};
};

class Soak {
  public:
    explicit Soak(const Options& options) : options_(options), random_(options.seed) {}

    int Run();

  private:
    bool Start();
    void DefineTags();
    void Request(DefinedTag& tag);
    void Read(DefinedTag& tag);
    void Write(DefinedTag& tag);
    void CountResult(int result);
    void InjectFaults(Clock::time_point now);
    void ChangeField();
    void EndOutage(Clock::time_point now);
    bool ShutDown();
    void Report() const;

    Options options_;
    std::mt19937 random_;
    std::unique_ptr<DriverContext> context_ = std::make_unique<DriverContext>();
    std::vector<DefinedTag> tags_;
    std::vector<uint8_t> array_;  // sized once for the largest tag
    Outage outage_;
    // Per PLC (MPI - kFirstMpi): had no outage yet, waits to answer again, or answered again.
    enum class Recovery { NoOutage, Waiting, Back };
    std::array<Recovery, kPlcs> recovery_{};
    Clock::time_point nextOutage_, nextLibraryFailure_, nextFieldChange_;
    Figures figures_;
    FILE* log_ = nullptr;
};

bool Soak::Start() {
    S7StandinReset();
    char error[256] = "";
    if (S7StandinLoadText(SoakPlant(kFirstMpi, kPlcs).c_str(), error, sizeof error) != 0) {
        std::fprintf(stderr, "soak: plant refused: %s\n", error);
        return false;
    }
    log_ = std::tmpfile();
    HuxStandinSetLogStream(log_);
    DriverInfo info{};
    DriverRequest describe{nullptr, OP_DESCRIBE, 0, 0, &info};
    if (ZelMain(&describe) != DRV_OK || info.contextSize != sizeof(DriverContext)) return false;
    InitSettings settings{};
    settings.startValue = 1;
    settings.readTimeout = 100;
    DriverRequest init{context_.get(), OP_INIT, 1, 0, &settings};
    return ZelMain(&init) == DRV_OK;
}

void Soak::DefineTags() {
    size_t largest = 0;
    for (int mpi = kFirstMpi; mpi < kFirstMpi + kPlcs; ++mpi) {
        for (const SoakTag& tag : SoakTags()) {
            tags_.push_back(DefinedTag{mpi, &tag, Address(mpi, tag)});
            largest = std::max(largest, HostArrayBytes(tag));
        }
    }
    for (DefinedTag& defined : tags_) {
        TagDefinition definition{defined.address.c_str(), 0, defined.tag->hostType, 1, {}};
        DriverRequest parse{context_.get(), OP_PARSE, 1, 0, &definition};
        if (ZelMain(&parse) != DRV_OK) Violation("parse refused " + defined.address);
        defined.transfer.addressText = defined.address.c_str();
        defined.transfer.tag = definition.tag;
    }
    array_.reserve(largest);
}

void Soak::CountResult(int result) {
    ++figures_.requests;
    if (result == DRV_FAILED) ++figures_.failed;
    if (result == DRV_OFFLINE) ++figures_.offline;
}

void Soak::Read(DefinedTag& defined) {
    const SoakTag& tag = *defined.tag;
    array_.assign(HostArrayBytes(tag), 0xEE);
    defined.transfer.values = array_.data();
    defined.transfer.elementCount = tag.count;
    const int operation = tag.kind == Kind::Bit ? OP_READ_ONE : OP_READ_BLOCK;
    DriverRequest request{context_.get(), operation, 1, 0, &defined.transfer};
    const int result = ZelMain(&request);
    CountResult(result);
    if (result != DRV_OK) return;
    ++figures_.readsOk;
    if (tag.kind == Kind::NeverThere) {
        Violation("read of " + defined.address + " answered OK");
    } else if (!ReadMatchesPlant(tag, array_, PlantBytes(defined.mpi, tag))) {
        Violation("read of " + defined.address + " answered OK with values the PLC does not hold");
    }
}

void Soak::Write(DefinedTag& defined) {
    const SoakTag& tag = *defined.tag;
    RandomHostValues(tag, random_, array_);
    const std::vector<uint8_t> before = PlantBytes(defined.mpi, tag);
    const std::vector<uint8_t> written = array_;
    defined.transfer.values = array_.data();
    defined.transfer.elementCount = tag.count;
    const int operation = tag.kind == Kind::Bit ? OP_WRITE_ONE : OP_WRITE_BLOCK;
    DriverRequest request{context_.get(), operation, 1, 0, &defined.transfer};
    const int result = ZelMain(&request);
    CountResult(result);
    if (result != DRV_OK) return;
    ++figures_.writesOk;
    if (tag.kind == Kind::NeverThere) {
        Violation("write of " + defined.address + " answered OK");
    } else if (PlantBytes(defined.mpi, tag) != ExpectedAfterWrite(tag, written, before)) {
        Violation("write of " + defined.address + " answered OK but the PLC holds other bytes");
    }
}

void Soak::Request(DefinedTag& defined) {
    const bool write = defined.tag->writable && random_() % 3 == 0;
    const long long okBefore = figures_.readsOk + figures_.writesOk;
    if (write) {
        Write(defined);
    } else {
        Read(defined);
    }
    if (outage_.restored && defined.mpi == outage_.mpi) {
        ++outage_.requestsSinceRestore;
        ++figures_.reconnectRequests;
        if (figures_.readsOk + figures_.writesOk > okBefore) {
            recovery_[static_cast<size_t>(outage_.mpi - kFirstMpi)] = Recovery::Back;
            outage_ = Outage{};
        } else if (outage_.requestsSinceRestore >= kRequestsToComeBack &&
                   defined.tag->kind != Kind::NeverThere) {
            Violation("PLC " + std::to_string(outage_.mpi) + " did not answer " +
                      std::to_string(kRequestsToComeBack) + " requests after it came back");
            outage_ = Outage{};
        }
    }
}

// The outage's PLC answers again; its next requests must reconnect it.
void Soak::EndOutage(Clock::time_point now) {
    (void)now;
    S7StandinSetAnswering(outage_.mpi, 1);
    outage_.restored = true;
}

void Soak::InjectFaults(Clock::time_point now) {
    if (outage_.mpi >= 0 && !outage_.restored && now >= outage_.until) EndOutage(now);
    if (outage_.mpi < 0 && now >= nextOutage_) {
        outage_.mpi = kFirstMpi + static_cast<int>(random_() % kPlcs);
        outage_.until = now + std::chrono::milliseconds(100 + random_() % 400);
        S7StandinSetAnswering(outage_.mpi, 0);
        recovery_[static_cast<size_t>(outage_.mpi - kFirstMpi)] = Recovery::Waiting;
        ++figures_.outages;
        nextOutage_ = now + kOutageEvery;
    }
    // None while a PLC comes back from its outage: its reconnection is judged undisturbed.
    if (now >= nextLibraryFailure_ && !outage_.restored) {
        // Mostly plain failures; the two codes that take a PLC offline one time in four.
        static const int kCodes[] = {W95_S7_NO_DATA_BLOCK,         W95_S7_BAD_ARGUMENT,
                                     W95_S7_PAST_DATA_BLOCK_END,   W95_S7_PAST_AREA_END,
                                     W95_S7_NO_DATA_BLOCK,         W95_S7_BAD_ARGUMENT,
                                     W95_S7_STATION_NOT_ANSWERING, W95_S7_LINK_NOT_LOADED};
        S7StandinFailNextCalls(1 + static_cast<int>(random_() % 2),
                               kCodes[random_() % std::size(kCodes)]);
        ++figures_.libraryFailures;
        nextLibraryFailure_ = now + kLibraryFailureEvery;
    }
    if (now >= nextFieldChange_) {
        ChangeField();
        nextFieldChange_ = now + kFieldChangeEvery;
    }
}

// The PLC program and the field change memory under the driver: inputs, markers, data block
// bytes (not the REALs, which stay valid numbers).
void Soak::ChangeField() {
    const int mpi = kFirstMpi + static_cast<int>(random_() % kPlcs);
    uint8_t bytes[4];
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random_());
    struct Place {
        int area, db, first, last;
    };
    static const Place kPlaces[] = {{S7_STANDIN_INPUTS, 0, 0, 12},
                                    {S7_STANDIN_MARKERS, 0, 0, 28},
                                    {S7_STANDIN_DATA_BLOCK, 10, 20, 68},
                                    {S7_STANDIN_DATA_BLOCK, 10, 80, 118}};
    const Place& place = kPlaces[random_() % std::size(kPlaces)];
    const int start =
        place.first +
        static_cast<int>(random_() % static_cast<unsigned>(place.last - place.first + 1));
    if (S7StandinWriteBytes(mpi, place.area, place.db, start, 4, bytes) != 0) {
        Violation("the field could not change PLC " + std::to_string(mpi));
    }
    ++figures_.fieldChanges;
}

// The host's shutdown: the worker marks the instance, every request is offline from then on,
// and the worker unloads the link and removes its client.
bool Soak::ShutDown() {
    const Clock::time_point start = Clock::now();
    HuxStandinAnnounceShutdown();
    DefinedTag& any = tags_.front();
    int result = DRV_OK;
    while (result != DRV_OFFLINE && Clock::now() - start < std::chrono::seconds(10)) {
        array_.assign(HostArrayBytes(*any.tag), 0);
        any.transfer.values = array_.data();
        DriverRequest request{context_.get(), OP_READ_BLOCK, 1, 0, &any.transfer};
        result = ZelMain(&request);
    }
    while (HuxStandinClientCount() != 0 && Clock::now() - start < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    figures_.shutdownSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (HuxStandinClientCount() != 0) {
        Violation("the worker thread did not end within 10 s of the shutdown");
        return false;
    }
    for (DefinedTag& tag : tags_) {
        array_.assign(HostArrayBytes(*tag.tag), 0);
        tag.transfer.values = array_.data();
        DriverRequest request{context_.get(), OP_READ_BLOCK, 1, 0, &tag.transfer};
        if (ZelMain(&request) != DRV_OFFLINE) Violation("a read after shutdown was not offline");
    }
    std::fflush(log_);
    std::rewind(log_);
    std::string log;
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, log_)) > 0;) log.append(chunk, got);
    for (const char* line : {"RavUDE : ShutDown !!!\n", "RavUDE: unload_tool() success 0\n"}) {
        if (log.find(line) == std::string::npos) Violation(std::string("no log line ") + line);
    }
    return true;
}

int Soak::Run() {
    std::printf("soak: %d PLCs, %zu tags each, %.0f s, seed %u, driver waits / %u\n", kPlcs,
                SoakTags().size(), options_.seconds, options_.seed, options_.waitScale);
    if (!Start()) {
        std::fprintf(stderr, "soak: the instance did not start\n");
        return 1;
    }
    DefineTags();
    const Clock::time_point start = Clock::now();
    const Clock::time_point end =
        start + std::chrono::milliseconds(static_cast<long long>(options_.seconds * 1000));
    // Warm-up: every PLC connected once and every tag used, before any fault.
    for (DefinedTag& tag : tags_) Request(tag);
    figures_.heapAfterWarmUp = HeapInUse();
    figures_.rssAfterWarmUpKb = ResidentKb();
    figures_.heapPeak = figures_.heapAfterWarmUp;
    const Clock::time_point now0 = Clock::now();
    nextOutage_ = now0;
    nextLibraryFailure_ = now0;
    nextFieldChange_ = now0;

    long long sinceSample = 0;
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        InjectFaults(now);
        Request(tags_[random_() % tags_.size()]);
        if (++sinceSample == 1000) {
            sinceSample = 0;
            figures_.heapPeak = std::max(figures_.heapPeak, HeapInUse());
        }
    }
    S7StandinFailNextCalls(0, 0);
    if (outage_.mpi >= 0) {
        // The last outage ends with the run: its PLC must come back all the same.
        if (!outage_.restored) EndOutage(Clock::now());
        const int mpi = outage_.mpi;
        for (DefinedTag& tag : tags_) {
            if (tag.mpi == mpi && tag.tag->kind != Kind::NeverThere && outage_.mpi >= 0)
                Request(tag);
        }
    }
    for (size_t plc = 0; plc < recovery_.size(); ++plc) {
        if (recovery_[plc] == Recovery::Waiting) {
            Violation("PLC " + std::to_string(kFirstMpi + static_cast<int>(plc)) +
                      " never answered after its outage");
        }
    }
    figures_.heapAtEnd = HeapInUse();
    figures_.rssAtEndKb = ResidentKb();
    figures_.heapPeak = std::max(figures_.heapPeak, figures_.heapAtEnd);
    // Only the glibc heap reports here; a sanitizer's allocator reports 0 and is not judged.
    if (figures_.heapAfterWarmUp > 0 &&
        figures_.heapPeak - figures_.heapAfterWarmUp > kHeapSlackBytes) {
        Violation("the heap grew by " +
                  std::to_string(figures_.heapPeak - figures_.heapAfterWarmUp) + " bytes");
    }
    ShutDown();
    Report();
    return violations == 0 ? 0 : 1;
}

void Soak::Report() const {
    const Figures& f = figures_;
    std::printf("soak: %lld requests: %lld reads OK, %lld writes OK, %lld failed, %lld offline\n",
                f.requests, f.readsOk, f.writesOk, f.failed, f.offline);
    std::printf(
        "soak: faults: %lld outages (every PLC back, %lld requests while reconnecting), "
        "%lld library failures, %lld field changes\n",
        f.outages, f.reconnectRequests, f.libraryFailures, f.fieldChanges);
    std::printf(
        "soak: heap in use %lld bytes after warm-up, %lld at the end, peak %lld; "
        "RSS %lld kB -> %lld kB\n",
        f.heapAfterWarmUp, f.heapAtEnd, f.heapPeak, f.rssAfterWarmUpKb, f.rssAtEndKb);
    std::printf("soak: shutdown done in %.2f s\n", f.shutdownSeconds);
    std::printf("soak: %s (%d violations)\n", violations == 0 ? "passed" : "FAILED", violations);
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--duration" && i + 1 < argc) {
            options.seconds = std::atof(argv[++i]);
        } else if (argument == "--wait-scale" && i + 1 < argc) {
            options.waitScale = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (argument == "--seed" && i + 1 < argc) {
            options.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            std::fprintf(stderr,
                         "usage: zelmpi_soak [--duration SECONDS] [--seed N] [--wait-scale N]\n");
            return false;
        }
    }
    return options.seconds > 0 && options.waitScale > 0;
}

}  // namespace
}  // namespace soak

// The kernel's Sleep as the module sees it: this definition comes first in the process's symbol
// lookup, before the kernel stand-in's, and waits the scaled time.
extern "C" void Sleep(unsigned int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds / soak::waitScale));
}

int main(int argc, char** argv) {
    soak::Options options;
    if (!soak::ParseOptions(argc, argv, options)) return 2;
    soak::waitScale = options.waitScale;
    soak::Soak run(options);
    const int status = run.Run();
    std::fflush(stdout);
    // The worker thread has ended; the stand-ins' state is left as it is.
    std::_Exit(status);
}
