#pragma once
// The system's calls that fill a buffer of the caller's size and say how much
// they wrote or wanted (getcwd, readlink, GetModuleFileNameW,
// GetFullPathNameW...). Header-only, so that modules which must not depend on
// each other can still share it.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

namespace shared {

// Calls `fill(data, size)` with a buffer that grows until the whole answer
// fits, and returns the answer; empty when a call fails. `fill` returns
// nothing on failure, and otherwise the length it wrote, or, when that did
// not fit, `size` itself or the length it wants.
template <typename Char, typename Fill>
std::basic_string<Char> grownBuffer(Fill fill, std::size_t initialSize = 256)
{
    std::basic_string<Char> buffer(initialSize, Char());
    for (;;) {
        const std::optional<std::size_t> length = fill(buffer.data(), buffer.size());
        if (!length)
            return {};
        if (*length < buffer.size()) {
            buffer.resize(*length);
            return buffer;
        }
        buffer.resize(std::max(buffer.size() * 2, *length + 1));
    }
}

} // namespace shared
