// User folders and directory creation on Linux. Folders honour XDG_* and HOME, so tests run in a
// temporary home. Returned folders carry no trailing separator; empty means "not available".
#pragma once

#include <string>

namespace yv::os {

// $XDG_DATA_HOME, else $HOME/.local/share; empty when neither is set. Stands in for the user's
// documents and roaming application-data folders.
std::string GetUserDataFolder();

// $XDG_CONFIG_HOME, else $HOME/.config; empty when neither is set. Holds the user settings store.
std::string GetUserConfigFolder();

// Creates the directory and every missing parent. True when the directory exists afterwards.
bool CreateDirectories(const std::string& path);

} // namespace yv::os
