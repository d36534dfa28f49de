/*
 * Runs handed-over jobs on one thread that starts with the first job. A job slot guarded by the
 * mutex and one condition variable serve both sides: start waits until the slot is empty, wait
 * waits until the last job clears it, and the destructor lets a waiting job run before the thread
 * returns.
 */
#include "helperthread.h"

#include <system_error>

HelperThread::~HelperThread()
{
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the lock so that the thread cannot miss the wake-up between its check and its
        // wait.
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

// When the system starts no more threads, the job runs here instead: the
// same result, only the caller waits for it.
void HelperThread::start(std::function<void()> next)
{
    if (!thread.joinable() && !startThread()) {
        next();
        return;
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return !job; });
        job = std::move(next);
    }
    changed.notify_all();
}

bool HelperThread::startThread()
{
    try {
        thread = std::thread(&HelperThread::run, this);
        return true;
    } catch (const std::system_error &) {
        return false;
    }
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
        // A copy runs with the lock released, so start and wait can check the slot meanwhile; the
        // slot is cleared only after the job ends.
        const std::function<void()> current = job;
        lock.unlock();
        current();
        lock.lock();
        job = nullptr;
        changed.notify_all();
    }
}
