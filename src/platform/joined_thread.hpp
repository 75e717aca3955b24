#pragma once

#include <thread>
#include <utility>

// A thread joined when the object ends or is given another, as std::jthread is (without its stop
// token): libc++ 14, the standard library of clang on macOS and FreeBSD, has no std::jthread.
class joined_thread {
public:
    joined_thread() = default;
    explicit joined_thread(std::thread thread) noexcept : thread_(std::move(thread)) {}
    ~joined_thread() { join(); }
    joined_thread(joined_thread&& other) noexcept = default;
    joined_thread& operator=(joined_thread&& other) noexcept
    {
        join();
        thread_ = std::move(other.thread_);
        return *this;
    }

    bool joinable() const noexcept { return thread_.joinable(); }
    void join()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    std::thread thread_;
};
