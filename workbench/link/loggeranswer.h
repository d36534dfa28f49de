#pragma once

#include <QtGlobal>

#include <cstddef>
#include <optional>

// A look into an answer without parsing it: the unit's timestamp when the
// answer is a logger sample. The link reads it for every answer, to pace
// the poll and to count the samples in flight, so it walks the few fields
// on the way and steps over the sample's values whole. On any bytes that
// parse as a Response it says what the parse says: the sample's timestamp
// exactly when the parse gives a logger sample.
namespace LoggerAnswer {

std::optional<quint32> timestamp(const char *data, size_t size);

}
