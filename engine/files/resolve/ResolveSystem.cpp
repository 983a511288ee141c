#include "engine/files/resolve/ResolveSystem.h"

#include "engine/core/LogChannel.h"
#include "engine/core/memory/Allocator.h"
#include "engine/core/memory/HeapAllocator.h"
#include "engine/files/resolve/EmptySection.h"
#include "engine/files/resolve/PoseSpaceDeformerSection.h"
#include "engine/files/resolve/RIRDataSection.h"

#include <cstring>

namespace qel {

namespace {
char g_dataRootPath[DataRootPathSize] = {};
Allocator* g_sectionDataAllocator = nullptr;
} // namespace

void InitResolveSystem(const char* dataRootPath) {
    const size_t length = strlen(dataRootPath);
    if (length >= DataRootPathSize) {
        ReportFatalError("Data root path is %zu characters long, at most %u allowed: %.64s...", length,
                         DataRootPathSize - 1, dataRootPath);
        g_dataRootPath[0] = '\0';
    } else {
        memcpy(g_dataRootPath, dataRootPath, length + 1);
    }
    g_sectionDataAllocator = GetDefaultHeapAllocator();
    RegisterSectionTypes();
}

void RegisterSectionTypes() {
    // Built once; the objects live until the process ends.
    static EmptySection* const emptySection = new EmptySection();
    RegisterSectionType(SectionType_Empty, emptySection);
    // Section classes whose objects belong to later subsystems (animations, scripts, objects, materials,
    // render resources, zones, ...) are registered by those subsystems at their start-up.
    static RIRDataSection* const rirSection = new RIRDataSection();
    RegisterSectionType(SectionType_RIRData, rirSection);
    static PoseSpaceDeformerSection* const poseSpaceDeformerSection = new PoseSpaceDeformerSection();
    RegisterSectionType(SectionType_PoseSpaceDeformer, poseSpaceDeformerSection);
}

const char* GetDataRootPath() {
    return g_dataRootPath;
}

Allocator* GetSectionDataAllocator() {
    return g_sectionDataAllocator;
}

} // namespace qel
