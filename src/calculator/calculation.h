#pragma once

#include "commandline.h"

namespace osmira {

// Exit statuses.
constexpr int kDone = 0;
constexpr int kFileFailed = 1;
constexpr int kBadInput = 2;

// Reads the points of options.input and writes their angles to
// options.output, streaming. Reports any failure as one line on stderr and
// returns the exit status. Each message starts with options.messagePrefix.
int calculate(const Options &options);

} // namespace osmira
