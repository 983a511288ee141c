// UiImageLoaderManager: loads the image resource files that menus and widgets show, one load per image
// however many requesters hold it: a request counts its holds, tells each requester once when the image's
// texture is ready (at the load, or at the next frame for a requester added after it), and unloads the
// file when the last hold is released.
//
// Requests are owned by the manager; requesters and image records are the callers' (a requester must be
// released or cancelled before it dies). The image's texture id is the first word of the image's data
// record (-1 when the record is missing). The movie renderer, whose image list the textures would leave
// at the unload, does not exist yet. One process-wide manager (Get). Main thread only: requests, the
// resource system's load callbacks, the per-frame notification and the releases.
#pragma once

#include "engine/core/container/Callback.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace qel {
struct ResolveEntry;
}

// A game data record naming an image: the id of its data record (-1 none) and its name ("null": none).
struct ImageResource {
    int32_t imageId = -1;
    const char* name = nullptr;
};

class UiImageLoaderManager {
public:
    // Called with (request id, texture id, image id).
    using Requester = qel::CallbackBase3P<void, unsigned int, unsigned int, unsigned int>;

    static UiImageLoaderManager& Get();

    // A hold on the image (shared with every request of the same image id while its resource entry
    // exists): the request id (never 0), -1 for a "null" or missing name. callerName is for diagnostics.
    int32_t RequestImage(const ImageResource* image, Requester* requester, const char* callerName);
    // Drops one hold (and the requester's record once its count reaches 0); the last hold unloads the
    // file. Always sets *requestId to -1.
    void ReleaseImage(int32_t* requestId, Requester* requester);
    // Removes the requester from every request; the holds stay.
    void CancelRequester(Requester* requester);
    // Per frame: tells the requesters of the requests completed since the last frame.
    void NotifyCompleted();
    // Tells every requester of the request once (in the order they were added) and forgets them.
    void NotifyRequesters(uint32_t requestId);

    uint32_t GetRequestCount() const { return static_cast<uint32_t>(m_requests.size()); }
    int32_t GetRefCount(uint32_t requestId) const;

    // Releases every request (tests).
    void Reset();

private:
    struct RequesterRecord {
        Requester* requester;
        int32_t count;
    };
    struct ImageRequest {
        uint32_t requestId = 0;
        int32_t refCount = 0;
        const ImageResource* image = nullptr;
        std::vector<RequesterRecord> requesters;
        qel::ResolveEntry* resource = nullptr;
    };

    UiImageLoaderManager() = default;
    ~UiImageLoaderManager();
    ImageRequest* Find(uint32_t requestId);
    static void AddRequester(ImageRequest& request, Requester* requester);
    static void OnImageResourceLoaded(void* primaryObject, void* context, void* argument,
                                      qel::ResolveEntry* entry);

    std::vector<std::unique_ptr<ImageRequest>> m_requests; // creation order
    uint32_t m_nextRequestId = 0;
    std::set<uint32_t> m_completed;
};
