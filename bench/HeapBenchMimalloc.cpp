// HeapBench's mimalloc rows, in a program of their own: once mimalloc is loaded it serves every malloc of
// the process. HeapBench starts this program after its own rows; run alone it measures only mimalloc.
#include "bench/HeapChurn.h"
#include "bench/MimallocPeer.h"
#include "bench/PeerProcesses.h"

int main(int argc, char** argv) {
    benchpeers::RegisterHeapRows<benchpeers::Mimalloc>("Mimalloc");
    return benchsetup::RunWithPeerProcesses(argc, argv, {});
}
