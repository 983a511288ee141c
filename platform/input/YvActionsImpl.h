// The one implementation of yv::IYvActions; minimal until the features that use it are built.
#pragma once

#include "platform/input/IYvActions.h"
#include "platform/input/IYvInput.h"

namespace yv {

class YvActionsImpl : public IYvActions {
public:
    explicit YvActionsImpl(IYvInput* input) : m_input(input) {}

private:
    [[maybe_unused]] IYvInput* m_input;
};

} // namespace yv
