// A receiver that copies every piece to destination + offset. Made with new for one request; it deletes
// itself when the request completes or is cancelled, so the caller needs no further care. The caller
// keeps the destination alive and large enough for the requested range.
#pragma once

#include "engine/files/FileSystem.h"

namespace qel {

class FileUserBufferReceiver : public FileReceiver {
public:
    explicit FileUserBufferReceiver(void* destination) : m_destination(static_cast<uint8_t*>(destination)) {}

    uint32_t ReceiveData(FileRequest* request, const uint8_t* data, uint32_t length, uint32_t offset,
                         uint8_t* keepInPlace) override;
    void OnCancelled(FileRequest* request) override;
    void OnComplete(FileRequest* request) override;

private:
    uint8_t* m_destination;
};

} // namespace qel
