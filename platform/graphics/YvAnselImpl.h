// The one implementation of yv::IYvAnsel; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvAnsel.h"

namespace yv {

// The capture kit does not exist on this platform: no session ever runs. The game interface and the
// camera and the configuration are kept as handed over.
class YvAnselImpl : public IYvAnsel {
public:
    bool IsCaptureActive() const override { return false; }
    void SetActive(bool) override {}
    void SetGameInterface(Ansel::GameInterface* gameInterface) override { m_gameInterface = gameInterface; }
    Ansel::GameInterface* GetGameInterface() const override { return m_gameInterface; }
    void SetCamera(const AnselCamera& camera) override { m_camera = camera; }
    void GetCamera(AnselCamera& camera) const override { camera = m_camera; }
    void Configure(const AnselConfig& config) override { m_config = config; }
    const AnselConfig& GetConfig() const { return m_config; }

private:
    Ansel::GameInterface* m_gameInterface = nullptr;
    AnselCamera m_camera;
    AnselConfig m_config;
};

} // namespace yv
