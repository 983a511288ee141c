#include "engine/files/FileUserBufferReceiver.h"

#include <cstring>

namespace qel {

uint32_t FileUserBufferReceiver::ReceiveData(FileRequest*, const uint8_t* data, uint32_t length,
                                             uint32_t offset, uint8_t*) {
    memcpy(m_destination + offset, data, length);
    return length;
}

void FileUserBufferReceiver::OnCancelled(FileRequest*) {
    delete this;
}

void FileUserBufferReceiver::OnComplete(FileRequest*) {
    delete this;
}

} // namespace qel
