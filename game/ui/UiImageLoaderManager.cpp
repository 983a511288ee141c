#include "game/ui/UiImageLoaderManager.h"

#include "engine/files/resolve/RIRDataSection.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResolveSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t UiImagePathSize = 260;
constexpr uint32_t UiImageRequestPriority = 3;

bool UiImageNameIsNull(const ImageResource* image) {
    return image == nullptr || image->name == nullptr || std::strcmp(image->name, "null") == 0;
}

} // namespace

UiImageLoaderManager& UiImageLoaderManager::Get() {
    static UiImageLoaderManager manager;
    return manager;
}

// At process end the resource system may be gone already: the holds end with the process.
UiImageLoaderManager::~UiImageLoaderManager() = default;

UiImageLoaderManager::ImageRequest* UiImageLoaderManager::Find(uint32_t requestId) {
    for (const std::unique_ptr<ImageRequest>& request : m_requests) {
        if (request->requestId == requestId) {
            return request.get();
        }
    }
    return nullptr;
}

int32_t UiImageLoaderManager::GetRefCount(uint32_t requestId) const {
    for (const std::unique_ptr<ImageRequest>& request : m_requests) {
        if (request->requestId == requestId) {
            return request->refCount;
        }
    }
    return 0;
}

void UiImageLoaderManager::AddRequester(ImageRequest& request, Requester* requester) {
    if (requester == nullptr) {
        return;
    }
    for (RequesterRecord& record : request.requesters) {
        if (record.requester == requester) {
            ++record.count;
            return;
        }
    }
    request.requesters.push_back({requester, 1});
}

int32_t UiImageLoaderManager::RequestImage(const ImageResource* image, Requester* requester, const char*) {
    if (UiImageNameIsNull(image)) {
        return -1;
    }
    char path[UiImagePathSize];
    const int written = std::snprintf(path, sizeof(path), "%sDesign\\Image Resources\\%s.drm",
                                      qel::GetDataRootPath(), image->name);
    if (written < 0 || static_cast<size_t>(written) >= sizeof(path)) {
        return -1; // a path that does not fit names no file
    }
    qel::ResolveEntry* existing = qel::ResolveEntry::Find(path);
    for (const std::unique_ptr<ImageRequest>& request : m_requests) {
        if (request->image->imageId != image->imageId) {
            continue;
        }
        if (existing == nullptr) {
            break; // the old load is gone: a new request
        }
        AddRequester(*request, requester);
        ++request->refCount;
        if (qel::ResolveEntry::IsResolved(existing)) {
            m_completed.insert(request->requestId);
        }
        return static_cast<int32_t>(request->requestId);
    }
    uint32_t requestId = m_nextRequestId == 0 ? 1 : m_nextRequestId;
    m_nextRequestId = requestId + 1;
    auto request = std::make_unique<ImageRequest>();
    request->requestId = requestId;
    request->refCount = 1;
    request->image = image;
    AddRequester(*request, requester);
    ImageRequest* added = request.get();
    m_requests.push_back(std::move(request));
    // The load may complete inside the request: the entry is in the list first.
    added->resource = qel::ResolveEntry::Request(path, &UiImageLoaderManager::OnImageResourceLoaded, this,
                                                 reinterpret_cast<void*>(static_cast<uintptr_t>(requestId)),
                                                 nullptr, nullptr, nullptr, 0, UiImageRequestPriority, false);
    return static_cast<int32_t>(requestId);
}

void UiImageLoaderManager::OnImageResourceLoaded(void*, void* context, void* argument, qel::ResolveEntry*) {
    static_cast<UiImageLoaderManager*>(context)->NotifyRequesters(
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument)));
}

void UiImageLoaderManager::NotifyRequesters(uint32_t requestId) {
    ImageRequest* request = Find(requestId);
    if (request == nullptr) {
        return;
    }
    const void* data = RIRDataSection::GetData(request->image->imageId, false);
    uint32_t textureId = 0xFFFFFFFFu;
    if (data != nullptr) {
        std::memcpy(&textureId, data, sizeof(textureId));
    }
    // Each requester is told once; a requester that releases or requests from its callback changes the
    // list, so the list is taken first.
    const unsigned int imageId = static_cast<unsigned int>(request->image->imageId);
    const std::vector<RequesterRecord> requesters = std::move(request->requesters);
    request->requesters.clear();
    for (const RequesterRecord& record : requesters) {
        record.requester->Invoke(requestId, textureId, imageId);
    }
}

void UiImageLoaderManager::NotifyCompleted() {
    const std::set<uint32_t> completed = std::move(m_completed);
    m_completed.clear();
    for (const uint32_t requestId : completed) {
        NotifyRequesters(requestId);
    }
}

void UiImageLoaderManager::ReleaseImage(int32_t* requestId, Requester* requester) {
    if (requestId == nullptr || *requestId == -1) {
        return;
    }
    const uint32_t id = static_cast<uint32_t>(*requestId);
    *requestId = -1;
    ImageRequest* request = Find(id);
    if (request == nullptr) {
        return;
    }
    if (requester != nullptr) {
        auto& records = request->requesters;
        for (auto it = records.begin(); it != records.end(); ++it) {
            if (it->requester == requester) {
                if (--it->count <= 0) {
                    records.erase(it);
                }
                break;
            }
        }
    }
    if (--request->refCount > 0) {
        return;
    }
    qel::ResolveEntry::Release(&request->resource);
    m_completed.erase(id);
    m_requests.erase(
        std::find_if(m_requests.begin(), m_requests.end(),
                     [request](const std::unique_ptr<ImageRequest>& r) { return r.get() == request; }));
}

void UiImageLoaderManager::CancelRequester(Requester* requester) {
    for (const std::unique_ptr<ImageRequest>& request : m_requests) {
        auto& records = request->requesters;
        records.erase(
            std::remove_if(records.begin(), records.end(),
                           [requester](const RequesterRecord& r) { return r.requester == requester; }),
            records.end());
    }
}

void UiImageLoaderManager::Reset() {
    for (const std::unique_ptr<ImageRequest>& request : m_requests) {
        qel::ResolveEntry::Release(&request->resource);
    }
    m_requests.clear();
    m_completed.clear();
}
