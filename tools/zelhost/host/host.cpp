/*
 * Implements Host, which drives one driver instance through ZelMain alone: every Call packs the
 * context storage, the operation and the instance number into one request. The code expects
 * Describe first, then AllocateContext with the reported size, then Start, then Define for each
 * tag before Read or Write, and Shutdown last. Start records how many host-runtime clients must
 * have appeared, and Shutdown waits for that count. The module's log lines go to the LogRouter.
 * Define holds and drains them to attach them to the tag, while PassOnLog hands the rest to the
 * replaceable sink.
 */
#include "host/host.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "hux_standin.h"
#include "tags/value_type.h"
#include "tags/values.h"

namespace zelhost {

namespace {

// Upper bound of 1 MiB for the context size a module may report.
constexpr int32_t kLargestContext = 1 << 20;

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) {
        if (!joined.empty()) joined += " / ";
        joined += line;
    }
    return joined;
}

}  // namespace

std::string ResultName(int result) {
    switch (result) {
        case zelmpi::DRV_OK:
            return "OK";
        case zelmpi::DRV_FAILED:
            return "FAILED";
        case zelmpi::DRV_OFFLINE:
            return "OFFLINE";
        default:
            return "result " + std::to_string(result);
    }
}

const char* PlcStateName(PlcState state) {
    switch (state) {
        case PlcState::NotConnected:
            return "not connected";
        case PlcState::Online:
            return "online";
        case PlcState::Failed:
            return "failed";
        case PlcState::Offline:
            return "offline";
        case PlcState::ShutDown:
            return "shut down";
    }
    return "?";
}

Host::Host(ZelMainFunction zelMain, LogRouter& log)
    : zelMain_(zelMain), log_(log), sink_([&log](const std::string& line) { log.Forward(line); }) {}

void Host::PassOnLog() {
    for (const std::string& line : log_.Drain()) sink_(line);
}

int Host::Call(int32_t operation, void* params) {
    // Before AllocateContext the context pointer is null, which is what lets Describe run first.
    zelmpi::DriverRequest request{contextStorage_.get(), operation, instance_, 0, params};
    return zelMain_(&request);
}

ModuleDescription Host::Describe() {
    // Zero-initialized, so fields the module leaves unset read as 0 or null; the operation's
    // result is not checked.
    zelmpi::DriverInfo info{};
    Call(zelmpi::OP_DESCRIBE, &info);
    ModuleDescription description;
    description.driverCode = info.driverCode;
    if (info.deviceName != nullptr) description.deviceName = info.deviceName;
    if (info.banner != nullptr) description.banner = info.banner;
    description.contextSize = info.contextSize;
    return description;
}

bool Host::AllocateContext(int32_t contextSize, std::string& error) {
    const auto known = static_cast<int32_t>(sizeof(zelmpi::DriverContext));
    // The context must be at least as large as the struct this host reads fields from, such as
    // longDb and the PLC table.
    if (contextSize < known || contextSize > kLargestContext) {
        error = "the module reports a context of " + std::to_string(contextSize) +
                " bytes; this host knows the " + std::to_string(known) + "-byte context";
        return false;
    }
    // Rounded up to whole 8-byte words, e.g. 100 bytes gives 13 words, or 104 bytes.
    const size_t words = (static_cast<size_t>(contextSize) + 7) / 8;
    contextStorage_ = std::make_unique<uint64_t[]>(words);  // zero-filled
    return true;
}

int Host::Start(const InstanceSettings& settings) {
    instance_ = settings.instance;
    zelmpi::InitSettings init{};
    init.startValue = settings.startValue;
    init.readTimeout = settings.readTimeout;
    // Counted before OP_INIT, so the one client the started worker adds can be told apart from any
    // earlier ones.
    const int clientsBefore = HuxStandinClientsCreated();
    const int result = Call(zelmpi::OP_INIT, &init);
    // Started: its worker thread registers one client, which must be gone before the
    // context may go.
    if (result == zelmpi::DRV_OK && settings.startValue != 0) clientsExpected_ = clientsBefore + 1;
    return result;
}

bool Host::LongDb() const {
    const auto* context = reinterpret_cast<const zelmpi::DriverContext*>(contextStorage_.get());
    return context != nullptr && context->longDb != 0;
}

DefinedTag Host::Define(const TagEntry& tagEntry) {
    DefinedTag tag;
    tag.tagEntry = tagEntry;
    // Holds the module's lines to quote them.
    const bool wasHolding = log_.Holding();
    if (!wasHolding) log_.Hold();
    PassOnLog();  // lines from before belong to no tag
    // Releases on every return path below.
    struct ReleaseOnReturn {
        LogRouter& log;
        bool keep;
        ~ReleaseOnReturn() {
            if (!keep) log.Release();
        }
    } release{log_, wasHolding};
    zelmpi::TagDefinition definition{
        tagEntry.address.c_str(), 0, HostTypeCode(tagEntry.type), tagEntry.count, {}};
    const int parsed = Call(zelmpi::OP_PARSE, &definition);
    tag.moduleLines = log_.Drain();
    tag.address = definition.tag;
    if (parsed != zelmpi::DRV_OK) {
        // The module's own lines, joined with " / ", explain the refusal; only when it logged
        // nothing is its result named.
        tag.refusal = tag.moduleLines.empty()
                          ? "refused by the module, which answered " + ResultName(parsed)
                          : JoinLines(tag.moduleLines);
        return tag;
    }
    if (!TypeFitsAddress(tagEntry.type, tag.address)) {
        const AccessCodeKind kind = KindOfAccessCode(tag.address.accessCode);
        tag.refusal = "type " + std::string(TypeName(tagEntry.type)) + " does not fit " +
                      tagEntry.address + ", " + std::string(kind.name) + "; use " + kind.types;
        return tag;
    }
    if (tagEntry.type != ValueType::String) {
        // A fresh definition is passed, and any nonzero answer counts as a refusal of the block
        // size.
        zelmpi::TagDefinition sizeCheck{
            tagEntry.address.c_str(), 0, HostTypeCode(tagEntry.type), tagEntry.count, {}};
        const int fits = Call(zelmpi::OP_CHECK_SIZE, &sizeCheck);
        const std::vector<std::string> lines = log_.Drain();
        tag.moduleLines.insert(tag.moduleLines.end(), lines.begin(), lines.end());
        if (fits != 0) {
            tag.refusal = "the module refuses a block of " + std::to_string(tagEntry.count) +
                          " elements for this tag (OP_CHECK_SIZE)";
            if (!lines.empty()) tag.refusal += ": " + JoinLines(lines);
            return tag;
        }
    }
    tag.accepted = true;
    return tag;
}

int Host::StringLength(const DefinedTag& tag) const {
    return DeclaredStringLength(tag.tagEntry.address, LongDb());
}

size_t Host::CharsToShow(const DefinedTag& tag) const {
    return tag.tagEntry.type == ValueType::String ? static_cast<size_t>(StringLength(tag)) : 0;
}

size_t Host::PayloadBytes(const DefinedTag& tag) const {
    switch (tag.tagEntry.type) {
        case ValueType::Bit:
            // A bit's array holds two 16-bit elements, which is why FirstElement answers 1 for it.
            return 4;  // the value travels in the second 16-bit element
        case ValueType::String:
            // One byte more than the declared length, e.g. a declared length of 20 gives 21 bytes.
            return static_cast<size_t>(StringLength(tag)) + 1;
        default:
            // Count times the element size of the type's layout, e.g. 10 elements of 4 bytes give
            // 40 bytes.
            return static_cast<size_t>(tag.tagEntry.count) *
                   ElementSize(LayoutOf(tag.tagEntry.type));
    }
}

size_t Host::FirstElement(const DefinedTag& tag) const {
    return tag.tagEntry.type == ValueType::Bit ? 1 : 0;
}

int Host::Read(const DefinedTag& tag, ValueArray& values) {
    return Transfer(tag, values, zelmpi::OP_READ_ONE, zelmpi::OP_READ_BLOCK);
}

int Host::Write(const DefinedTag& tag, ValueArray& values) {
    return Transfer(tag, values, zelmpi::OP_WRITE_ONE, zelmpi::OP_WRITE_BLOCK);
}

int Host::Transfer(const DefinedTag& tag, ValueArray& values, int32_t singleOperation,
                   int32_t blockOperation) {
    const bool single = tag.tagEntry.type == ValueType::Bit;
    // A bit always goes as one element, whatever the entry's count.
    zelmpi::TagTransfer transfer{tag.tagEntry.address.c_str(),    0, tag.address,  0,
                                 single ? 1 : tag.tagEntry.count, 0, values.data()};
    return Call(single ? singleOperation : blockOperation, &transfer);
}

PlcState Host::StateOfPlc(int32_t plc) const {
    auto* context = reinterpret_cast<zelmpi::DriverContext*>(contextStorage_.get());
    if (context == nullptr) return PlcState::NotConnected;
    // The worker thread writes this byte; the module reads it the same way.
    if (std::atomic_ref<uint8_t>(context->shutdown).load(std::memory_order_acquire) != 0) {
        return PlcState::ShutDown;
    }
    // plcCount is clamped to the table size, so a larger count cannot read past the table.
    const int used =
        context->plcCount < zelmpi::kPlcTableEntries ? context->plcCount : zelmpi::kPlcTableEntries;
    for (int i = 0; i < used; ++i) {
        const zelmpi::PlcEntry& entry = context->PlcTable[i];
        if (entry.plc != plc) continue;
        switch (entry.status) {
            case zelmpi::DRV_OK:
                return PlcState::Online;
            case zelmpi::DRV_FAILED:
                return PlcState::Failed;
            // Any status other than OK or FAILED, OFFLINE included, is shown as offline.
            default:
                return PlcState::Offline;
        }
    }
    return PlcState::NotConnected;
}

bool Host::Shutdown(int timeoutMs, const std::function<void()>& onTick) {
    HuxStandinAnnounceShutdown();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ended = false;
    for (;;) {
        // The expected client must have been created and then removed, so a worker that has not
        // registered yet is not taken as finished.
        ended = HuxStandinClientsCreated() >= clientsExpected_ && HuxStandinClientCount() == 0;
        PassOnLog();
        if (onTick) onTick();
        // Checked after PassOnLog and onTick, so the last lines are passed on even in the final
        // round; the loop polls every 20 ms.
        if (ended || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ended;
}

}  // namespace zelhost
