/*
 * Holds the one process-wide Simulator and its helpers: elapsed clock time, plant replacement that
 * restarts the clock, and the mapping from plant refusals to answer codes. None of these functions
 * take state.mutex.
 */
#include "backends/simulated/simulator.h"

#include "platform/plc_library_codes.h"

namespace s7standin {

Simulator& State() {
    static Simulator state;
    return state;
}

long long ElapsedMs(const Simulator& state) {
    return state.clock.ElapsedMs();
}

void ReplacePlant(Simulator& state, plant::Plant plant) {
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
        case plant::Refusal::NoPlc:
            // NoPlc, like any value outside the enum, becomes W95_S7_STATION_NOT_ANSWERING.
            break;
    }
    return W95_S7_STATION_NOT_ANSWERING;
}

}  // namespace s7standin
