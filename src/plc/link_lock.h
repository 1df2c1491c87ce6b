// The PLC library keeps one link per process: one loaded station list and one selected
// station, whichever instance or host thread calls it. Requests that reach the library hold
// this lock from their station check through their last library call and outcome, and the
// worker thread holds it to unload the link at shutdown, so that no call lands on a station
// another request has just selected.
#pragma once

namespace zelmpi {

void LockLink();
void UnlockLink();

// Holds the link for the lifetime of the object.
class LinkGuard {
  public:
    LinkGuard() { LockLink(); }
    ~LinkGuard() { UnlockLink(); }
    LinkGuard(const LinkGuard&) = delete;
    LinkGuard& operator=(const LinkGuard&) = delete;
};

}  // namespace zelmpi
