/*
 * Registers benchmarks for each entry of a fixed request table. Each entry gets a run through the
 * loaded module's ZelMain, a run of the matching bare library call when the entry names one, and,
 * when a baseline module is given, the same request on that baseline. Each address is parsed once
 * at registration. The parsed tag feeds both the module request and, through PlaceOf, the bare
 * place, so both variants touch the same bytes. Every benchmark times only its loop, counts heap
 * allocations per call separately afterwards, and adds the "min" statistic the summary reads.
 */
#include "request_rows.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "allocation_counter.h"
#include "bare_requests.h"

namespace floorbench {

namespace {

using namespace zelmpi;

constexpr int32_t kPlainType = 1;  // an ordinary host type: nothing ties it to the kind

// One measured request: id becomes the benchmark name prefix and the summary key, label is the
// table's text, and address with hostType is what the module parses at registration.
struct RequestRow {
    const char* id;
    const char* label;
    const char* address;
    int32_t hostType;
    int32_t operation;
    int32_t count;     // elements; the declared length for strings
    BareRequest bare;  // nullptr: no floor to compare with
};

// clang-format off
constexpr RequestRow kRows[] = {
    {"read_block/words_250", "OP_READ_BLOCK 250 words", "01DW0100020", kPlainType, OP_READ_BLOCK, 250, BareReadWords},
    {"write_block/words_250", "OP_WRITE_BLOCK 250 words", "01DW0100020", kPlainType, OP_WRITE_BLOCK, 250, BareWriteWords},
    {"read_block/word_1", "OP_READ_BLOCK 1 word", "01DW0100020", kPlainType, OP_READ_BLOCK, 1, BareReadWords},
    {"read_block/string_20", "OP_READ_BLOCK string of 20", "01DS010004020", HOST_TYPE_STRING, OP_READ_BLOCK, 20, BareReadString},
    {"read_one/bit", "OP_READ_ONE bit", "01DW010002003", HOST_TYPE_BIT, OP_READ_ONE, 1, BareReadBit},
    {"write_one/bit", "OP_WRITE_ONE bit (read-modify-write)", "01DW010002003", HOST_TYPE_BIT, OP_WRITE_ONE, 1, BareWriteBit},

    {"read_block/bytes_250", "OP_READ_BLOCK 250 bytes", "01DB0100000", kPlainType, OP_READ_BLOCK, 250, BareReadBytes},
    {"read_block/double_words_125", "OP_READ_BLOCK 125 double words", "01DD0100008", HOST_TYPE_SIGNED32, OP_READ_BLOCK, 125, BareReadDoubleWords},
    {"read_block/floats_125", "OP_READ_BLOCK 125 floats", "01DF0100024", HOST_TYPE_FLOAT, OP_READ_BLOCK, 125, BareReadFloats},
    {"read_block/inputs_250", "OP_READ_BLOCK 250 input bytes", "01IB0000", kPlainType, OP_READ_BLOCK, 250, BareReadInputs},
    {"read_block/outputs_250", "OP_READ_BLOCK 250 output bytes", "01QB0000", kPlainType, OP_READ_BLOCK, 250, BareReadOutputs},
    {"read_block/markers_250", "OP_READ_BLOCK 250 marker bytes", "01MB0000", kPlainType, OP_READ_BLOCK, 250, BareReadMarkers},
    {"write_block/bytes_250", "OP_WRITE_BLOCK 250 bytes", "01DB0100000", kPlainType, OP_WRITE_BLOCK, 250, BareWriteBytes},
    {"write_block/double_words_125", "OP_WRITE_BLOCK 125 double words", "01DD0100008", HOST_TYPE_SIGNED32, OP_WRITE_BLOCK, 125, BareWriteDoubleWords},
    {"write_block/floats_125", "OP_WRITE_BLOCK 125 floats", "01DF0100024", HOST_TYPE_FLOAT, OP_WRITE_BLOCK, 125, BareWriteFloats},
    {"write_block/outputs_250", "OP_WRITE_BLOCK 250 output bytes", "01QB0000", kPlainType, OP_WRITE_BLOCK, 250, BareWriteOutputs},
    {"write_block/markers_250", "OP_WRITE_BLOCK 250 marker bytes", "01MB0000", kPlainType, OP_WRITE_BLOCK, 250, BareWriteMarkers},

    {"read_block/byte_1", "OP_READ_BLOCK 1 byte", "01DB0100000", kPlainType, OP_READ_BLOCK, 1, BareReadBytes},
    {"read_block/double_word_1", "OP_READ_BLOCK 1 double word", "01DD0100008", HOST_TYPE_SIGNED32, OP_READ_BLOCK, 1, BareReadDoubleWords},
    {"read_block/float_1", "OP_READ_BLOCK 1 float", "01DF0100024", HOST_TYPE_FLOAT, OP_READ_BLOCK, 1, BareReadFloats},
    {"read_block/marker_1", "OP_READ_BLOCK 1 marker byte", "01MB0000", kPlainType, OP_READ_BLOCK, 1, BareReadMarkers},
    {"write_block/word_1", "OP_WRITE_BLOCK 1 word", "01DW0100020", kPlainType, OP_WRITE_BLOCK, 1, BareWriteWords},
    {"write_block/double_word_1", "OP_WRITE_BLOCK 1 double word", "01DD0100008", HOST_TYPE_SIGNED32, OP_WRITE_BLOCK, 1, BareWriteDoubleWords},
    {"write_block/float_1", "OP_WRITE_BLOCK 1 float", "01DF0100024", HOST_TYPE_FLOAT, OP_WRITE_BLOCK, 1, BareWriteFloats},
    {"write_block/marker_1", "OP_WRITE_BLOCK 1 marker byte", "01MB0000", kPlainType, OP_WRITE_BLOCK, 1, BareWriteMarkers},
    {"write_block/string_20", "OP_WRITE_BLOCK string of 20", "01DS010004020", HOST_TYPE_STRING, OP_WRITE_BLOCK, 20, BareWriteString},

    {"parse/word", "OP_PARSE 01DW0100020", "01DW0100020", kPlainType, OP_PARSE, 1, nullptr},
    {"parse/hex_word", "OP_PARSE 01XW01001F4", "01XW01001F4", kPlainType, OP_PARSE, 1, nullptr},
    {"parse/float", "OP_PARSE 01DF0100024", "01DF0100024", HOST_TYPE_FLOAT, OP_PARSE, 1, nullptr},
    {"parse/word_bit", "OP_PARSE 01DW010002003 (bit)", "01DW010002003", HOST_TYPE_BIT, OP_PARSE, 1, nullptr},
    {"parse/string", "OP_PARSE 01DS010002010", "01DS010002010", HOST_TYPE_STRING, OP_PARSE, 1, nullptr},
    {"parse/marker", "OP_PARSE 01MB0012", "01MB0012", kPlainType, OP_PARSE, 1, nullptr},
    {"parse/input_bit", "OP_PARSE 01IB000503 (bit)", "01IB000503", HOST_TYPE_BIT, OP_PARSE, 1, nullptr},
};
// clang-format on

// The host's value array: room for the largest block, 8-byte aligned as a host's allocator
// gives it, holding a 20-character string for string writes and bit 0 set in the second
// element for bit writes.
struct HostValues {
    // 528 bytes leave room for the largest blocks here, 250 words or 125 double words, both 500
    // bytes.
    alignas(8) uint8_t bytes[528];
    HostValues() {
        // The pattern is truncated to a byte: byte 21 gets 148, byte 40 gets 281 - 256 = 25.
        for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        // Copies 21 bytes, the 20 letters and their terminating zero, over bytes 0 to 20, so the
        // second 16-bit element holds 'C' and 'D'.
        std::memcpy(bytes, "ABCDEFGHIJKLMNOPQRST", 21);
    }
};

// The place a parsed tag names, in the library's terms.
BarePlace PlaceOf(const TagAddress& tag, int count) {
    // Word, double word and float starts below are derived from this offset; input, output and
    // marker starts are not.
    const int offset = OffsetOfPacked(tag.packedAddress);
    BarePlace place;
    place.db = DataBlockOfPacked(tag.packedAddress);
    place.count = count;
    // kNoBit is mapped to 0, so the place never carries that marker value.
    place.bit = tag.bitNumber == kNoBit ? 0 : tag.bitNumber;
    switch (tag.accessCode) {
        case ACCESS_WORD_EVEN:
        case ACCESS_WORD_ODD:
            // Twice the offset, plus the access code value itself.
            place.start = 2 * offset + tag.accessCode;
            break;
        case ACCESS_DWORD:
        case ACCESS_FLOAT:
            // Four bytes per element: offset 8 gives start 32.
            place.start = 4 * offset;
            break;
        case ACCESS_DWORD_HIGH:
        case ACCESS_FLOAT_HIGH:
            // The high variants start two bytes further: offset 8 gives start 34.
            place.start = 4 * offset + 2;
            break;
        case ACCESS_INPUT:
        case ACCESS_OUTPUT:
        case ACCESS_MARKER:
            // These areas use the packed address unchanged as their start, not the unpacked
            // offset.
            place.start = tag.packedAddress;
            break;
        default:  // bytes and strings
            place.start = offset;
            break;
    }
    return place;
}

// Heap allocations per call of request, counted over many calls outside the timed loop.
template <typename Request>
double AllocationsPerCall(Request request) {
    // A thousand calls make fractional figures visible: 500 allocations over them report 0.50.
    constexpr int kCalls = 1000;
    const uint64_t before = AllocationsSoFar();
    for (int i = 0; i < kCalls; ++i) request();
    return static_cast<double>(AllocationsSoFar() - before) / kCalls;
}

void RunThroughModule(benchmark::State& state, LoadedModule* module, const RequestRow* row,
                      TagAddress tag) {
    // Each benchmark invocation builds its own value array, so module and bare runs do not share a
    // buffer.
    HostValues values;
    TagTransfer transfer{row->address, 0, tag, 0, row->count, 0, values.bytes};
    TagDefinition definition{row->address, 0, row->hostType, 1, {}};
    // A parse takes the definition; every other operation takes the transfer that points at the
    // value array.
    void* params = row->operation == OP_PARSE ? static_cast<void*>(&definition) : &transfer;
    // Built once and reused in every iteration, so the loop times only ZelMain itself.
    DriverRequest request{module->context(), row->operation, 1, 0, params};
    const ZelMainFunction zelMain = module->zelMain();
    // The first request also connects the station.
    if (zelMain(&request) != DRV_OK) {
        // ReportRuns ignores errored runs, so the row's module cells then print "-".
        state.SkipWithError("the module refused the request");
        return;
    }
    for (auto _ : state) {
        // DoNotOptimize keeps the result alive and ClobberMemory makes the writes into the value
        // array count, so the call cannot be optimized away.
        benchmark::DoNotOptimize(zelMain(&request));
        benchmark::ClobberMemory();
    }
    // Counted after the timed loop, so the counting calls add nothing to the measured time.
    state.counters[kAllocationsCounter] = AllocationsPerCall([&] { zelMain(&request); });
}

void RunBare(benchmark::State& state, const RequestRow* row, BarePlace place) {
    HostValues values;
    void* array = values.bytes;
    // Any nonzero return skips the benchmark before timing starts.
    if (row->bare(place, array) != 0) {
        state.SkipWithError("the library refused the request");
        return;
    }
    for (auto _ : state) {
        // Hides the array pointer from the optimizer, so the conversion written through it is not
        // treated as dead.
        benchmark::DoNotOptimize(array);
        benchmark::DoNotOptimize(row->bare(place, array));
        benchmark::ClobberMemory();
    }
    state.counters[kAllocationsCounter] = AllocationsPerCall([&] { row->bare(place, array); });
}

benchmark::internal::Benchmark* Configure(benchmark::internal::Benchmark* benchmark) {
    // Reports in nanoseconds and adds the "min" statistic through FastestOf, which ReportRuns
    // keeps as the fastest time.
    return benchmark->Unit(benchmark::kNanosecond)->ComputeStatistics("min", FastestOf);
}

}  // namespace

std::vector<SummaryRow> RegisterRequestRows(LoadedModule& module, LoadedModule* baseline) {
    std::vector<SummaryRow> rows;
    for (const RequestRow& row : kRows) {
        TagAddress tag{};
        // A row the module will not parse is dropped entirely: no summary row and no benchmarks.
        if (!module.Parse(row.address, row.hostType, tag)) {
            std::fprintf(stderr, "the module refuses %s; row left out\n", row.address);
            continue;
        }
        // Summary rows keep the table's order, and only rows the module accepted appear.
        rows.push_back({row.id, row.label});
        const std::string id = row.id;
        // The module and the row are passed by pointer, so both must outlive the run: the row
        // lives in the static table, and main keeps the module until after the summary.
        Configure(benchmark::RegisterBenchmark((id + "/" + kModuleVariant).c_str(),
                                               RunThroughModule, &module, &row, tag));
        // Parse rows have no bare call, so their bare, ratio and fixed-cost cells print "-".
        if (row.bare != nullptr) {
            Configure(benchmark::RegisterBenchmark((id + "/" + kBareVariant).c_str(), RunBare, &row,
                                                   PlaceOf(tag, row.count)));
        }
        TagAddress baselineTag{};
        // The baseline parses the address itself; if it refuses, only its benchmark is left out,
        // and the row's baseline cells print "-".
        if (baseline != nullptr && baseline->Parse(row.address, row.hostType, baselineTag)) {
            Configure(benchmark::RegisterBenchmark((id + "/" + kBaselineVariant).c_str(),
                                                   RunThroughModule, baseline, &row, baselineTag));
        }
    }
    return rows;
}

}  // namespace floorbench
