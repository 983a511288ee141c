#include "engine/files/DataErrorMessage.h"

#include <cstdio>

namespace {

constexpr const char* DataErrorBuiltInText =
    "Reading the game data failed. Please verify the integrity of the game files in the store's library.";

char s_dataErrorCopy[qel::DataErrorMessageSize] = {};
char s_dataErrorSupportAddress[512] = {};
char s_dataErrorBuiltIn[qel::DataErrorMessageSize] = {};

} // namespace

namespace qel {

void SetDataErrorMessage(const char* text) {
    std::snprintf(s_dataErrorCopy, sizeof(s_dataErrorCopy), "%s", text != nullptr ? text : "");
}

void SetDataErrorSupportAddress(const char* address) {
    std::snprintf(s_dataErrorSupportAddress, sizeof(s_dataErrorSupportAddress), "%s",
                  address != nullptr ? address : "");
    if (s_dataErrorSupportAddress[0] != '\0') {
        std::snprintf(s_dataErrorBuiltIn, sizeof(s_dataErrorBuiltIn), "%s See %s", DataErrorBuiltInText,
                      s_dataErrorSupportAddress);
    } else {
        s_dataErrorBuiltIn[0] = '\0';
    }
}

const char* GetDataErrorMessage() {
    if (s_dataErrorCopy[0] != '\0') {
        return s_dataErrorCopy;
    }
    return s_dataErrorBuiltIn[0] != '\0' ? s_dataErrorBuiltIn : DataErrorBuiltInText;
}

} // namespace qel
