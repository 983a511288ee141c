// The one implementation of yv::IYvD3D; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvD3D.h"

namespace yv {

class YvD3DImpl : public IYvD3D {
public:
    bool HasAdequateFeatureLevel() const override { return m_adequateFeatureLevel; }

private:
    bool m_adequateFeatureLevel = false;
};

} // namespace yv
