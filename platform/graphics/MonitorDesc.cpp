#include "platform/graphics/MonitorDesc.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

namespace yv {

SpannedModeInfo& SpannedModeInfo::Clear() {
    *this = SpannedModeInfo{};
    return *this;
}

namespace {

uint32_t SpannedDisplayCount(uint32_t kind, uint32_t total, uint32_t primary) {
    if (kind == 0 || primary == 0) {
        return 1;
    }
    return static_cast<uint32_t>(std::lround(static_cast<double>(total) / primary));
}

} // namespace

uint32_t SpannedModeInfo::DisplaysAcross() const {
    return SpannedDisplayCount(kind, totalWidth, primaryWidth);
}

uint32_t SpannedModeInfo::DisplaysDown() const {
    return SpannedDisplayCount(kind, totalHeight, primaryHeight);
}

MonitorDescPtr::MonitorDescPtr(const MonitorDescPtr& other) {
    CloneMonitorDesc(*this, other);
}

MonitorDescPtr& MonitorDescPtr::operator=(const MonitorDescPtr& other) {
    if (this != &other) {
        CloneMonitorDesc(*this, other);
    }
    return *this;
}

MonitorDescPtr::MonitorDescPtr(MonitorDescPtr&& other) noexcept : m_desc(other.m_desc) {
    other.m_desc = nullptr;
}

MonitorDescPtr& MonitorDescPtr::operator=(MonitorDescPtr&& other) noexcept {
    if (this != &other) {
        Reset();
        m_desc = other.m_desc;
        other.m_desc = nullptr;
    }
    return *this;
}

void MonitorDescPtr::Reset() {
    if (m_desc == nullptr) {
        return;
    }
    // Modes first, then the name, then the record itself.
    Vector<DisplayMode>().swap(m_desc->displayModes);
    std::string().swap(m_desc->name);
    delete m_desc;
    m_desc = nullptr;
}

void MonitorDescPtr::Adopt(MonitorDesc* desc) {
    Reset();
    m_desc = desc;
}

void NewMonitorDesc(MonitorDescPtr& handle) {
    handle.Adopt(new (std::nothrow) MonitorDesc{});
}

MonitorDesc& CopyMonitorDesc(MonitorDesc& destination, const MonitorDesc& source) {
    destination = source;
    return destination;
}

MonitorDescPtr& CloneMonitorDesc(MonitorDescPtr& destination, const MonitorDescPtr& source) {
    if (!source) {
        destination.Reset();
        return destination;
    }
    // Released again when copying the name or the modes fails.
    std::unique_ptr<MonitorDesc> copy(new (std::nothrow) MonitorDesc{});
    if (copy == nullptr) {
        destination.Reset();
        return destination;
    }
    CopyMonitorDesc(*copy, *source);
    destination.Adopt(copy.release());
    return destination;
}

std::string FormatMonitorName(int outputIndex, const char* adapterDescription, int adapterIndex) {
    const char* description = adapterDescription != nullptr ? adapterDescription : "";
    const int length =
        std::snprintf(nullptr, 0, "%i (%s(%i))", outputIndex + 1, description, adapterIndex + 1);
    if (length <= 0) {
        return std::string();
    }
    std::string name(static_cast<size_t>(length), '\0');
    std::snprintf(name.data(), name.size() + 1, "%i (%s(%i))", outputIndex + 1, description,
                  adapterIndex + 1);
    return name;
}

} // namespace yv
