#include "engine/files/MSFileSource.h"

namespace qel {

uint32_t MSFileSource::GetSizeByPath(const char* path) {
    NativeFileHandle handle = Open(path);
    if (handle == nullptr) {
        return 0;
    }
    uint32_t size = GetSize(handle, path);
    Close(handle);
    return size;
}

bool MSFileSource::Exists(const char* path) {
    return GetSizeByPath(path) != 0;
}

} // namespace qel
