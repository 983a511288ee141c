// A temporary folder that exists for the lifetime of the object and is removed with everything in it.
#pragma once

#include <string>

namespace ash::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, without a trailing separator.
    const std::string& Path() const { return m_path; }
    // Path() + "/" + relative.
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

private:
    std::string m_path;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes (replaces) a file; returns false when it cannot be written.
bool WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

} // namespace ash::testing
