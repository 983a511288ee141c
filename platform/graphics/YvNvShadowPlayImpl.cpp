#include "platform/graphics/YvNvShadowPlayImpl.h"

#include "platform/app/IYvGameState.h"
#include "platform/app/YvComponents.h"
#include "platform/log/IYvLog.h"

namespace yv {

namespace {

constexpr int32_t NvShadowPlayErrLoadLibrary = -1022;

struct NvShadowPlayResultEntry {
    int32_t code;
    const char* name;
};

constexpr NvShadowPlayResultEntry NvShadowPlayResultNames[] = {
    {0, "NVGSDK_SUCCESS"},
    {1001, "NVGSDK_SUCCESS_VERSION_OLD_SDK"},
    {1002, "NVGSDK_SUCCESS_VERSION_OLD_GFE"},
    {1003, "NVGSDK_SUCCESS_PENDING"},
    {1004, "NVGSDK_SUCCESS_USER_NOT_INTERESTED"},
    {1005, "NVGSDK_SUCCESS_PERMISSION_GRANTED"},
    {1006, "NVGSDK_SUCCESS_LINKED"},
    {-1001, "NVGSDK_ERR_GENERIC"},
    {-1002, "NVGSDK_ERR_GFE_VERSION"},
    {-1003, "NVGSDK_ERR_SDK_VERSION"},
    {-1004, "NVGSDK_ERR_NOT_IMPLEMENTED"},
    {-1005, "NVGSDK_ERR_INVALID_PARAMETER"},
    {-1006, "NVGSDK_ERR_NOT_SET"},
    {-1007, "NVGSDK_ERR_SHADOWPLAY_IR_DISABLED"},
    {-1008, "NVGSDK_ERR_SDK_IN_USE"},
    {-1009, "NVGSDK_ERR_GROUP_NOT_FOUND"},
    {-1010, "NVGSDK_ERR_FILE_NOT_FOUND"},
    {-1011, "NVGSDK_ERR_HIGHLIGHTS_SETUP_FAILED"},
    {-1012, "NVGSDK_ERR_HIGHLIGHTS_NOT_CONFIGURED"},
    {-1013, "NVGSDK_ERR_HIGHLIGHTS_SAVE_FAILED"},
    {-1014, "NVGSDK_ERR_UNEXPECTED_EXCEPTION"},
    {-1015, "NVGSDK_ERR_NO_HIGHLIGHTS"},
    {-1016, "NVGSDK_ERR_NO_CONNECTION"},
    {-1017, "NVGSDK_ERR_PERMISSION_NOT_GRANTED"},
    {-1018, "NVGSDK_ERR_PERMISSION_DENIED"},
    {-1019, "NVGSDK_ERR_INVALID_HANDLE"},
    {-1020, "NVGSDK_ERR_UNHANDLED_EXCEPTION"},
    {-1021, "NVGSDK_ERR_OUT_OF_MEMORY"},
    {-1022, "NVGSDK_ERR_LOAD_LIBRARY"},
    {-1023, "NVGSDK_ERR_LIB_CALL_FAILED"},
    {-1024, "NVGSDK_ERR_IPC_FAILED"},
    {-1025, "NVGSDK_ERR_CONNECTION"},
    {-1026, "NVGSDK_ERR_MODULE_NOT_LOADED"},
    {-1027, "NVGSDK_ERR_LIB_CALL_TIMEOUT"},
    {-1028, "NVGSDK_ERR_APPLICATION_LOOKUP_FAILED"},
    {-1029, "NVGSDK_ERR_APPLICATION_NOT_KNOWN"},
    {-1030, "NVGSDK_ERR_FEATURE_DISABLED"},
    {-1031, "NVGSDK_ERR_APP_NO_OPTIMIZATION"},
    {-1032, "NVGSDK_ERR_APP_SETTINGS_READ"},
    {-1033, "NVGSDK_ERR_APP_SETTINGS_WRITE"},
};

} // namespace

const char* NvShadowPlayResultName(int32_t code) {
    for (const NvShadowPlayResultEntry& entry : NvShadowPlayResultNames) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return "Unknown code";
}

void YvNvShadowPlayImpl::Initialize(const char* defaultLocale) {
    m_defaultLocale = defaultLocale != nullptr ? defaultLocale : "";
    // The summary overlay's platform state shows and frees the cursor; it is registered with or without
    // the kit.
    if (IYvGameState* states = GetGameState()) {
        if (!states->HasState("NvShadowPlay")) {
            PlatformStateDesc desc("NvShadowPlay", 999);
            desc.cursorVisibility = 1;
            desc.cursorClip = 2;
            desc.SetMaximum(1);
            states->AddState(desc);
        }
    }
    // The kit's library is not part of this platform: creating its handle fails as a missing library.
    if (IYvLog* log = GetLog()) {
        log->Log("NvShadow", "Failure: %s", NvShadowPlayResultName(NvShadowPlayErrLoadLibrary));
    }
}

void YvNvShadowPlayImpl::OpenGroup(const char* groupId) {
    NvShadowPlayRequest open;
    open.kind = NvShadowPlayRequest::OpenGroup;
    open.text = groupId != nullptr ? groupId : "";
    m_queue.push_back(open);
    NvShadowPlayRequest count;
    count.kind = NvShadowPlayRequest::GetNumberOfHighlights;
    count.text = open.text;
    m_queue.push_back(count);
}

void YvNvShadowPlayImpl::CloseGroup(const char* groupId, bool destroyHighlights) {
    NvShadowPlayRequest close;
    close.kind = NvShadowPlayRequest::CloseGroup;
    close.text = groupId != nullptr ? groupId : "";
    close.destroyHighlights = destroyHighlights;
    m_queue.push_back(close);
}

void YvNvShadowPlayImpl::Update() {
    // Requests go to the kit one at a time; without its handle (always, here) nothing is handed over.
}

} // namespace yv
