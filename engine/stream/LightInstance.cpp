#include "engine/stream/LightInstance.h"

#include "engine/core/PlatformLog.h"
#include "engine/core/math/Euler.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/object/InstanceRef.h"
#include "engine/render/CommonRenderDevice.h"
#include "engine/render/CommonRenderLight.h"
#include "engine/scene/Scene.h"
#include "engine/stream/LightManager.h"
#include "engine/stream/StreamUnit.h"

#include <cmath>
#include <new>

namespace qel {

namespace {

constexpr float LightDegreesToRadians = 0.017453292f;
constexpr float LightColourByteScale = 0.003921569f;
constexpr int32_t LightDescriptionValueLimit = 2048;

// Instance state flags that tell whether an instance is placed in the world.
constexpr uint32_t LightInstanceNotPlaced = 0x400000u;
constexpr uint32_t LightInstanceRemoving = 0x20000u;
constexpr uint32_t LightInstancePlaced = 0x10000u;
constexpr uint32_t LightInstanceBorn = 0x200u;

uint64_t s_lightRendererCounter = 0;

bool LightBit(const uint8_t* def, size_t offset, int bit) {
    return ((def[offset] >> bit) & 1u) != 0;
}

void LightCopy(uint8_t* out, size_t outOffset, const uint8_t* def, size_t defOffset, size_t size) {
    std::memcpy(out + outOffset, def + defOffset, size);
}

float LightLength(float x, float y, float z) {
    return std::sqrt(x * x + y * y + z * z);
}

LightManager* LightOwnerManager() {
    return LightManager::Get();
}

// A reference frame of the description: its 2-bit mode and 24 bytes of data at the definition offset. Mode 1
// gives a position and the direction of three Euler angles, both taken into the light's world.
bool LightReferenceFrame(const uint8_t* def, int mode, size_t dataOffset, const Matrix& world,
                         Vector3* position, Vector3* direction) {
    if (mode != 1) {
        return false; // unit-entry frames need the level's object table, which the scene keeps
    }
    const Vector3 local{ReadLightDef<float>(def, dataOffset), ReadLightDef<float>(def, dataOffset + 4),
                        ReadLightDef<float>(def, dataOffset + 8), 1.0f};
    const Vector3 angles{ReadLightDef<float>(def, dataOffset + 12), ReadLightDef<float>(def, dataOffset + 16),
                         ReadLightDef<float>(def, dataOffset + 20), 0.0f};
    *position = world[0] * local.x + world[1] * local.y + world[2] * local.z + world[3];
    Matrix frame;
    EulerXYZToMatrix(frame, angles);
    const Vector3& d = frame[0];
    *direction = world[0] * d.x + world[1] * d.y + world[2] * d.z;
    position->w = 0.0f;
    direction->w = 0.0f;
    return true;
}

} // namespace

const uint8_t* LightInstance::GetDefaultParameterBlock() {
    static const struct DefaultBlock {
        float values[LightDefParameterBlockSize / sizeof(float)];
        DefaultBlock() {
            for (float& v : values) {
                v = 1.0f;
            }
        }
    } block;
    return reinterpret_cast<const uint8_t*>(block.values);
}

LightInstance::LightInstance() {
    m_birthListener.light = this;
    m_removalListener.light = this;
}

LightInstance::LightInstance(const uint8_t* definition) : LightInstance() {
    SetDefinition(definition);
}

LightInstance::~LightInstance() {
    if (m_renderLight != nullptr || m_sceneLight != nullptr) {
        ReleaseRenderLight();
    }
    if (m_attached != 0) {
        ForgetAttachment(m_attached);
    }
    delete[] m_privateDef;
}

bool LightInstance::IsDefinitionValid(const uint8_t* definition) {
    const uint32_t type = ReadLightDef<uint32_t>(definition, LightDef_Type);
    const uint32_t shape = ReadLightDef<uint32_t>(definition, LightDef_Shape);
    if (type < LightTypeCount && shape < LightShapeCount) {
        return true;
    }
    PlatformLog("LightManager", "Light definition refused: light type %u or shape %u is not a known value",
                type, shape);
    return false;
}

void LightInstance::SetDefinition(const uint8_t* definition) {
    m_def = definition != nullptr && IsDefinitionValid(definition) ? definition : nullptr;
    CopyDefinitionFlags();
}

void LightInstance::ResetForInit() {
    if (m_renderLight != nullptr || m_sceneLight != nullptr) {
        ReleaseRenderLight();
    }
    m_streamUnit = nullptr;
    m_cellGroup = nullptr;
    if (m_attached != 0) {
        ForgetAttachment(m_attached);
    }
    m_attached = 0;
    m_key = 0;
    m_state &= State_Kept;
    m_overrideFlags &= Override_ParameterA;
    m_overrideFlags2 &= uint8_t(~(Override2_Channel | Override2_ColourScale));
    m_distanceFade = 1.0f;
    m_local = Matrix::Identity();
}

// Shape 2 stands for an extent (type 4) light of the radius; shape 3 for a type-0 light unless it is 0 or 4.
static void LightConvertShape(uint8_t* def) {
    const uint32_t type = ReadLightDef<uint32_t>(def, LightDef_Type);
    const uint32_t shape = ReadLightDef<uint32_t>(def, LightDef_Shape);
    if (shape == 2 && type != LightType_Extent) {
        const uint32_t newType = LightType_Extent;
        const float radius = ReadLightDef<float>(def, LightDef_Radius);
        std::memcpy(def + LightDef_Type, &newType, 4);
        for (size_t i = 0; i < 3; ++i) {
            std::memcpy(def + LightDef_Extent + 4 * i, &radius, 4);
        }
    } else if (shape == 3 && type != 0 && type != LightType_Extent) {
        const uint32_t newType = 0;
        std::memcpy(def + LightDef_Type, &newType, 4);
    }
}

void LightInstance::InitFromDefinition(uint8_t* definition) {
    ResetForInit();
    if (definition != nullptr && IsDefinitionValid(definition)) {
        LightConvertShape(definition);
        m_def = definition;
    } else {
        m_def = nullptr;
    }
    CopyDefinitionFlags();
}

void LightInstance::InitDynamic(const uint8_t* data, bool startDark) {
    ResetForInit();
    delete[] m_privateDef;
    m_privateDef = new (std::nothrow) uint8_t[LightDefinitionSize]();
    m_def = nullptr;
    if (m_privateDef != nullptr) {
        if (data != nullptr) {
            std::memcpy(m_privateDef + LightDefDynamicDataOffset, data, LightDefDynamicDataSize);
        } else {
            const float one = 1.0f;
            const uint8_t* block = GetDefaultParameterBlock();
            std::memcpy(m_privateDef + LightDef_Radius, &one, 4);
            std::memcpy(m_privateDef + LightDef_Intensity, &one, 4);
            std::memcpy(m_privateDef + LightDef_ParameterBlock, &block, sizeof(block));
        }
        if (startDark) {
            const float zero = 0.0f;
            std::memcpy(m_privateDef + LightDef_Intensity, &zero, 4);
        }
        if (IsDefinitionValid(m_privateDef)) {
            LightConvertShape(m_privateDef);
            m_def = m_privateDef;
        }
    }
    m_state |= State_Dynamic;
    m_world = Matrix::Identity();
    m_local = Matrix::Identity();
    CopyDefinitionFlags();
}

void LightInstance::CopyDefinitionFlags() {
    m_lightFlags = 0;
    m_lightFlags2 = 0;
    m_lightType = 0;
    for (float& p : m_fadeParameters) {
        p = 0.0f;
    }
    const uint8_t* def = m_def;
    if (def == nullptr) {
        return;
    }
    const uint32_t type = ReadLightDef<uint32_t>(def, LightDef_Type);
    const uint32_t shape = ReadLightDef<uint32_t>(def, LightDef_Shape);
    const uint8_t f644 = def[LightDef_Flags644];
    m_lightFlags = uint8_t(((f644 >> 3) & 1u) | (((f644 >> 4) & 1u) << 1) |
                           (type == LightType_Directional ? LightFlag_Directional : 0) |
                           (shape == 2 || shape == 3 ? LightFlag_AreaShape : 0) |
                           (def[LightDef_Attached] != 0 ? LightFlag_Attached : 0) | ((f644 & 1u) << 5) |
                           (((def[LightDef_Flags647] >> 2) & 1u) << 6) | (((f644 >> 1) & 1u) << 7));
    m_lightFlags2 = uint8_t(((f644 >> 2) & 1u) | (((def[LightDef_Flags646] >> 3) & 1u) << 1));
    m_lightType = uint8_t(type);
    const size_t fadeOffsets[5] = {LightDef_FadeDistance, LightDef_NearMinimum, LightDef_FadeRange,
                                   LightDef_NearDistance, LightDef_NearRange};
    for (int i = 0; i < 5; ++i) {
        m_fadeParameters[i] = ReadLightDef<float>(def, fadeOffsets[i]);
    }
}

// Attachment ---------------------------------------------------------------------------------------------

bool LightInstance::BirthListener::OnInstance(uint64_t uniqueID, ::Instance* /*instance*/) {
    light->m_attached = uniqueID;
    light->m_birthRegistered = false;
    return true;
}

bool LightInstance::RemovalListener::OnInstance(uint64_t uniqueID, ::Instance* /*instance*/) {
    light->m_removalRegistered = false; // the table drops every removal listener of the ID
    if (light->m_attached == uniqueID) {
        light->m_attached = 0;
    }
    return false;
}

void LightInstance::ForgetAttachment(uint64_t uniqueId) {
    if (m_birthRegistered) {
        InstanceArray::Get().RemoveBirthListener(uniqueId, &m_birthListener);
        m_birthRegistered = false;
    }
    if (m_removalRegistered) {
        InstanceArray::Get().RemoveRemovalListener(uniqueId, &m_removalListener);
        m_removalRegistered = false;
    }
}

void LightInstance::AttachToOwner(::Instance* owner) {
    const uint64_t previous = m_attached;
    if ((m_lightFlags & LightFlag_Attached) == 0 || m_def == nullptr) {
        m_attached = 0;
    } else if (ReadLightDef<int32_t>(m_def, LightDef_InstanceRef + 4) == -2) {
        m_attached = owner != nullptr ? owner->GetUniqueID() : 0;
    } else {
        InstanceRef reference;
        reference.InitWithOwner(m_def + LightDef_InstanceRef, owner);
        const uint64_t target = reference.GetUniqueID();
        if (target != 0 && target != m_attached) {
            if (previous != 0) {
                ForgetAttachment(previous);
            }
            if (::Instance::FindByUniqueID(target) == nullptr) {
                InstanceArray::Get().AddBirthListener(target, &m_birthListener);
                m_birthRegistered = true;
            } else if (!m_removalRegistered) {
                InstanceArray::Get().AddRemovalListener(target, &m_removalListener);
                m_removalRegistered = true;
            }
        }
        m_attached = target;
    }
    if (m_renderLight != nullptr && m_attached != 0) {
        FollowInstance(m_attached, true);
    }
    if (previous != 0 && previous != m_attached) {
        ForgetAttachment(previous);
    }
}

void LightInstance::FollowInstance(uint64_t uniqueId, bool force) {
    ::Instance* instance = ::Instance::FindByUniqueID(uniqueId);
    if (instance == nullptr || m_def == nullptr) {
        return;
    }
    if (!force) {
        const uint32_t flags = instance->m_stateFlags.load(std::memory_order_relaxed);
        const bool notPlaced = (flags & LightInstanceNotPlaced) != 0 ||
                               (((flags & LightInstanceRemoving) != 0 ||
                                 ((flags & LightInstancePlaced) == 0 && instance->m_placement == nullptr)) &&
                                (flags & LightInstanceBorn) == 0);
        if (notPlaced) {
            return;
        }
    }
    const int32_t point = ReadLightDef<int32_t>(m_def, LightDef_AttachPoint);
    const bool ownFrame = point == 0 || point == -1;
    Matrix source;
    if (ownFrame) {
        instance->GetWorldMatrix(&source);
    } else if (!instance->GetAttachMatrixById(point, &source)) {
        return;
    }
    Vector3 position = m_def[LightDef_TakePosition] != 0 ? source[3] : Vector3{};
    Vector3 angles;
    if (m_def[LightDef_TakeRotation] != 0) {
        MatrixToEulerXYZ(angles, source);
    }
    const bool ownOffset = m_def[LightDef_OwnOffset] != 0;
    if (ownOffset) {
        for (int i = 0; i < 3; ++i) {
            (&angles.x)[i] +=
                ReadLightDef<float>(m_def, LightDef_RotationOffset + 4 * size_t(i)) * LightDegreesToRadians;
            (&position.x)[i] += ReadLightDef<float>(m_def, LightDef_PositionOffset + 4 * size_t(i));
        }
    }
    Matrix frame;
    EulerXYZToMatrix(frame, angles);
    frame[3] = Vector3{position.x, position.y, position.z, 1.0f};
    if (ownFrame && !ownOffset) {
        MatrixMultiply(frame, frame, m_local);
    }
    m_world = frame;
    if (m_renderLight != nullptr) {
        m_renderLight->SetTransform(frame);
    }
}

void LightInstance::UpdateEnabledState() {
    m_state &= uint8_t(~State_Shown);
    SetStateBits(State_UnitHidden, m_streamUnit != nullptr && m_streamUnit->IsHidden());
    const LightManager* manager = LightOwnerManager();
    SetStateBits(State_Disabled, manager != nullptr && !manager->IsLightEnabled(GetChannel(), GetGroupRef()));
    const bool castsShadows = m_def != nullptr && LightBit(m_def, LightDef_Flags645, 6);
    SetCastsShadows(castsShadows);
}

uint32_t LightInstance::GetUnitId() const {
    return m_streamUnit != nullptr ? m_streamUnit->GetUnitID() : m_unitId;
}

// Render light -------------------------------------------------------------------------------------------

bool LightInstance::CreateRenderLight() {
    if (m_def == nullptr) {
        return false;
    }
    CommonRenderDevice* device = CommonRenderDevice::Get();
    if (device == nullptr) {
        return false;
    }
    uint8_t description[RenderLightDescriptionSize];
    BuildRenderDescription(description);
    CommonRenderLight* renderLight = device->CreateRenderLight(description);
    if (renderLight == nullptr) {
        return false;
    }
    if (GetLightType() == 0) {
        m_overrideFlags &= uint8_t(~Override_CastsShadows);
    }
    LightManager* manager = LightOwnerManager();
    Scene* scene = manager != nullptr ? manager->GetScene() : nullptr;
    m_renderLight = renderLight;
    m_ownsRenderLight = true;
    // A new render light starts dark, as the light's shown bit says: the view pass (or, for a sun, the sun
    // selection) switches it on, so a light made beyond its fade distance never flashes up for a frame.
    renderLight->SetEnabled(false);
    m_state &= uint8_t(~State_Shown);
    if (scene != nullptr) {
        m_sceneLight = scene->CreateLight(renderLight);
        if (m_sceneLight != nullptr) {
            m_sceneLight->SetOwner(this);
        }
    }
    SetUpRenderLight(m_cellGroup);
    if (manager != nullptr) {
        manager->NotifyRenderLightCreated(this);
    }
    return true;
}

ISceneLight* LightInstance::CreateRenderLight(Scene& scene, CommonRenderLight* renderLight) {
    ISceneLight* light = scene.CreateLight(renderLight);
    if (light == nullptr) {
        return nullptr;
    }
    m_sceneLight = light;
    m_renderLight = renderLight;
    m_ownsRenderLight = false;
    light->SetOwner(this);
    if (LightManager* manager = LightOwnerManager()) {
        manager->NotifyRenderLightCreated(this);
    }
    return light;
}

void LightInstance::ReleaseRenderLight() {
    LightManager* manager = LightOwnerManager();
    if (manager != nullptr) {
        manager->NotifyRenderLightRemoved(this);
    }
    CommonRenderLight* renderLight = m_renderLight;
    if (m_sceneLight != nullptr) {
        if (manager != nullptr && manager->GetScene() != nullptr) {
            manager->GetScene()->RemoveLight(m_sceneLight);
        } else {
            m_sceneLight->SetOwner(nullptr);
        }
        m_sceneLight = nullptr;
    }
    if (renderLight != nullptr && manager != nullptr) {
        manager->ForgetSunLight(renderLight);
        if (manager->GetTrackedLightSource() == this) {
            m_streamUnit = StreamUnit::FindLoaded(manager->GetTrackedLightUnitId());
        }
    }
    if (renderLight != nullptr && m_ownsRenderLight) {
        renderLight->Release();
    }
    m_renderLight = nullptr;
    m_ownsRenderLight = false;
    m_state &= uint8_t(~State_Shown);
}

void LightInstance::Refresh() {
    LightManager* manager = LightOwnerManager();
    const bool suppressed = manager != nullptr && manager->IsRenderLightSuppressed(this);
    if (suppressed) {
        if (m_renderLight != nullptr) {
            ReleaseRenderLight();
        }
        return;
    }
    if (m_renderLight == nullptr) {
        CreateRenderLight();
        return;
    }
    const bool enabled = m_renderLight->IsEnabled();
    m_renderLight->SetEnabled(false);
    uint8_t description[RenderLightDescriptionSize];
    BuildRenderDescription(description);
    m_renderLight->WriteDescription(description);
    SetUpRenderLight(m_cellGroup);
    m_renderLight->SetEnabled(enabled);
}

void LightInstance::ShiftRenderLight(const Vector3& offset) {
    LightManager* manager = LightOwnerManager();
    if (manager != nullptr && manager->NotifyLightShifted(this, offset)) {
        return;
    }
    if (m_renderLight == nullptr || GetLightType() == LightType_Directional) {
        return;
    }
    Matrix transform = m_renderLight->GetTransform();
    transform[3] = Vector3{transform[3].x + offset.x, transform[3].y + offset.y, transform[3].z + offset.z,
                           transform[3].w};
    m_renderLight->SetTransform(transform);
}

void LightInstance::BuildRenderDescription(uint8_t* out) const {
    std::memset(out, 0, RenderLightDescriptionSize);
    const uint8_t* def = m_def;
    if (def == nullptr) {
        return;
    }
    uint32_t type = ReadLightDef<uint32_t>(def, LightDef_Type);
    const uint32_t shape = ReadLightDef<uint32_t>(def, LightDef_Shape);
    if (shape == 3 && type != 0 && type != LightType_Extent) {
        type = 0;
    } else if (shape == 2) {
        type = LightType_Extent;
    }
    std::memcpy(out + 0, &type, 4);
    const float radius = GetRadius();
    std::memcpy(out + 4, &radius, 4);
    const float intensity = GetIntensity();
    std::memcpy(out + 8, &intensity, 4);
    LightCopy(out, 12, def, 128, 4);
    const float parameterC = GetParameterC();
    const float parameterA = GetParameterA();
    const float parameterB = GetParameterB();
    std::memcpy(out + 16, &parameterC, 4);
    std::memcpy(out + 20, &parameterA, 4);
    std::memcpy(out + 24, &parameterB, 4);
    LightCopy(out, 28, def, 240, 12);
    LightCopy(out, 40, def, LightDef_ColourScale, 4);
    const uint8_t* colour =
        (m_overrideFlags & Override_Colour) != 0 ? m_colourOverride : def + LightDef_Colour;
    std::memcpy(out + 44, colour, 3);
    const uint8_t* block = ReadLightDef<const uint8_t*>(def, LightDef_ParameterBlock);
    if (block != nullptr) {
        std::memcpy(out + 48, block, LightDefParameterBlockSize);
    } else {
        PlatformLog("LightManager",
                    "Light definition without a parameter block: the light gets a zeroed one");
    }
    LightCopy(out, 1072, def, 264, 4);
    if (LightBit(def, LightDef_Flags645, 2)) {
        LightCopy(out, 1080, def, 272, 8);
    }
    LightCopy(out, 1088, def, 576, 2);
    LightCopy(out, 1092, def, 580, 4);
    LightCopy(out, 1096, def, 584, 1);
    LightCopy(out, 1100, def, 588, 12);
    LightCopy(out, 1112, def, 620, 4);
    LightCopy(out, 1116, def, 624, 2);
    LightCopy(out, 1120, def, 628, 8);
    out[1128] = uint8_t(def[636] & 1u);
    LightCopy(out, 1132, def, 640, 4);
    LightCopy(out, 1136, def, 600, 8);
    LightCopy(out, 1144, def, 608, 12);
    LightCopy(out, 1160, def, 280, 24);
    LightCopy(out, 1184, def, 304, 16);
    LightCopy(out, 1208, def, 340, 16);
    out[1224] = def[356];
    LightCopy(out, 1228, def, 360, 4);
    out[1232] = def[336];
    const float parameterD =
        m_parameterDOverride != 0.0f ? m_parameterDOverride : ReadLightDef<float>(def, LightDef_ParameterD);
    std::memcpy(out + 1236, &parameterD, 4);
    const float rangeScale = GetRangeScale();
    std::memcpy(out + 1240, &rangeScale, 4);
    LightCopy(out, 1244, def, 196, 4);
    LightCopy(out, 1248, def, 156, 4);
    LightCopy(out, 1252, def, 160, 20);
    LightCopy(out, 1272, def, 180, 12);
    LightCopy(out, 1284, def, 192, 4);
    LightCopy(out, 1288, def, 200, 24);
    LightCopy(out, 1312, def, 404, 96);
    uint8_t framesValid = 0;
    if (LightBit(def, LightDef_Flags649, 4)) {
        const uint8_t modes = def[500];
        for (int i = 0; i < 3; ++i) {
            Vector3 position;
            Vector3 direction;
            if (LightReferenceFrame(def, (modes >> (2 * i)) & 3, 504 + 24 * size_t(i), m_world, &position,
                                    &direction)) {
                std::memcpy(out + 1408 + 24 * size_t(i), &position, 12);
                std::memcpy(out + 1420 + 24 * size_t(i), &direction, 12);
                framesValid = uint8_t(framesValid | (1u << i));
            }
        }
    }
    const uint8_t f645 = def[LightDef_Flags645];
    const uint8_t f646 = def[LightDef_Flags646];
    out[1480] = uint8_t(((f645 >> 2) & 0x0Fu) | ((m_overrideFlags & Override_CastsShadows) << 4) |
                        (((f646 >> 2) & 0x07u) << 5));
    out[1481] = uint8_t(((f646 >> 5) & 0x03u) | (framesValid << 2) | (def[LightDef_Flags649] & 0xE0u));
    out[1482] = uint8_t((def[LightDef_Flags650] >> 1) & 0x07u);
    int32_t limited = ReadLightDef<int32_t>(def, 332);
    if (limited > LightDescriptionValueLimit) {
        limited = LightDescriptionValueLimit;
    }
    std::memcpy(out + 1204, &limited, 4);
}

void LightInstance::SetUpRenderLight(void* cellGroup) {
    CommonRenderLight* light = m_renderLight;
    const uint8_t* def = m_def;
    if (light == nullptr || def == nullptr) {
        return;
    }
    RenderLightParams& params = light->GetParams();
    params.mask = 127;
    params.flags = uint8_t(params.flags & ~1u);
    if (LightBit(def, LightDef_Flags646, 1) && light->GetType() != LightType_Directional) {
        params.flags |= 1u;
    }
    params.settingFlag[0] = uint8_t(def[LightDef_Flags647] & 1u);
    params.settingFlag[1] = uint8_t(def[LightDef_Flags646] & 1u);
    for (int i = 0; i < 3; ++i) {
        params.setting[0][i] = ReadLightDef<float>(def, 368 + 4 * size_t(i));
        params.setting[1][i] = ReadLightDef<float>(def, 320 + 4 * size_t(i));
    }
    const uint32_t shape = GetLightShape();
    if (shape == 2 || shape == 3) {
        params.shapeCode = shape == 2 ? 1 : 2;
        params.flags =
            uint8_t((params.flags & ~0x40u) | (ReadLightDef<uint64_t>(def, 296) != 0 ? 0x40u : 0u));
    }
    const uint64_t rendererId = ReadLightDef<uint64_t>(def, LightDef_RendererId);
    params.rendererId = rendererId != 0 ? rendererId : ++s_lightRendererCounter;
    params.rendererSubId = ReadLightDef<uint16_t>(def, LightDef_RendererSubId);
    const uint8_t f644 = def[LightDef_Flags644];
    const uint8_t f645 = def[LightDef_Flags645];
    const uint8_t f647 = def[LightDef_Flags647];
    const uint8_t f648 = def[LightDef_Flags648];
    const uint8_t f649 = def[LightDef_Flags649];
    uint32_t mask1 = ((f647 >> 6) & 1u) | (((f647 >> 5) & 1u) << 1) | (((f647 >> 4) & 1u) << 2) |
                     (((f647 >> 3) & 1u) << 3) | (((f647 >> 7) & 1u) << 4) | (uint32_t(f648 & 0x0Fu) << 5);
    uint32_t mask2 = ((f648 >> 7) & 1u) | (((f648 >> 6) & 1u) << 1) | (((f648 >> 5) & 1u) << 2) |
                     (((f648 >> 4) & 1u) << 3) | (uint32_t(f649 & 0x0Fu) << 4);
    const uint32_t shared = (((f644 >> 7) & 1u) << 24) | ((f645 & 1u) << 25) | (((f645 >> 1) & 1u) << 31);
    params.visibilityMask[0] = mask1 | shared;
    params.visibilityMask[1] = mask2 | shared;
    const int sharedCount = ((f644 >> 7) & 1) + (f645 & 1) + ((f645 >> 1) & 1);
    params.sharedMaskFlag = sharedCount > 1;

    RenderLightSetup& setup = light->GetSetup();
    setup.radius = GetRadius();
    setup.viewPositionUpdate = (m_lightFlags & LightFlag_ViewPosition) != 0;
    setup.value384 = ReadLightDef<uint32_t>(def, 384);
    setup.shadowDistance = ReadLightDef<float>(def, LightDef_ShadowDistance);
    setup.value396 = ReadLightDef<float>(def, 396);
    setup.shadowTestMode = (def[LightDef_ShadowTestMode] & 1u) != 0;
    setup.value632 = ReadLightDef<float>(def, 632);
    setup.flag636 = (def[636] & 1u) != 0;
    setup.distanceFade = (m_lightFlags & LightFlag_DistanceFade) != 0;
    setup.pointDistance = LightBit(def, LightDef_Flags644, 1);
    setup.flag647 = LightBit(def, LightDef_Flags647, 1);
    setup.value380 = ReadLightDef<float>(def, 380);
    setup.castsOnOwner = !LightBit(def, LightDef_Flags644, 6);
    const bool directional = (m_lightFlags & LightFlag_Directional) != 0;
    setup.cellGroup = LightBit(def, LightDef_Flags644, 5) || directional ? nullptr : cellGroup;
    if (def[LightDef_Attached] != 0) {
        setup.homeCell = 0;
        setup.mobility = 2;
    } else {
        setup.homeCell = ReadLightDef<uint32_t>(def, LightDef_HomeCell);
        setup.mobility = LightBit(def, LightDef_Flags646, 1) || (m_state & State_Dynamic) != 0 ? 2 : 0;
        if (directional) {
            return;
        }
    }
    light->SetTransform(m_world);
}

// Overrides ----------------------------------------------------------------------------------------------

void LightInstance::SetIntensity(float value) {
    m_intensityOverride = value;
    m_overrideFlags |= Override_Intensity;
}

void LightInstance::SetFadeIntensity(float value) {
    SetIntensity(value);
}

void LightInstance::SetParameterC(float value) {
    m_parameterCOverride = value;
    m_overrideFlags |= Override_ParameterC;
}

void LightInstance::SetColour(uint8_t red, uint8_t green, uint8_t blue) {
    m_colourOverride[0] = red;
    m_colourOverride[1] = green;
    m_colourOverride[2] = blue;
    m_overrideFlags |= Override_Colour;
}

void LightInstance::SetColour(const Vector3& colour) {
    SetColour(uint8_t(colour.x * 255.0f), uint8_t(colour.y * 255.0f), uint8_t(colour.z * 255.0f));
}

void LightInstance::SetParameterD(float value) {
    m_parameterDOverride = value;
    m_overrideFlags |= Override_ParameterD;
}

void LightInstance::SetRadius(float value) {
    m_radiusOverride = value;
    m_overrideFlags |= Override_Radius;
}

void LightInstance::SetParameterA(float value) {
    m_parameterAOverride = value;
    m_overrideFlags |= Override_ParameterA;
}

void LightInstance::SetParameterB(float value) {
    m_parameterBOverride = value;
    m_overrideFlags |= Override_ParameterB;
}

void LightInstance::SetColourScale(float value) {
    m_colourScaleOverride = value;
    m_overrideFlags2 |= Override2_ColourScale;
}

void LightInstance::SetChannel(uint32_t channel) {
    m_channelOverride = channel;
    m_overrideFlags2 |= Override2_Channel;
}

// Derived values -----------------------------------------------------------------------------------------

float LightInstance::GetRadius() const {
    if ((m_overrideFlags & Override_Radius) != 0) {
        return m_radiusOverride;
    }
    if (m_def == nullptr) {
        return 0.0f;
    }
    if (GetLightType() != LightType_Extent) {
        return ReadLightDef<float>(m_def, LightDef_Radius);
    }
    return LightLength(ReadLightDef<float>(m_def, LightDef_Extent),
                       ReadLightDef<float>(m_def, LightDef_Extent + 4),
                       ReadLightDef<float>(m_def, LightDef_Extent + 8));
}

float LightInstance::GetBaseIntensity() const {
    if ((m_overrideFlags & Override_Intensity) != 0) {
        return m_intensityOverride;
    }
    return m_def != nullptr ? ReadLightDef<float>(m_def, LightDef_Intensity) : 0.0f;
}

float LightInstance::GetIntensityMultiplier() const {
    return m_def != nullptr ? ReadLightDef<float>(m_def, LightDef_IntensityMultiplier) : 0.0f;
}

float LightInstance::GetIntensity() const {
    return GetBaseIntensity() * GetIntensityMultiplier();
}

Vector3 LightInstance::GetColour() const {
    const uint8_t* colour = (m_overrideFlags & Override_Colour) != 0 ? m_colourOverride
                            : m_def != nullptr                       ? m_def + LightDef_Colour
                                                                     : nullptr;
    Vector3 result;
    if (colour != nullptr) {
        result.x = float(colour[0]) * LightColourByteScale;
        result.y = float(colour[1]) * LightColourByteScale;
        result.z = float(colour[2]) * LightColourByteScale;
    }
    result.w = GetColourScale();
    return result;
}

float LightInstance::GetParameterC() const {
    if ((m_overrideFlags & Override_ParameterC) != 0) {
        return m_parameterCOverride;
    }
    return m_def != nullptr ? ReadLightDef<float>(m_def, LightDef_ParameterC) : 0.0f;
}

float LightInstance::GetParameterA() const {
    if ((m_overrideFlags & Override_ParameterA) != 0) {
        return m_parameterAOverride;
    }
    return m_def != nullptr ? ReadLightDef<float>(m_def, LightDef_ParameterA) : 0.0f;
}

float LightInstance::GetParameterB() const {
    if ((m_overrideFlags & Override_ParameterB) != 0) {
        return m_parameterBOverride;
    }
    return m_def != nullptr ? ReadLightDef<float>(m_def, LightDef_ParameterB) : 0.0f;
}

float LightInstance::GetColourScale() const {
    if ((m_overrideFlags2 & Override2_ColourScale) != 0) {
        return m_colourScaleOverride;
    }
    return m_def != nullptr ? ReadLightDef<float>(m_def, LightDef_ColourScale) : 0.0f;
}

uint32_t LightInstance::GetChannel() const {
    if ((m_overrideFlags2 & Override2_Channel) != 0) {
        return m_channelOverride;
    }
    return m_def != nullptr ? ReadLightDef<uint16_t>(m_def, LightDef_Channel) : 0;
}

uint32_t LightInstance::GetGroupRef() const {
    return m_def != nullptr ? ReadLightDef<uint32_t>(m_def, LightDef_GroupRef) : 0;
}

float LightInstance::GetRangeScale() const {
    const LightManager* manager = LightOwnerManager();
    float scale = m_distanceFade;
    if (manager != nullptr) {
        scale *=
            manager->GetChannelRangeScale(GetChannel()) * manager->GetLightGroupRangeScale(GetGroupRef());
    }
    if (!(scale >= 0.00001f)) {
        return 0.00001f;
    }
    return scale > 1.0f ? 1.0f : scale;
}

} // namespace qel
