#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs jobs one after the other on a thread of its own, so that the caller
// goes on meanwhile. The thread starts with the first job and lives as long
// as the object, so handing over a job costs no new thread. Where no thread
// can be started, the caller runs the job itself.
class HelperThread
{
public:
    HelperThread() = default;
    HelperThread(const HelperThread &) = delete;
    HelperThread &operator=(const HelperThread &) = delete;
    // Lets the last job finish.
    ~HelperThread();

    // Waits for the job before, then hands this one over.
    void start(std::function<void()> job);
    // Until the last job is done.
    void wait();

private:
    // False when the system would not start one.
    bool startThread();
    void run();

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> job; // set while a job waits or runs
    bool stopping = false;
    std::thread thread;
};
