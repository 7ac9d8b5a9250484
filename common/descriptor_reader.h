#pragma once

// Reading a descriptor (a file, a pipe) with read(2): interrupted reads are
// retried, a failure throws ToolError("cannot read <source>: <reason>"),
// where `source` names what is read ("'input'", "the output of the key
// command"). The one place the programs read a descriptor by hand.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace vof {

// Reads up to into.size() bytes; 0 at the end (or for an empty span).
std::size_t read_descriptor(int fd, std::span<char> into, std::string_view source);

// Reads to the end in blocks of `block_size` bytes, handing each block to
// `consume` as it arrives.
void read_descriptor_blocks(int fd, std::size_t block_size, std::string_view source,
                            const std::function<void(std::string_view)>& consume);

// Reads to the end, appending to `text`. `size_hint` (the expected size, 0
// when unknown) is reserved at once, so a text that does not outgrow it is
// never moved; reserved pages that are never written cost nothing.
void read_descriptor_to_end(int fd, std::string& text, std::string_view source,
                            std::size_t size_hint = 0);

}  // namespace vof
