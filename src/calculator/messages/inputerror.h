// The messages: the errors and how user input shows in them; the bottom part, over no other.
#pragma once

#include <stdexcept>
#include <string>

namespace osmira {

// Something wrong with what the user gave us (a field, a line, an option):
// exit status 2. The text says what, without the file or line, which the
// caller knows and adds.
class InputError : public std::runtime_error {
public:
    explicit InputError(const std::string &what) : std::runtime_error(what) {}
};

// A file that could not be opened, read or written: exit status 1. The text
// names the file.
class FileError : public std::runtime_error {
public:
    explicit FileError(const std::string &what) : std::runtime_error(what) {}
};

} // namespace osmira
