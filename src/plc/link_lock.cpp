#include "plc/link_lock.h"

#if defined(_WIN32)
#include "platform/kernel.h"
#else
#include <mutex>
#endif

namespace zelmpi {
namespace {

#if defined(_WIN32)
// A critical section: the C runtime linked into the module imports its calls from kernel32
// already, whereas std::mutex would bring in the whole POSIX thread layer with its imports.
// It is set up when the module is loaded, before the host can call ZelMain, and never torn
// down: a worker thread may still hold it while the process ends.
struct LinkSection {
    LinkSection() { InitializeCriticalSection(&section); }
    CRITICAL_SECTION section;
};
LinkSection linkSection;

}  // namespace

void LockLink() {
    EnterCriticalSection(&linkSection.section);
}
void UnlockLink() {
    LeaveCriticalSection(&linkSection.section);
}

#else
constinit std::mutex linkMutex;

}  // namespace

void LockLink() {
    linkMutex.lock();
}
void UnlockLink() {
    linkMutex.unlock();
}

#endif

}  // namespace zelmpi
