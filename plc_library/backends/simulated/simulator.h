// The simulated library's state below the front: the plant, the clock of animated values and
// injected faults. Its own lock, since host programs change the plant while the driver reads;
// the front's lock, when held, is taken first.
#pragma once

#include <mutex>

#include "plant/plant.h"
#include "plant/plant_clock.h"

namespace s7standin {

struct Simulator {
    std::mutex mutex;
    plant::Plant plant = plant::DefaultPlant();
    plant::PlantClock clock;

    int failuresLeft = 0;
    int failureCode = 0;
};

Simulator& State();

// Milliseconds since the plant was loaded, or the frozen time.
long long ElapsedMs(const Simulator& state);

// A new plant: its clock starts now.
void ReplacePlant(Simulator& state, plant::Plant plant);

// The plant's refusal as the library's answer code.
int CodeOf(plant::Refusal refusal);

}  // namespace s7standin
