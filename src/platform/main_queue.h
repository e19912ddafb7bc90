#pragma once

#include <functional>

namespace tavrelin {

// The queue of the thread that owns all program state. `post` may be called
// from any thread; the work runs later on the owning thread, after the work
// already queued.
class MainQueue {
public:
    virtual ~MainQueue() = default;
    virtual void post(std::function<void()> work) = 0;
};

}  // namespace tavrelin
