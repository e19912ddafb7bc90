#include "ui/qt_main_queue.h"

namespace tavrelin {

void QtMainQueue::post(std::function<void()> work) {
    if (closed_) return;
    // Queued, also from the GUI thread itself: work runs after the event
    // loop's current step, never inside the caller.
    QMetaObject::invokeMethod(
        &receiver_,
        [this, work = std::move(work)] {
            if (!closed_) work();
        },
        Qt::QueuedConnection);
}

}  // namespace tavrelin
