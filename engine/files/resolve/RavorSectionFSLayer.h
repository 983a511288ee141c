// The topmost file-system layer, through which the rest of the program sees the section system's work: it
// forwards every operation to the next file system, except that it reports busy while sections wait to be
// created or read, failed sections' listeners wait to be told, or resource files are being resolved (so its
// idle wait ends once every read has ended, loaded or failed), and its Update runs the section pump after the
// next file system's update. Creating it makes it the file system that section reads are requested from.
//
// Main thread only; the layer does not own the next file system.
#pragma once

#include "engine/files/FileSystemLayer.h"

namespace qel {

class RavorSectionFSLayer : public FileSystemLayer {
public:
    explicit RavorSectionFSLayer(FileSystem* next);
    ~RavorSectionFSLayer() override;

    int IsBusy() override;
    int HasForegroundWork() override;
    void Update() override;
    void WaitIdle() override;
    uint32_t Wait(FileRequest* request) override;
};

// Creates the layer over the given file system.
RavorSectionFSLayer* CreateRavorSectionFSLayer(FileSystem* next);

} // namespace qel
