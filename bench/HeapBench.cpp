// The engine's default heap against glibc malloc, glibc malloc in the engine heap's own design and
// mimalloc, each peer in a process of its own (see HeapChurn.h for the rows):
// - this process: EngineHeap and GlibcMalloc; it links no other allocator, so malloc is glibc's;
// - this program again with GLIBC_TUNABLES "glibc.malloc.tcache_count=0:glibc.malloc.arena_max=1":
//   GlibcSameDesign, glibc without its per-thread cache and with one arena, a binned boundary-tag heap
//   taking one lock per call as the engine heap does (glibc reads its tunables only at process start);
// - HeapBenchMimalloc: Mimalloc, since mimalloc serves every malloc of a process once it is loaded.
#include "bench/HeapChurn.h"
#include "bench/PeerProcesses.h"

int main(int argc, char** argv) {
    if (benchsetup::PeerRole() == "glibc-same-design") {
        benchpeers::RegisterHeapRows<benchpeers::GlibcMalloc>("GlibcSameDesign");
    } else {
        benchpeers::RegisterHeapRows<benchpeers::EngineHeap>("EngineHeap");
        benchpeers::RegisterHeapRows<benchpeers::GlibcMalloc>("GlibcMalloc");
    }
    return benchsetup::RunWithPeerProcesses(
        argc, argv,
        {{nullptr, "glibc-same-design", {"GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.arena_max=1"}},
         {"HeapBenchMimalloc", "mimalloc", {}}});
}
