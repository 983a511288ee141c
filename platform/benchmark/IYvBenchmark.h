// Benchmark runs and their result files.
// Implemented once by yv::YvBenchmarkImpl; a platform component created and destroyed with the component
// table (platform/app/YvComponents.h) and reached through yv::GetBenchmark. The operations come with the
// features that use them.
#pragma once

namespace yv {

class IYvBenchmark {
public:
    virtual ~IYvBenchmark() = default;
};

} // namespace yv
