#include "engine/render/MemoryRenderDevice.h"

#include "engine/core/container/Array.h"
#include "engine/core/memory/Allocator.h"
#include "engine/core/memory/HeapAllocator.h"
#include "engine/render/CommonRenderLight.h"
#include "engine/render/RenderFrameTiming.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>

namespace qel {

namespace {

// Copies bytes into a growable byte array at an offset, growing it as needed; false when it cannot grow.
bool WriteDeviceBytes(Array<uint8_t>& data, const uint8_t* bytes, uint32_t offset, uint32_t length) {
    const uint64_t end = uint64_t(offset) + length;
    if (end > 0xFFFFFFFFull) {
        return false;
    }
    if (end > data.GetCount()) {
        data.Resize(uint32_t(end), 0);
        if (data.GetCount() < end) {
            return false;
        }
    }
    if (length != 0) {
        memcpy(data.GetData() + offset, bytes, length);
    }
    return true;
}

// A render resource kept in CPU memory: its data grow as they are written.
class MemoryRenderResource final : public RenderResource {
public:
    MemoryRenderResource(MemoryRenderDevice* device, uint32_t size) : m_device(device) {
        m_data.Resize(size, 0);
        m_device->CountObject(1);
    }
    void Release() override {
        m_device->CountObject(-1);
        delete this;
    }
    void WriteData(const uint8_t* bytes, uint32_t offset, uint32_t length) override {
        WriteDeviceBytes(m_data, bytes, offset, length);
    }
    void* GetData() override { return m_data.IsEmpty() ? nullptr : m_data.GetData(); }
    void Finalise() override { ++m_finalised; }
    void Reset(uint32_t size) override {
        m_data = Array<uint8_t>();
        m_data.Resize(size, 0);
    }

private:
    MemoryRenderDevice* m_device;
    Array<uint8_t> m_data;
    uint32_t m_finalised = 0;
};

struct MemoryDrawCounts {
    std::atomic<uint32_t> liveModelInstances{0};
    std::atomic<uint32_t> createdModelInstances{0};
    std::atomic<uint32_t> liveMatrixStates{0};
};

MemoryDrawCounts& DrawCounts() {
    static MemoryDrawCounts s_counts;
    return s_counts;
}


class MemoryMatrixState final : public MatrixState {
public:
    MemoryMatrixState() { DrawCounts().liveMatrixStates.fetch_add(1); }
    ~MemoryMatrixState() override { DrawCounts().liveMatrixStates.fetch_sub(1); }
};

class MemoryMaterial final : public Material {
public:
    explicit MemoryMaterial(MemoryRenderDevice* device) : m_device(device) { m_device->CountObject(1); }
    void Build(void* buffer, uint32_t size) override {
        if (m_buffer != nullptr) {
            m_device->FreeStaging(m_buffer);
        }
        m_buffer = buffer;
        m_size = size;
    }
    void Destroy() override {
        if (m_buffer != nullptr) {
            m_device->FreeStaging(m_buffer);
        }
        m_device->CountObject(-1);
        delete this;
    }

private:
    MemoryRenderDevice* m_device;
    void* m_buffer = nullptr;
    uint32_t m_size = 0;
};

class MemoryShaderLib final : public ShaderLib {
public:
    MemoryShaderLib(MemoryRenderDevice* device, uint32_t size) : m_device(device) {
        m_data.Resize(size, 0);
        m_device->CountObject(1);
    }
    void TakeBytes(const uint8_t* bytes, uint32_t offset, uint32_t length, bool last) override {
        WriteDeviceBytes(m_data, bytes, offset, length);
        m_complete = m_complete || last;
    }
    void* GetData() override { return m_data.IsEmpty() ? nullptr : m_data.GetData(); }
    void Release() override {
        m_device->CountObject(-1);
        delete this;
    }

private:
    MemoryRenderDevice* m_device;
    Array<uint8_t> m_data;
    bool m_complete = false;
};

} // namespace

MemoryModelInstance::MemoryModelInstance(CommonRenderModel* model) : CommonRenderModelInstance(model) {
    DrawCounts().liveModelInstances.fetch_add(1);
    DrawCounts().createdModelInstances.fetch_add(1);
}

MemoryModelInstance::~MemoryModelInstance() {
    DrawCounts().liveModelInstances.fetch_sub(1);
}

void MemoryModelInstance::CopyStateFrom(const CommonRenderModelInstance& other) {
    ModelInstanceCall call;
    call.op = ModelInstanceCall::CopyState;
    Record(call);
    CommonRenderModelInstance::CopyStateFrom(other);
}

void MemoryModelInstance::SetGroupHidden(int32_t group, bool hidden) {
    ModelInstanceCall call;
    call.op = ModelInstanceCall::GroupHidden;
    call.a = group;
    call.b = hidden ? 1 : 0;
    Record(call);
    CommonRenderModelInstance::SetGroupHidden(group, hidden);
}

void MemoryModelInstance::SetStencilState(int32_t group, const DrawStencilState* state) {
    ModelInstanceCall call;
    call.op = ModelInstanceCall::Stencil;
    call.a = group;
    call.b = state != nullptr ? 1 : 0;
    if (state != nullptr) {
        call.stencil = *state;
    }
    Record(call);
    CommonRenderModelInstance::SetStencilState(group, state);
}

void MemoryModelInstance::SetPass(int32_t passMask) {
    ModelInstanceCall call;
    call.op = ModelInstanceCall::Pass;
    call.a = passMask;
    Record(call);
    CommonRenderModelInstance::SetPass(passMask);
}

void MemoryModelInstance::DrawModel(MatrixState* matrices, DrawContext* context, float fade) {
    ModelInstanceCall call;
    call.op = ModelInstanceCall::Draw;
    call.a = GetPass();
    call.fade = fade;
    call.matrices = matrices;
    call.material = GetMaterialOverride();
    call.constant1 = GetShaderConstant(1);
    Record(call);
    CommonRenderModelInstance::DrawModel(matrices, context, fade);
}

void MemoryModelInstance::ResetDrawState() {
    ModelInstanceCall call;
    call.op = ModelInstanceCall::Reset;
    Record(call);
    CommonRenderModelInstance::ResetDrawState();
}

RenderResource* MemoryRenderDevice::CreateEmptyTexture() {
    return new (std::nothrow) MemoryRenderResource(this, 0);
}

RenderResource* MemoryRenderDevice::CreateRenderModel() {
    return new (std::nothrow) MemoryRenderResource(this, 0);
}

RenderResource* MemoryRenderDevice::CreateRenderModelData(uint32_t size) {
    return new (std::nothrow) MemoryRenderResource(this, size);
}

RenderResource* MemoryRenderDevice::CreateSHResource() {
    return new (std::nothrow) MemoryRenderResource(this, 0);
}

RenderResource* MemoryRenderDevice::CreateCubeLut() {
    return new (std::nothrow) MemoryRenderResource(this, 0);
}

Material* MemoryRenderDevice::CreateMaterial() {
    return new (std::nothrow) MemoryMaterial(this);
}

ShaderLib* MemoryRenderDevice::CreateEmptyShaderLib(uint32_t size) {
    return new (std::nothrow) MemoryShaderLib(this, size);
}

void* MemoryRenderDevice::AllocateStaging(uint32_t size, uint32_t alignment) {
    Allocator* heap = GetDefaultHeapAllocator();
    // The heap's own alignment serves every request this device gets; larger ones are refused.
    if (alignment > heap->GetAlignment()) {
        return nullptr;
    }
    void* block = heap->Alloc(size != 0 ? size : 1, AllocCategory_General);
    if (block != nullptr) {
        ++m_liveStaging;
    }
    return block;
}

MemoryRenderDevice::~MemoryRenderDevice() {
    FreeFrameMemory();
}

void* MemoryRenderDevice::AllocateFrameMemory(uint32_t size, uint32_t alignment) {
    if (alignment != 0 && (alignment & (alignment - 1)) != 0) {
        return nullptr;
    }
    void* block = GetDefaultHeapAllocator()->AllocAligned(alignment > 16 ? alignment : 16, size != 0 ? size : 1,
                                                          AllocCategory_General);
    if (block == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(m_frameMemoryLock);
    m_frameBlocks.push_back(block);
    return block;
}

uint32_t MemoryRenderDevice::GetLiveFrameBlockCount() const {
    std::lock_guard<std::mutex> hold(m_frameMemoryLock);
    return uint32_t(m_frameBlocks.size());
}

void MemoryRenderDevice::FreeFrameMemory() {
    std::lock_guard<std::mutex> hold(m_frameMemoryLock);
    for (void* block : m_frameBlocks) {
        GetDefaultHeapAllocator()->Free(block);
    }
    m_frameBlocks.clear();
}

void MemoryRenderDevice::FreeStaging(void* block) {
    if (block != nullptr) {
        GetDefaultHeapAllocator()->Free(block);
        --m_liveStaging;
    }
}

void MemoryRenderDevice::WaitForFrame() {
    // Without a back end no frame is in flight: the current frame has always completed.
    ++m_frameWaits;
}

void MemoryRenderDevice::BeginFrame(float red, float green, float blue, float alpha) {
    const RenderFrameTimingHooks& timing = GetRenderFrameTimingHooks();
    if (timing.endGame != nullptr) {
        timing.endGame();
    }
    WaitForFrame();
    ++m_frameNumber;
    if (timing.beginGame != nullptr) {
        timing.beginGame(m_frameNumber);
    }
    m_clearColour[0] = red;
    m_clearColour[1] = green;
    m_clearColour[2] = blue;
    m_clearColour[3] = alpha;
    m_frameOpen = true;
}

void MemoryRenderDevice::EndFrame(bool finishFlag) {
    if (!m_frameOpen) {
        // Nothing was begun: there is no frame to process or present.
        return;
    }
    m_frameOpen = false;
    // The frame's requests have been processed: its frame memory goes.
    FreeFrameMemory();
    m_lastFinishFlag = finishFlag;
    const RenderFrameTimingHooks& timing = GetRenderFrameTimingHooks();
    const uint32_t frame = m_frameNumber;
    if (timing.beginRender != nullptr) {
        timing.beginRender(frame);
    }
    const auto processingStart = std::chrono::steady_clock::now();
    // Processing: the frame's target is cleared to the frame's colour; nothing else is drawn.
    memcpy(m_clearedColour, m_clearColour, sizeof(m_clearedColour));
    const auto processingEnd = std::chrono::steady_clock::now();
    m_processingMicros[frame % ProcessingRingSize] = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(processingEnd - processingStart).count());
    if (timing.addGpuTime != nullptr && frame > GpuTimeLagFrames) {
        const uint32_t measured = frame - GpuTimeLagFrames;
        timing.addGpuTime(measured, m_processingMicros[measured % ProcessingRingSize]);
    }
    if (timing.endRender != nullptr) {
        timing.endRender();
    }

    if (timing.endPresent != nullptr) {
        timing.endPresent();
    }
    ++m_presents;
    if (timing.beginPresent != nullptr) {
        timing.beginPresent(frame + 1);
    }
}

CommonRenderLight* MemoryRenderDevice::CreateRenderLight(const uint8_t* description) {
    return CommonRenderLight::CreateFromDescription(description);
}

} // namespace qel

namespace qel {

CommonRenderModelInstance* MemoryRenderDevice::CreateRenderModelInstance(CommonRenderModel* model) {
    return model != nullptr ? new (std::nothrow) MemoryModelInstance(model) : nullptr;
}

MatrixState* MemoryRenderDevice::CreateMatrixState() {
    return new (std::nothrow) MemoryMatrixState();
}

uint32_t MemoryRenderDevice::GetLiveModelInstanceCount() {
    return DrawCounts().liveModelInstances.load();
}

uint32_t MemoryRenderDevice::GetCreatedModelInstanceCount() {
    return DrawCounts().createdModelInstances.load();
}

uint32_t MemoryRenderDevice::GetLiveMatrixStateCount() {
    return DrawCounts().liveMatrixStates.load();
}

} // namespace qel
