#pragma once

#include <atomic>
#include <memory>

namespace tavrelin {

// A shared, strongly held reference read and written atomically: a reader
// gets either the old or the new value, and keeps it alive while it holds it.
template <typename T>
class AtomicField {
public:
    std::shared_ptr<T> load() const { return value_.load(); }
    void store(std::shared_ptr<T> value) { value_.store(std::move(value)); }

private:
    std::atomic<std::shared_ptr<T>> value_;
};

}  // namespace tavrelin
