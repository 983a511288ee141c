#include "platform/os/StoreSteamApi.h"

#include "platform/os/StoreLocalSteam.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace yv::os {

namespace {

StoreSteamApi* s_installedSteamApi = nullptr;

StoreSteamApi& SelectedSteamApi() {
    static StoreSteamApi* const selected = []() -> StoreSteamApi* {
        const char* choice = std::getenv("ASHGROVE_STORE_STEAM");
        if (choice != nullptr && std::strcmp(choice, "absent") == 0) {
            return new StoreAbsentSteam;
        }
        return new StoreLocalSteam;
    }();
    return *selected;
}

} // namespace

StoreSteamApi& GetStoreSteamApi() {
    return s_installedSteamApi != nullptr ? *s_installedSteamApi : SelectedSteamApi();
}

void SetStoreSteamApi(StoreSteamApi* api) {
    s_installedSteamApi = api;
}

std::string GetOsUserName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0') {
        return found->pw_name;
    }
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "";
}

} // namespace yv::os
