#pragma once

#include <pthread.h>

#include <cstddef>

// Lets no new thread of this process start, as when the system has no room
// for another: each would ask for a stack larger than any address space.
// Threads already running go on; starting works again once the object goes.
class NoNewThreads {
public:
    NoNewThreads()
    {
        pthread_getattr_default_np(&previous);
        pthread_attr_t unstartable;
        pthread_attr_init(&unstartable);
        pthread_attr_setstacksize(&unstartable, std::size_t(1) << 60);
        pthread_setattr_default_np(&unstartable);
        pthread_attr_destroy(&unstartable);
    }
    ~NoNewThreads()
    {
        pthread_setattr_default_np(&previous);
        pthread_attr_destroy(&previous);
    }
    NoNewThreads(const NoNewThreads &) = delete;
    NoNewThreads &operator=(const NoNewThreads &) = delete;

private:
    pthread_attr_t previous;
};
