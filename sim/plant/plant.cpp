/*
 * Holds the simulated PLCs' memory and serves reads and writes on it. An access runs FindPlc, then
 * Animate, which writes every animated value for the current time into memory, then CheckAccess,
 * which resolves the area or data block and checks the byte range, and finally a plain copy. In
 * the default plant, PLCs and data blocks 1 to kDefaultDataBlocks are created zero-filled on first
 * use, so a lookup can grow the plant's maps. Values are stored most significant byte first, and
 * integers wrap to the type's width.
 */
#include "plant/plant.h"

#include <cmath>
#include <cstring>

namespace plant {

int SizeOf(ValueType type) {
    switch (type) {
        case ValueType::Byte:
            return 1;
        case ValueType::Word:
        case ValueType::Int:
            return 2;
        default:
            return 4;
    }
}

const char* NameOf(ValueType type) {
    switch (type) {
        case ValueType::Byte:
            return "byte";
        case ValueType::Word:
            return "word";
        case ValueType::Int:
            return "int";
        case ValueType::Dword:
            return "dword";
        case ValueType::Dint:
            return "dint";
        default:
            return "real";
    }
}

Plant DefaultPlant() {
    Plant plant;
    plant.everyStationAnswers = true;
    return plant;
}

PlcImage* FindPlc(Plant& plant, int mpi) {
    if (mpi < 0 || mpi > kHighestMpi) return nullptr;
    const auto found = plant.plcs.find(mpi);
    if (found != plant.plcs.end()) return &found->second;
    if (!plant.everyStationAnswers) return nullptr;
    // operator[] inserts a PlcImage with the default sizes at this address.
    return &plant.plcs[mpi];
}

bool Answers(const Plant& plant, const PlcImage& plc, int slot, long long elapsedMs) {
    for (const Outage& outage : plc.outages) {
        if (elapsedMs >= outage.fromMs && elapsedMs < outage.untilMs) return false;
    }
    // An outage overrides everything else. Otherwise, a plant where every station answers ignores
    // the slot; for example, a PLC in slot 2 still answers for slot 3.
    return plc.answering && (plant.everyStationAnswers || plc.slot == slot);
}

std::vector<uint8_t>* MemoryOf(Plant& plant, PlcImage& plc, Area area, int db) {
    switch (area) {
        case Area::Inputs:
            return &plc.inputs;
        case Area::Outputs:
            return &plc.outputs;
        case Area::Markers:
            return &plc.markers;
        case Area::DataBlock:
            break;
    }
    const auto found = plc.dataBlocks.find(db);
    if (found != plc.dataBlocks.end()) return &found->second;
    // Only the default plant makes data blocks, and only numbers 1 to kDefaultDataBlocks; for
    // example, DB 1000 is refused as missing.
    if (!plant.everyStationAnswers || db < 1 || db > kDefaultDataBlocks) return nullptr;
    std::vector<uint8_t>& made = plc.dataBlocks[db];
    made.assign(kDefaultDataBlockBytes, 0);
    return &made;
}

void EncodeValue(ValueType type, double value, uint8_t* bytes) {
    uint32_t bits = 0;
    if (type == ValueType::Real) {
        const auto real = static_cast<float>(value);
        std::memcpy(&bits, &real, sizeof bits);
    } else {
        // Two's complement of the rounded value, cut to the type's width.
        const double rounded = std::nearbyint(value);
        // fmod keeps the magnitude below 2^32, so the cast to long long is defined, and a negative
        // remainder becomes its two's complement. For example, -1 gives 0xFFFFFFFF, of which an
        // Int keeps 0xFF 0xFF, and 70000 as a Word keeps 0x11 0x70.
        const auto whole = static_cast<long long>(std::fmod(rounded, 4294967296.0));
        bits = static_cast<uint32_t>(whole);
    }
    const int size = SizeOf(type);
    for (int i = 0; i < size; ++i) {
        // Each byte takes its bits from the top of the type's width, so a Word 0x1234 writes 0x12,
        // then 0x34.
        bytes[i] = static_cast<uint8_t>(bits >> (8 * (size - 1 - i)));
    }
}

namespace {

double AnimatedValue(const Animation& animation, long long elapsedMs) {
    const long long elapsed = elapsedMs < 0 ? 0 : elapsedMs;
    if (animation.kind == Animation::Kind::Counter) {
        // Counts whole periods since load; for example, a period of 1000 ms at 2500 ms gives 2.
        return static_cast<double>(elapsed / animation.periodMs);
    }
    // Up from low to high in the first half of the period, back down in the second.
    const double phase =
        static_cast<double>(elapsed % animation.periodMs) / static_cast<double>(animation.periodMs);
    // Example: with low 0, high 100 and a period of 1000 ms, 250 ms gives 50, 500 ms gives 100 and
    // 750 ms gives 50 again.
    const double rise = phase < 0.5 ? 2.0 * phase : 2.0 * (1.0 - phase);
    return animation.low + (animation.high - animation.low) * rise;
}

bool InRange(const std::vector<uint8_t>& memory, int start, int count) {
    // Written as a subtraction so that start + count cannot overflow. With 1024 bytes, a start of
    // 1020 passes with a count of 4 and fails with a count of 5.
    return start <= static_cast<int>(memory.size()) - count;
}

Refusal CheckAccess(Plant& plant, PlcImage& plc, Area area, int db, int start, int count,
                    std::vector<uint8_t>*& memory) {
    // Checked before MemoryOf, so a bad argument creates no data block.
    if (start < 0 || count < 1) return Refusal::BadArgument;
    memory = MemoryOf(plant, plc, area, db);
    if (memory == nullptr) return Refusal::NoDataBlock;
    if (!InRange(*memory, start, count)) {
        return area == Area::DataBlock ? Refusal::PastDataBlockEnd : Refusal::PastAreaEnd;
    }
    return Refusal::None;
}

}  // namespace

void Animate(PlcImage& plc, long long elapsedMs) {
    for (const Animation& animation : plc.animations) {
        const Location& where = animation.where;
        std::vector<uint8_t>* memory = nullptr;
        switch (where.area) {
            case Area::Inputs:
                memory = &plc.inputs;
                break;
            case Area::Outputs:
                memory = &plc.outputs;
                break;
            case Area::Markers:
                memory = &plc.markers;
                break;
            case Area::DataBlock: {
                const auto found = plc.dataBlocks.find(where.db);
                if (found != plc.dataBlocks.end()) memory = &found->second;
                break;
            }
        }
        // Animate looks data blocks up without creating them, so an animation in an absent block,
        // or past the end of its memory, is skipped without notice.
        if (memory == nullptr || !InRange(*memory, where.byte, SizeOf(animation.type))) continue;
        EncodeValue(animation.type, AnimatedValue(animation, elapsedMs),
                    memory->data() + where.byte);
    }
}

Refusal ReadMemory(Plant& plant, PlcImage& plc, Area area, int db, int start, int count,
                   void* buffer) {
    std::vector<uint8_t>* memory = nullptr;
    const Refusal refusal = CheckAccess(plant, plc, area, db, start, count, memory);
    if (refusal != Refusal::None) return refusal;
    std::memcpy(buffer, memory->data() + start, static_cast<size_t>(count));
    return Refusal::None;
}

Refusal WriteMemory(Plant& plant, PlcImage& plc, Area area, int db, int start, int count,
                    const void* buffer) {
    std::vector<uint8_t>* memory = nullptr;
    const Refusal refusal = CheckAccess(plant, plc, area, db, start, count, memory);
    if (refusal != Refusal::None) return refusal;
    std::memcpy(memory->data() + start, buffer, static_cast<size_t>(count));
    return Refusal::None;
}

Refusal ReadPlcMemory(Plant& plant, int mpi, long long elapsedMs, Area area, int db, int start,
                      int count, void* buffer) {
    PlcImage* plc = FindPlc(plant, mpi);
    if (plc == nullptr) return Refusal::NoPlc;
    // Animated values are refreshed before every read and write, so a write to an animated
    // location is overwritten by the next access.
    Animate(*plc, elapsedMs);
    return ReadMemory(plant, *plc, area, db, start, count, buffer);
}

Refusal WritePlcMemory(Plant& plant, int mpi, long long elapsedMs, Area area, int db, int start,
                       int count, const void* buffer) {
    PlcImage* plc = FindPlc(plant, mpi);
    if (plc == nullptr) return Refusal::NoPlc;
    Animate(*plc, elapsedMs);
    return WriteMemory(plant, *plc, area, db, start, count, buffer);
}

}  // namespace plant
