// The Epic Online Services platform settings the game hands to the porting layer (by copy) through the
// platform configuration record. The client secret (43 Base64 characters) and the encryption key (64
// hexadecimal digits) are secrets: they are passed to the SDK and never logged or written to a file.
#pragma once

#include "platform/app/YvAllocator.h"

namespace yv {

struct EpicPlatformOptions {
    String ProductId;
    String SandboxId;
    String DeploymentId;
    String ClientId;
    String ClientSecret;
    String ProductName;
    String ProductVersion;
    String EncryptionKey;
    // The SDK allocates through the platform allocator.
    bool UsePlatformMemoryFunctions = false;
};

} // namespace yv
