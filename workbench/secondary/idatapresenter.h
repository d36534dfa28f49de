#pragma once

#include <vector>

// A view of the logger's samples. LoggerDataDistributor hands each sample
// to every registered presenter, on the thread that received it.
class IDataPresenter {
public:
    // data: one value per logged channel, in channel order.
    virtual void update(unsigned int seqNo, unsigned int timestamp, const std::vector<int> &data) = 0;

protected:
    // Presenters are widgets, destroyed by their widget tree, never through this interface.
    ~IDataPresenter() = default;
};
