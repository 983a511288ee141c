// File helpers shared by the local store back ends. Stateless and thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace yv::os {

// Writes the whole file through a temporary file in the same folder and a rename, so a reader sees either
// the old or the new content. The folder must exist. False on any failure (the old file is then kept).
bool WriteFileAtomically(const std::string& path, const void* data, size_t size);

// The whole content, or nothing when the file cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// True for a single file name that stays inside its folder: not empty, not "." or "..", no '/', '\\' or
// control characters, at most 255 bytes.
bool IsPlainFileName(const std::string& name);

} // namespace yv::os
