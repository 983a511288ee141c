#include "engine/files/resolve/ResolveSystem.h"

#include "engine/core/LogChannel.h"
#include "engine/core/memory/Allocator.h"
#include "engine/core/memory/HeapAllocator.h"
#include "engine/files/resolve/AnimLibSection.h"
#include "engine/files/resolve/AnimationSection.h"
#include "engine/files/resolve/EmptySection.h"
#include "engine/files/resolve/MaterialSection.h"
#include "engine/files/resolve/ObjectSection.h"
#include "engine/files/resolve/PoseSpaceDeformerSection.h"
#include "engine/files/resolve/RIRDataSection.h"
#include "engine/files/resolve/RenderResourceSection.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResourceTypes.h"
#include "engine/files/resolve/ScriptSection.h"
#include "engine/files/resolve/ShaderLibSection.h"
#include "engine/files/resolve/ZoneSection.h"
#include "engine/script/ScriptManager.h"

#include <cstring>

namespace qel {

namespace {
char g_dataRootPath[DataRootPathSize] = {};
Allocator* g_sectionDataAllocator = nullptr;
ResolveSection* (*g_soundBankSectionFactory)() = nullptr;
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
    RegisterResourceTypes();
    // A completing resource links the script types that arrived with it.
    ResolveCompletionHooks hooks = GetResolveCompletionHooks();
    if (hooks.linkScriptTypes == nullptr) {
        hooks.linkScriptTypes = &ScriptManager::LinkPendingTypes;
        SetResolveCompletionHooks(hooks);
    }
}

void RegisterSectionTypes() {
    // Built once, in this order; the objects live until the process ends.
    static EmptySection* const emptySection = new EmptySection();
    RegisterSectionType(SectionType_Empty, emptySection);
    static AnimationSection* const animationSection = new AnimationSection();
    RegisterSectionType(SectionType_Animation, animationSection);
    static RIRDataSection* const rirSection = new RIRDataSection();
    RegisterSectionType(SectionType_RIRData, rirSection);
    static ScriptSection* const scriptSection = new ScriptSection();
    RegisterSectionType(SectionType_Script, scriptSection);
    static ObjectSection* const objectSection = new ObjectSection();
    RegisterSectionType(SectionType_Object, objectSection);
    static ShaderLibSection* const shaderLibSection = new ShaderLibSection();
    RegisterSectionType(SectionType_ShaderLib, shaderLibSection);
    static MaterialSection* const materialSection = new MaterialSection();
    RegisterSectionType(SectionType_Material, materialSection);
    static RenderResourceSection* const instanceResourceSection =
        new RenderResourceSection(SectionType_InstanceRenderResource);
    RegisterSectionType(SectionType_InstanceRenderResource, instanceResourceSection);
    static RenderResourceSection* const renderResourceSection =
        new RenderResourceSection(SectionType_RenderResource);
    RegisterSectionType(SectionType_RenderResource, renderResourceSection);
    static ZoneSection* const zoneSection = new ZoneSection();
    RegisterSectionType(SectionType_Zone, zoneSection);
    static AnimLibSection* const animLibSection = new AnimLibSection();
    RegisterSectionType(SectionType_AnimLib, animLibSection);
    static PoseSpaceDeformerSection* const poseSpaceDeformerSection = new PoseSpaceDeformerSection();
    RegisterSectionType(SectionType_PoseSpaceDeformer, poseSpaceDeformerSection);
    if (g_soundBankSectionFactory != nullptr) {
        static ResolveSection* const soundBankSection = g_soundBankSectionFactory();
        RegisterSectionType(SectionType_SoundBank, soundBankSection);
    }
}

void SetSoundBankSectionFactory(ResolveSection* (*factory)()) {
    g_soundBankSectionFactory = factory;
}

const char* GetDataRootPath() {
    return g_dataRootPath;
}

Allocator* GetSectionDataAllocator() {
    return g_sectionDataAllocator;
}

} // namespace qel
