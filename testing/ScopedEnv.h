// Sets (or unsets) an environment variable for the lifetime of the object and restores it afterwards.
// Tests use it to run in a temporary HOME and XDG folders.
#pragma once

#include <optional>
#include <string>

namespace ash::testing {

class ScopedEnv {
public:
    // A null value unsets the variable.
    ScopedEnv(const char* name, const char* value);
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

} // namespace ash::testing
