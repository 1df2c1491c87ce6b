/*
 * Turns a failed S7 client call into one line for the trace and for user notes, naming the step
 * and what went wrong. StepName gives the step's label and SystemText the words for a system error
 * number. DescribeFailure checks a TSAP failure first, because its message is fixed whatever the
 * outcome. Each outcome other than LinkLost then gets its own format. A lost link is told apart,
 * in this order, by a disconnect request, the peer closing, a system error number, or none of
 * these.
 */
#include "backends/ethernet/client_failure.h"

#include <cstdio>
#include <cstring>

namespace s7ethernet {
namespace {

const char* StepName(Step step) {
    switch (step) {
        case Step::Tsap:
            return "TSAP";
        case Step::Tcp:
            return "TCP connect";
        case Step::Iso:
            return "ISO connection";
        case Step::Setup:
            return "S7 set-up";
        case Step::Exchange:
            return "exchange";
        case Step::None:
            break;
    }
    // Step::None, and any value outside the enum, is labelled "call".
    return "call";
}

const char* SystemText(int error) {
#if defined(_WIN32)
    (void)error;
    // On Windows the caller still prints the number; only the words beside it are fixed.
    return "socket error";
#else
    return std::strerror(error);
#endif
}

}  // namespace

void DescribeFailure(const ClientFailure& failure, char* text, size_t size) {
    // With a zero size nothing is written, not even a terminator, so the caller's buffer stays as
    // it was.
    if (size == 0) return;
    const char* step = StepName(failure.step);
    if (failure.step == Step::Tsap) {
        std::snprintf(text, size, "no TSAP: the rack must be 0 to 7 and the slot 0 to 31");
        return;
    }
    switch (failure.outcome) {
        case Outcome::Done:
            std::snprintf(text, size, "%s: done", step);
            return;
        case Outcome::Refused:
            std::snprintf(text, size, "%s: refused by the PLC (code 0x%04X)", step,
                          failure.plcCode);
            return;
        case Outcome::TimedOut:
            std::snprintf(text, size, "%s: no answer in time", step);
            return;
        case Outcome::Malformed:
            std::snprintf(text, size, "%s: malformed answer (%s)", step,
                          s7comm::FaultName(failure.fault));
            return;
        case Outcome::LinkLost:
            break;
    }
    // At the ISO step a disconnect request answers the connection request, so it reads as a
    // refusal. At any later step it drops a connection that was up.
    if (failure.fault == s7comm::Fault::Disconnected) {
        std::snprintf(text, size,
                      failure.step == Step::Iso ? "%s: refused by the PLC (disconnect request)"
                                                : "%s: the PLC disconnected (disconnect request)",
                      step);
    } else if (failure.peerClosed) {
        std::snprintf(text, size, "%s: the peer closed the connection", step);
    } else if (failure.systemError != 0) {
        std::snprintf(text, size, "%s: error %d (%s)", step, failure.systemError,
                      SystemText(failure.systemError));
    } else {
        std::snprintf(text, size, "%s: no connection", step);
    }
}

}  // namespace s7ethernet
