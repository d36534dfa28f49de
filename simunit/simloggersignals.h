#pragma once

#include <QtGlobal>

// The value a logger channel of the simulated unit shows at a moment of the
// unit's clock: sines, ramps, gear-like steps and noisy signals around zero,
// each shaped by its channel number. A pure function, so runs that use the
// same clock readings see the same samples.
int simulatedSample(quint32 channel, quint32 timestampMs);
