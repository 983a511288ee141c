// A render device that keeps every render object in CPU memory: resources, materials and shader libraries
// hold their bytes in engine arrays and staging memory comes from the default heap. It stands in for the
// device until a graphics back end exists, and serves tools and tests. No frame is ever in flight, so
// WaitForFrame returns at once. Main thread only; counts its live objects and staging blocks.
//
// Its frames are numbered from 1 per device. Each frame calls the installed frame-timing hooks
// (engine/render/RenderFrameTiming.h): the game timer around the begin-frame wait, the render timer
// around the frame's processing, which reports the processing time of the frame two before as that
// frame's GPU time (there is no GPU: the device's own measured processing stands in for it), and the
// present timer around the present.
#pragma once

#include "engine/render/CommonRenderDevice.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace qel {

// One drawing call a memory model instance was asked to make, in order: a group hidden or shown (a = group,
// b = hidden), a stencil state (a = group, b = set; the record in `stencil`), a pass (a = mask), a state
// copy, a reset and a draw (its fade, pass, matrix set, shader constant 1 and material override).
struct ModelInstanceCall {
    enum Op : uint8_t { GroupHidden, Stencil, Pass, CopyState, Reset, Draw };
    Op op = Draw;
    int32_t a = 0;
    int32_t b = 0;
    float fade = 0.0f;
    const MatrixState* matrices = nullptr;
    const Material* material = nullptr;
    Vector3 constant1;
    DrawStencilState stencil;
};

// The model instance a memory device makes: it records its drawing calls (the first RecordLimit of them;
// ClearCalls starts again) for the tests that check what a drawable asked of it.
class MemoryModelInstance final : public CommonRenderModelInstance {
public:
    static constexpr uint32_t RecordLimit = 4096;

    explicit MemoryModelInstance(CommonRenderModel* model);
    ~MemoryModelInstance() override;

    void CopyStateFrom(const CommonRenderModelInstance& other) override;
    void SetGroupHidden(int32_t group, bool hidden) override;
    void SetStencilState(int32_t group, const DrawStencilState* state) override;
    void SetPass(int32_t passMask) override;
    void DrawModel(MatrixState* matrices, DrawContext* context, float fade) override;
    void ResetDrawState() override;

    const Array<ModelInstanceCall>& GetCalls() const { return m_calls; }
    void ClearCalls() { m_calls.Resize(0); }

private:
    void Record(const ModelInstanceCall& call) {
        if (m_calls.GetCount() < RecordLimit) {
            m_calls.PushBack(call);
        }
    }

    Array<ModelInstanceCall> m_calls;
};

class MemoryRenderDevice : public CommonRenderDevice {
public:
    MemoryRenderDevice() = default;
    ~MemoryRenderDevice() override;
    MemoryRenderDevice(const MemoryRenderDevice&) = delete;
    MemoryRenderDevice& operator=(const MemoryRenderDevice&) = delete;
    RenderResource* CreateEmptyTexture() override;
    RenderResource* CreateRenderModel() override;
    RenderResource* CreateRenderModelData(uint32_t size) override;
    RenderResource* CreateSHResource() override;
    RenderResource* CreateCubeLut() override;
    Material* CreateMaterial() override;
    ShaderLib* CreateEmptyShaderLib(uint32_t size) override;
    void* AllocateStaging(uint32_t size, uint32_t alignment) override;
    void FreeStaging(void* block) override;
    void* AllocateFrameMemory(uint32_t size, uint32_t alignment) override;
    void WaitForFrame() override;
    void BeginFrame(float red, float green, float blue, float alpha) override;
    void EndFrame(bool finishFlag) override;
    uint32_t GetFrameNumber() const override { return m_frameNumber; }
    CommonRenderLight* CreateRenderLight(const uint8_t* description) override;
    // Model instances and matrix sets are counted while they live (over all memory devices, so that one
    // released after its device went stays safe).
    CommonRenderModelInstance* CreateRenderModelInstance(CommonRenderModel* model) override;
    MatrixState* CreateMatrixState() override;
    static uint32_t GetLiveModelInstanceCount();
    static uint32_t GetCreatedModelInstanceCount();
    static uint32_t GetLiveMatrixStateCount();

    uint32_t GetLiveObjectCount() const { return m_liveObjects; }
    uint32_t GetLiveStagingCount() const { return m_liveStaging; }
    // Blocks of frame memory handed out since the last frame ended.
    uint32_t GetLiveFrameBlockCount() const;
    uint32_t GetFrameWaitCount() const { return m_frameWaits; }
    uint32_t GetPresentCount() const { return m_presents; }
    // The colour the last presented frame was cleared to (red, green, blue, alpha) and its finish flag.
    const float* GetPresentedClearColour() const { return m_clearedColour; }
    bool GetLastFinishFlag() const { return m_lastFinishFlag; }
    // Called by the objects this device made, when they are created and destroyed.
    void CountObject(int delta) { m_liveObjects = uint32_t(int(m_liveObjects) + delta); }

private:
    void FreeFrameMemory();

    // Frame memory: blocks taken by any thread under the lock, all freed when the frame ends.
    mutable std::mutex m_frameMemoryLock;
    std::vector<void*> m_frameBlocks;
    uint32_t m_liveObjects = 0;
    uint32_t m_liveStaging = 0;
    uint32_t m_frameWaits = 0;
    uint32_t m_frameNumber = 0;
    uint32_t m_presents = 0;
    bool m_frameOpen = false;
    bool m_lastFinishFlag = false;
    float m_clearColour[4] = {};
    float m_clearedColour[4] = {};
    // Processing times of the last frames in microseconds, by frame number modulo the ring size.
    static constexpr uint32_t ProcessingRingSize = 4;
    static constexpr uint32_t GpuTimeLagFrames = 2;
    uint64_t m_processingMicros[ProcessingRingSize] = {};
};

} // namespace qel
