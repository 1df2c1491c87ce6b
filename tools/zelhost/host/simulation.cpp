/*
 * Picks and loads the plant that the simulated PLC library simulates, through that library's plant
 * calls. LoadSimulation tries in order: the named file, where a failure is final; the demo file
 * found on disk; the embedded demo text; then the library's default plant. A failed demo file
 * becomes part of a note rather than an error. Each helper returns false with a message when the
 * simulated library's call is missing.
 */
#include "host/simulation.h"

#include <filesystem>

#include "host/plc_library.h"
#include "host/resources.h"

namespace zelhost {

namespace {

constexpr const char* kNoSimulatedLibrary = "the simulated PLC library is not loaded";

// The stand-in's message names the line ("line 3: ..."); the error says "FILE: line 3: ...".
bool LoadPlantFile(const std::string& path, std::string& error) {
    std::error_code ignored;
    // A missing or non-regular file is refused here, so the message names the file instead of
    // relaying the library's wording.
    if (!std::filesystem::is_regular_file(path, ignored)) {
        error = "cannot read the simulated PLC file " + path;
        return false;
    }
    const PlcLibraryCalls& plc = PlcLibrary();
    if (plc.loadPlantFile == nullptr) {
        error = kNoSimulatedLibrary;
        return false;
    }
    char message[256] = "";
    // A nonzero return is a failure, and message then carries the library's account.
    if (plc.loadPlantFile(path.c_str(), message, static_cast<int>(sizeof message)) == 0)
        return true;
    error = path + ": " + message;
    return false;
}

bool LoadPlantText(const char* text, std::string& error) {
    const PlcLibraryCalls& plc = PlcLibrary();
    if (plc.loadPlantText == nullptr) {
        error = kNoSimulatedLibrary;
        return false;
    }
    char message[256] = "";
    if (plc.loadPlantText(text, message, static_cast<int>(sizeof message)) == 0) return true;
    error = message;
    return false;
}

bool UseDefaultPlant(std::string& error) {
    const PlcLibraryCalls& plc = PlcLibrary();
    if (plc.useDefaultPlant == nullptr) {
        error = kNoSimulatedLibrary;
        return false;
    }
    plc.useDefaultPlant();
    return true;
}

}  // namespace

SimulationChoice LoadSimulation(const std::optional<std::string>& simPath) {
    SimulationChoice choice;
    std::string error;
    if (simPath) {
        choice.source = *simPath;
        if (!LoadPlantFile(*simPath, error)) {
            choice.ok = false;
            choice.error = error;
        }
        return choice;
    }
    if (const auto demo = DefaultSimPath()) {
        choice.source = demo->string();
        if (LoadPlantFile(choice.source, error)) return choice;
        // The note ends in "; " so that a later note appended below reads on from it.
        choice.note = error + "; ";
    }
    // If the embedded text fails, its error is dropped and the default plant is tried; the demo
    // file's note is kept either way.
    if (*EmbeddedDemoPlant() != '\0' && LoadPlantText(EmbeddedDemoPlant(), error)) {
        choice.source = "the demo plant built into zelhost";
        return choice;
    }
    // Fails only when the simulated library's default-plant call is missing.
    if (!UseDefaultPlant(error)) {
        choice.ok = false;
        choice.error = error;
        return choice;
    }
    choice.source = "the PLC stand-in's default plant";
    // Appended, so a failed demo file's reason comes first.
    choice.note += "no demo plant found; the PLC stand-in's default plant simulates the PLCs";
    return choice;
}

}  // namespace zelhost
