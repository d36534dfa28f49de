#include "helperthread.h"

HelperThread::~HelperThread()
{
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void HelperThread::start(std::function<void()> next)
{
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return !job; });
        job = std::move(next);
    }
    changed.notify_all();
    if (!thread.joinable())
        thread = std::thread(&HelperThread::run, this);
}

void HelperThread::wait()
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !job; });
}

void HelperThread::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return job || stopping; });
        if (!job)
            return;
        const std::function<void()> current = job;
        lock.unlock();
        current();
        lock.lock();
        job = nullptr;
        changed.notify_all();
    }
}
