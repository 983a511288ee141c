#include "engine/script/RingBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qel {

RingBuffer::RingBuffer(uint32_t capacity) {
    SetCapacity(capacity);
}

RingBuffer::~RingBuffer() {
    delete[] m_buffer;
}

void RingBuffer::SetCapacity(uint32_t capacity) {
    delete[] m_buffer;
    m_buffer = capacity != 0 ? new uint8_t[capacity]() : nullptr;
    m_capacity = capacity;
    m_fill.store(0, std::memory_order_release);
    m_readPosition = 0;
    m_writePosition = 0;
}

void RingBuffer::Write(const void* source, uint32_t length) {
    length = std::min(length, m_capacity);
    if (length == 0) {
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    const uint32_t room = m_capacity - m_writePosition;
    if (room < length) {
        const uint32_t rest = length - room;
        if (bytes != nullptr) {
            memcpy(m_buffer + m_writePosition, bytes, room);
            memcpy(m_buffer, bytes + room, rest);
        }
        m_writePosition = rest;
    } else {
        if (bytes != nullptr) {
            memcpy(m_buffer + m_writePosition, bytes, length);
        }
        m_writePosition += length;
        if (m_writePosition == m_capacity) {
            m_writePosition = 0;
        }
    }
    // Release: the bytes are in the buffer before the reader can see them counted.
    m_fill.fetch_add(int32_t(length), std::memory_order_acq_rel);
}

void RingBuffer::Read(void* destination, uint32_t length) {
    length = std::min(length, m_capacity);
    if (length == 0) {
        return;
    }
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    const uint32_t available = m_capacity - m_readPosition;
    if (available < length) {
        const uint32_t rest = length - available;
        if (bytes != nullptr) {
            memcpy(bytes, m_buffer + m_readPosition, available);
            memcpy(bytes + available, m_buffer, rest);
        }
        m_readPosition = rest;
    } else {
        if (bytes != nullptr) {
            memcpy(bytes, m_buffer + m_readPosition, length);
        }
        m_readPosition += length;
        if (m_readPosition == m_capacity) {
            m_readPosition = 0;
        }
    }
    // Release: the bytes are copied out before the writer can see their room free.
    m_fill.fetch_sub(int32_t(length), std::memory_order_acq_rel);
}

} // namespace qel
