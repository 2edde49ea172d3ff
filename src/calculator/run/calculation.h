#pragma once

#include "commandline.h"
#include "inputfile.h"

#include <string>
#include <vector>

namespace osmira {

// Exit statuses.
constexpr int kDone = 0;
constexpr int kFileFailed = 1;
constexpr int kBadInput = 2;

// Reads the points of options.input and writes their angles to
// options.output, streaming. Reports any failure as one line on stderr and
// returns the exit status. Each message starts with options.messagePrefix.
int calculate(const Options &options);

// The files a run of `input` reads: the input first, then, for an image, its
// header under each name it is looked for by: NAME.hdr and NAME.bin.hdr,
// whether there or not, and any of those there in another case of letters.
// `folders` keeps each folder's names for the next call.
std::vector<std::string> filesRead(const std::string &input, FolderNames &folders);

} // namespace osmira
