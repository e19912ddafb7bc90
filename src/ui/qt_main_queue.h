#pragma once

#include <atomic>
#include <functional>

#include <QObject>

#include "platform/main_queue.h"

namespace tavrelin {

// The GUI thread's event loop as the main queue. Make it on the GUI thread;
// `post` may then be called from any thread.
class QtMainQueue final : public MainQueue {
public:
    void post(std::function<void()> work) override;

    // From now on posted work, also work already waiting, is dropped: on the
    // way out nothing may start again.
    void close() { closed_ = true; }

private:
    // Work is delivered as a queued call to this object, which lives on the
    // GUI thread; when the queue goes, calls still waiting go with it.
    QObject receiver_;
    std::atomic<bool> closed_ = false;
};

}  // namespace tavrelin
