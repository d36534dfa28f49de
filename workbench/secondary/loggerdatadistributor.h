#pragma once

#include "irivazirarocommandsresponse.h"

#include <QList>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class CommandsSender;
class IDataPresenter;

// Takes the logger's answers for the secondary window: hands every sample to
// the registered presenters, and once the unit has started logging asks it
// for samples from a thread of its own, until destroyed.
class LoggerDataDistributor : public IRivaZiraroCommandsResponse {
public:
    static constexpr int PollIntervalMs = 100;

    // The sender, and the port it sends through, must outlive the distributor.
    explicit LoggerDataDistributor(CommandsSender &sender);
    // Stops the polling thread and waits for it.
    ~LoggerDataDistributor() override;

    // Presenters may be added and removed from any thread. Once removeSink
    // returns, the presenter is not being called and will not be called
    // again, so a presenter removes itself first thing in its destructor.
    // A presenter added twice receives each sample twice until removed.
    void addSink(IDataPresenter *sink);
    void removeSink(IDataPresenter *sink);

    // Starts polling; a second start leaves the running thread alone.
    void loggerStarted() override;
    void loggerDataReceived(unsigned int seqNo, unsigned int timestamp, std::vector<int> &&data) override;
    // Polling goes on: only destruction ends it.
    void loggerStopped() override;

private:
    void poll();

    // Recursive, so that a presenter may remove itself or another while it
    // takes a sample.
    std::recursive_mutex sinksMutex;
    QList<IDataPresenter *> sinks;

    CommandsSender &sender;

    std::mutex runningMutex;
    std::condition_variable runningCleared;
    bool running = false;
    std::thread pollingThread;
};
