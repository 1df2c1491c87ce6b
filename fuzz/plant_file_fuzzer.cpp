// libFuzzer harness: arbitrary bytes as the text of a plant file. A refused text names its line;
// an accepted plant keeps every value inside its PLC's memory and every PLC within the MPI
// addresses, its outages end after they begin, and its animations can run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_require.h"
#include "plant/plant.h"
#include "plant/plant_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plant;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Plant plant;
    std::string error;
    if (!ParsePlant(text, plant, error)) {
        Require(error.rfind("line ", 0) == 0, "a refusal that names no line");
        return 0;
    }
    for (auto& [mpi, plc] : plant.plcs) {
        Require(mpi >= 0 && mpi <= kHighestMpi, "MPI address");
        for (const auto& [db, bytes] : plc.dataBlocks) {
            Require(db >= 1 && db <= kLargestDataBlock, "data block number");
            Require(!bytes.empty() && bytes.size() <= 65536, "data block size");
        }
        for (const Animation& animation : plc.animations) {
            Require(animation.periodMs > 0, "animation period");
            std::vector<uint8_t>* memory =
                MemoryOf(plant, plc, animation.where.area, animation.where.db);
            Require(memory != nullptr, "animation outside the PLC's memory");
            Require(
                animation.where.byte >= 0 && static_cast<size_t>(animation.where.byte) +
                                                     static_cast<size_t>(SizeOf(animation.type)) <=
                                                 memory->size(),
                "animation past its area");
        }
        for (const Outage& outage : plc.outages) {
            Require(outage.fromMs >= 0 && outage.fromMs < outage.untilMs, "outage times");
        }
        Animate(plc, 0);
        Animate(plc, 123456789);
        (void)Answers(plant, plc, plc.slot, 0);
    }
    return 0;
}
