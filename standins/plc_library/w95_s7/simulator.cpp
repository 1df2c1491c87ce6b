/*
 * Implements the shared simulator state and the helpers the exported library calls use: the single
 * state object, elapsed time on the plant clock, injected failures, the mapping from plant
 * refusals to library codes, reaching the selected station's PLC, and trace lines. None of these
 * helpers take state.mutex themselves; the exported calls hold it around them. ReachSelectedPlc
 * links the station list and selection to the plant, and it also checks that the station answers
 * at the current elapsed time.
 */
#include "simulator.h"

#include "s7_standin.h"

namespace s7standin {

Simulator& State() {
    // A function-local static gives one instance for the process, constructed on first use in a
    // way that is safe across threads.
    static Simulator state;
    return state;
}

long long ElapsedMs(const Simulator& state) {
    return state.clock.ElapsedMs();
}

void ReplacePlant(Simulator& state, Plant plant) {
    state.plant = std::move(plant);
    state.clock.Restart();
}

int CodeOf(plant::Refusal refusal) {
    switch (refusal) {
        case plant::Refusal::None:
            return 0;
        case plant::Refusal::BadArgument:
            return W95_S7_BAD_ARGUMENT;
        case plant::Refusal::NoDataBlock:
            return W95_S7_NO_DATA_BLOCK;
        case plant::Refusal::PastDataBlockEnd:
            return W95_S7_PAST_DATA_BLOCK_END;
        case plant::Refusal::PastAreaEnd:
            return W95_S7_PAST_AREA_END;
        // NoPlc, like any value not listed in the switch, reads as a station that does not answer.
        case plant::Refusal::NoPlc:
            break;
    }
    return W95_S7_STATION_NOT_ANSWERING;
}

bool TakeInjectedFailure(Simulator& state, int& code) {
    // Each call uses up one of failuresLeft, and every failure returns the same failureCode; with
    // 3 left, the next three calls fail and the fourth goes through.
    if (state.failuresLeft <= 0) return false;
    --state.failuresLeft;
    code = state.failureCode;
    return true;
}

int ReachSelectedPlc(Simulator& state, PlcImage*& plc) {
    if (!state.linkLoaded) return W95_S7_LINK_NOT_LOADED;
    // No selected station is reported the same way as a station that does not answer.
    if (state.selected == 0) return W95_S7_STATION_NOT_ANSWERING;
    // selected is between 1 and stations.size() here, because load_tool and select_station set it
    // only within the loaded list.
    const Station& station = state.stations[static_cast<size_t>(state.selected - 1)];
    plc = plant::FindPlc(state.plant, station.mpi);
    if (plc == nullptr || !plant::Answers(state.plant, *plc, station.slot, ElapsedMs(state))) {
        return W95_S7_STATION_NOT_ANSWERING;
    }
    return 0;
}

std::string HexBytes(const void* bytes, int count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = "[";
    const auto* data = static_cast<const uint8_t*>(bytes);
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ' ';
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0xF];
    }
    return text + "]";
}

void Trace(const Simulator& state, const std::string& call, int result, const std::string& after) {
    if (!state.Tracing()) return;
    char code[16];
    // 0 prints in decimal and any other code in hex, as in "= 0x8500".
    std::snprintf(code, sizeof code, result == 0 ? "%d" : "0x%X", result);
    const std::string line = "w95_s7: " + call + " = " + code + (after.empty() ? "" : " ") + after;
    // A sink receives the line without a newline and replaces the stream entirely.
    if (state.traceSink != nullptr) {
        state.traceSink(state.traceSinkContext, line.c_str());
        return;
    }
    std::fprintf(state.trace, "%s\n", line.c_str());
    std::fflush(state.trace);
}

}  // namespace s7standin
