#include "platform/os/StoreEosSdk.h"

#include "platform/os/StoreLocalEos.h"

#include <cstdlib>
#include <cstring>

namespace yv::os {

const char* EOS_EResult_ToString(EOS_EResult result) {
    switch (result) {
#define YV_EOS_RESULT_NAME(name, value)                                                                      \
    case EOS_EResult::name:                                                                                  \
        return #name;
        YV_EOS_RESULT_LIST(YV_EOS_RESULT_NAME)
#undef YV_EOS_RESULT_NAME
    }
    return "EOS_UnknownResult";
}

namespace {

StoreEosSdk* s_installedEosSdk = nullptr;

StoreEosSdk& SelectedEosSdk() {
    static StoreEosSdk* const selected = []() -> StoreEosSdk* {
        const char* choice = std::getenv("ASHGROVE_STORE_EPIC");
        if (choice != nullptr && std::strcmp(choice, "absent") == 0) {
            return new StoreAbsentEos;
        }
        return new StoreLocalEos;
    }();
    return *selected;
}

} // namespace

StoreEosSdk& GetStoreEosSdk() {
    return s_installedEosSdk != nullptr ? *s_installedEosSdk : SelectedEosSdk();
}

void SetStoreEosSdk(StoreEosSdk* sdk) {
    s_installedEosSdk = sdk;
}

} // namespace yv::os
