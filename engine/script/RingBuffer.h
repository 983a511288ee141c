// A byte ring buffer shared by one writer thread and one reader thread (the voice chat's capture and
// playback buffers). Each side owns its own position; the fill count is changed only with interlocked
// additions, so either side may read it to see how much it may write or read.
//
// The buffer does not check the fill count: the writer must not write more than the free space and the
// reader must not read more than the fill. A length above the capacity is cut to the capacity, so a call
// never touches memory outside the buffer.
#pragma once

#include <atomic>
#include <cstdint>

namespace qel {

class IRingBuffer {
public:
    virtual ~IRingBuffer() = default;
    // Appends length bytes from source; a null source advances the write position without copying.
    virtual void Write(const void* source, uint32_t length) = 0;
    // Removes length bytes into destination; a null destination discards them.
    virtual void Read(void* destination, uint32_t length) = 0;
};

class RingBuffer : public IRingBuffer {
public:
    // An empty buffer with no storage; SetCapacity gives it some.
    RingBuffer() = default;
    explicit RingBuffer(uint32_t capacity);
    ~RingBuffer() override;
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    // New empty storage of capacity bytes (the old storage is freed); not while another thread uses it.
    void SetCapacity(uint32_t capacity);

    void Write(const void* source, uint32_t length) override;
    void Read(void* destination, uint32_t length) override;

    uint32_t GetCapacity() const { return m_capacity; }
    int32_t GetFill() const { return m_fill.load(std::memory_order_acquire); }
    uint32_t GetReadPosition() const { return m_readPosition; }
    uint32_t GetWritePosition() const { return m_writePosition; }
    const uint8_t* GetBuffer() const { return m_buffer; }

private:
    uint32_t m_capacity = 0;
    std::atomic<int32_t> m_fill{0};
    uint8_t* m_buffer = nullptr;
    uint32_t m_readPosition = 0;
    uint32_t m_writePosition = 0;
};

} // namespace qel
