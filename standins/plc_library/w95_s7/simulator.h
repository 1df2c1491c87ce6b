// The stand-in's one state: the plant, the link with its station list and selection, injected
// faults, the clock of animated values and the trace. Every call takes the one lock, since the
// host's request threads and the driver's worker thread call at the same time.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "plant/plant.h"
#include "plant/plant_clock.h"
#include "s7_standin.h"

namespace s7standin {

using plant::Area;
using plant::Plant;
using plant::PlantClock;
using plant::PlcImage;

struct Station {
    int mpi;
    int slot;
};

struct Simulator {
    std::mutex mutex;
    Plant plant = plant::DefaultPlant();
    PlantClock clock;

    bool linkLoaded = false;
    std::vector<Station> stations;  // the list of the last load_tool
    int selected = 0;               // 1-based position in stations; 0 = none

    int failuresLeft = 0;
    int failureCode = 0;

    FILE* trace = nullptr;
    S7StandinTraceSink traceSink = nullptr;
    void* traceSinkContext = nullptr;

    bool Tracing() const { return trace != nullptr || traceSink != nullptr; }
};

Simulator& State();

// Milliseconds since the plant was loaded, or the frozen time.
long long ElapsedMs(const Simulator& state);

// A new plant: its clock starts now.
void ReplacePlant(Simulator& state, Plant plant);

// Takes one pending injected failure; true with its code when there was one.
bool TakeInjectedFailure(Simulator& state, int& code);

// The selected station's PLC when the link reaches it; 0, or the library's code.
int ReachSelectedPlc(Simulator& state, PlcImage*& plc);

// One trace line, when a trace stream or sink is set. Callers that build the call's text
// check Tracing() first.
void Trace(const Simulator& state, const std::string& call, int result,
           const std::string& after = "");

// The plant's refusal as the library's answer code.
int CodeOf(plant::Refusal refusal);

std::string HexBytes(const void* bytes, int count);

}  // namespace s7standin
