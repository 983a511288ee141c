// The one implementation of yv::IYvBenchmark; minimal until the features that use it are built.
#pragma once

#include "platform/benchmark/IYvBenchmark.h"

namespace yv {

class YvBenchmarkImpl : public IYvBenchmark {};

} // namespace yv
