#include "loggerdatadistributor.h"

#include "commandssender.h"
#include "idatapresenter.h"

#include <chrono>

LoggerDataDistributor::LoggerDataDistributor(CommandsSender &sender) : sender(sender) {}

LoggerDataDistributor::~LoggerDataDistributor()
{
    {
        std::lock_guard<std::mutex> lock(runningMutex);
        running = false;
    }
    runningCleared.notify_all();
    if (pollingThread.joinable())
        pollingThread.join();
}

void LoggerDataDistributor::addSink(IDataPresenter *sink)
{
    std::lock_guard<std::recursive_mutex> lock(sinksMutex);
    sinks.append(sink);
}

void LoggerDataDistributor::removeSink(IDataPresenter *sink)
{
    std::lock_guard<std::recursive_mutex> lock(sinksMutex);
    sinks.removeAll(sink);
}

void LoggerDataDistributor::loggerStarted()
{
    {
        std::lock_guard<std::mutex> lock(runningMutex);
        running = true;
    }
    if (!pollingThread.joinable())
        pollingThread = std::thread(&LoggerDataDistributor::poll, this);
}

void LoggerDataDistributor::loggerDataReceived(unsigned int seqNo, unsigned int timestamp, std::vector<int> &&data)
{
    std::lock_guard<std::recursive_mutex> lock(sinksMutex);
    const QList<IDataPresenter *> receivers = sinks;
    for (IDataPresenter *sink : receivers) {
        // Skips a presenter that an earlier one removed while taking this sample.
        if (sinks.contains(sink))
            sink->update(seqNo, timestamp, data);
    }
}

void LoggerDataDistributor::loggerStopped() {}

// The request only leaves this thread: the port takes it on its own thread.
// Sending while holding the lock means no request leaves once the destructor
// has cleared the flag.
void LoggerDataDistributor::poll()
{
    std::unique_lock<std::mutex> lock(runningMutex);
    while (running) {
        sender.sendLoggerDataRequest();
        runningCleared.wait_for(lock, std::chrono::milliseconds(PollIntervalMs), [this] { return !running; });
    }
}
