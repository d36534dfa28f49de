#pragma once

// Asks the scheduler to give the calling thread short slices, so that it
// runs soon after it is woken also while other threads keep every core busy
// (Linux's EEVDF scheduler, from 6.12 on; earlier ones take no notice). For
// threads that must answer on time: the link's, and a simulated unit's.
// True when the scheduler took the request.
namespace SchedulerHint {

bool preferShortSlices();

}
