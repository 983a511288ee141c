#include "engine/object/NamedValueComponent.h"

#include "engine/core/PlatformLog.h"
#include "engine/core/net/NetBitStream.h"
#include "engine/instance/Instance.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/NamedValueCatalogue.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace qel {

namespace {

NamedValueComponent::ReplicationTables g_namedValueReplicationTables;
// The symbol of "team", once resolved at game initialisation (0 until then).
Symbol g_namedValueTeamSymbol;

Symbol NamedValueTeamSymbol() {
    return g_namedValueTeamSymbol.index != 0
               ? g_namedValueTeamSymbol
               : Symbol::FromName(NamedValueCatalogue::GetName(NamedValueCatalogue::Index_Team));
}

constexpr const char* NamedValueLogTag = "NamedValue";

// The table look-ups accept a symbol under its own index or under its canonical index (a name made at run
// time before a later static table gave it its listed index).
template <typename F> bool NamedValueLookUp(Symbol symbol, F&& lookUp) {
    if (lookUp(symbol.index)) {
        return true;
    }
    const uint16_t canonical = SymbolManager::Get().GetCanonical(symbol.index);
    return canonical != symbol.index && lookUp(canonical);
}

bool NamedValueFindRule(Symbol symbol, int32_t* kind, float* threshold) {
    const auto find = g_namedValueReplicationTables.findRule;
    return find != nullptr &&
           NamedValueLookUp(symbol, [&](uint16_t index) { return find(index, kind, threshold); });
}

uint32_t NamedValueGameClockMs() {
    const auto clock = g_namedValueReplicationTables.gameClockMs;
    return clock != nullptr ? clock() : 0u;
}

uint32_t NamedValueFloatBits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return bits;
}

float NamedValueBitsFloat(uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

// The value kinds a receiver stores: the stored kinds. A computed record would make the receiver call an
// address that came from the network.
bool NamedValueIsStorableTag(int32_t tag) {
    return tag >= NamedValue::Tag_Vector3 && tag <= NamedValue::Tag_Bool;
}

} // namespace

// Replication tables -----------------------------------------------------------------------------------

void NamedValueComponent::SetReplicationTables(const ReplicationTables& tables) {
    g_namedValueReplicationTables = tables;
}

const NamedValueComponent::ReplicationTables& NamedValueComponent::GetReplicationTables() {
    return g_namedValueReplicationTables;
}

bool NamedValueComponent::IsLocalOnly(Symbol symbol) {
    const auto isLocalOnly = g_namedValueReplicationTables.isLocalOnly;
    return isLocalOnly != nullptr && NamedValueLookUp(symbol, isLocalOnly);
}

void NamedValueComponent::ResolveWellKnownSymbols() {
    g_namedValueTeamSymbol = Symbol::FromName(NamedValueCatalogue::GetName(NamedValueCatalogue::Index_Team));
}

void NamedValueComponent::ForgetWellKnownSymbols() {
    g_namedValueTeamSymbol = Symbol();
}

// The component ---------------------------------------------------------------------------------------

NamedValueComponent::NamedValueComponent() : NetObject(0, NetObject::Role_None), m_operations(this) {
    AddDataSet(&m_operations);
}

NamedValueComponent::~NamedValueComponent() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_operations.Clear();
}

uint32_t NamedValueComponent::GetTypeId() const {
    return TypeName_namedvalue;
}

uint8_t NamedValueComponent::GetNetRole() const {
    if (!m_attached) {
        return Role_None;
    }
    const Instance* owner = Instance::FromHandle(GetOwnerHandle());
    if (owner == nullptr) {
        return Role_None;
    }
    if ((owner->m_flags & Instance::IF_NET_LOCAL) != 0) {
        return Role_Master;
    }
    if ((owner->m_flags & Instance::IF_NET_REMOTE) != 0) {
        return Role_Duplicate;
    }
    return (owner->m_flags & Instance::IF_AUTHORITY) != 0 ? Role_Master : Role_Duplicate;
}

bool NamedValueComponent::Attach(Instance* instance) {
    if (m_attached || instance == nullptr) {
        return false;
    }
    SetOverrideId(Instance::Combine(instance->GetUniqueID(), GetTypeId()));
    m_attached = Register();
    return m_attached;
}

NamedValueComponent* NamedValueComponent::Create(uint64_t handle) {
    if (Instance::FromHandle(handle) == nullptr) {
        return nullptr;
    }
    if (NamedValueComponent* existing = Instance::GetNamedValueComponent(handle)) {
        return existing;
    }
    return PooledComponent<NamedValueComponent>::Create(handle);
}

NamedValueComponent* NamedValueComponent::CreateAndAttach(uint64_t handle) {
    NamedValueComponent* component = Create(handle);
    if (component != nullptr && !component->m_attached) {
        component->Attach(Instance::FromHandle(handle));
    }
    return component;
}

uint32_t NamedValueComponent::DestroyOrphans() {
    std::vector<NamedValueComponent*> orphans;
    for (auto it = GetPool().Begin(); !it.IsEnd(); it.Next()) {
        if (Instance::FromHandle(it.Get()->GetOwnerHandle()) == nullptr) {
            orphans.push_back(it.Get());
        }
    }
    for (NamedValueComponent* orphan : orphans) {
        GetPool().DestroyComponent(orphan);
    }
    return uint32_t(orphans.size());
}

bool NamedValueComponent::CanWrite(Symbol symbol) const {
    return !NetHasSession() || GetNetRole() == Role_Master || IsLocalOnly(symbol);
}

void NamedValueComponent::ReplicateChange(Symbol symbol, const NamedValue& value) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!NetHasSession() || GetNetRole() != Role_Master || NamedValue::IsComputedTag(value.tag) ||
        IsLocalOnly(symbol)) {
        return;
    }
    // A name already queued takes the newer value without its rule being checked again.
    if (m_operations.UpdatePending(symbol, value)) {
        return;
    }
    if (!m_operations.ShouldSend(symbol, value)) {
        return;
    }
    m_operations.AddPending(symbol, value);
}

void NamedValueComponent::Write(Symbol symbol, const NamedValue& incoming, bool replicate) {
    NamedValue* value = m_values.FindOrAdd(symbol);
    if (value == nullptr) {
        return;
    }
    if (!NetHasSession()) {
        value->Store(incoming);
        return;
    }
    if (!CanWrite(symbol)) {
        return;
    }
    if (value->Store(incoming) && replicate) {
        ReplicateChange(symbol, *value);
    }
}

void NamedValueComponent::SetVector3(Symbol symbol, float x, float y, float z) {
    NamedValue incoming;
    incoming.SetVector3(x, y, z);
    Write(symbol, incoming, true);
}

void NamedValueComponent::SetVector4(Symbol symbol, float x, float y, float z, float w) {
    NamedValue incoming;
    incoming.SetVector4(x, y, z, w);
    Write(symbol, incoming, true);
}

void NamedValueComponent::SetInt(Symbol symbol, int32_t v) {
    NamedValue incoming;
    incoming.SetInt(v);
    Write(symbol, incoming, true);
}

void NamedValueComponent::SetFloat(Symbol symbol, float v) {
    NamedValue incoming;
    incoming.SetFloat(v);
    Write(symbol, incoming, true);
}

void NamedValueComponent::SetBool(Symbol symbol, bool v) {
    NamedValue incoming;
    incoming.SetBool(v);
    Write(symbol, incoming, true);
}

uint32_t NamedValueComponent::EraseValue(NamedValueMap& map, Symbol symbol) {
    return map.Erase(symbol);
}

// The operation list ----------------------------------------------------------------------------------

NamedValueComponent::OperationList_DS::OperationList_DS(NamedValueComponent* owner)
    : NetDataSet(owner), m_component(owner), m_pending(17, 17), m_history(17, 17) {}

NamedValueComponent::OperationList_DS::~OperationList_DS() = default;

void NamedValueComponent::OperationList_DS::Clear() {
    m_pending.Clear();
    m_history.Clear();
}

bool NamedValueComponent::OperationList_DS::UpdatePending(Symbol symbol, const NamedValue& value) {
    NamedValue* pending = m_pending.Find(symbol);
    if (pending == nullptr) {
        return false;
    }
    std::memcpy(&pending->value, &value.value, sizeof(pending->value));
    pending->tag = value.tag;
    MarkDirty();
    return true;
}

void NamedValueComponent::OperationList_DS::AddPending(Symbol symbol, const NamedValue& value) {
    NamedValue* pending = m_pending.FindOrAdd(symbol);
    if (pending == nullptr) {
        return;
    }
    std::memcpy(&pending->value, &value.value, sizeof(pending->value));
    pending->tag = value.tag;
    pending->reserved = 0;
    MarkDirty();
}

bool NamedValueComponent::OperationList_DS::ShouldSend(Symbol symbol, const NamedValue& value) {
    int32_t kind = -1;
    float threshold = 0.0f;
    if (!NamedValueFindRule(symbol, &kind, &threshold)) {
        return true;
    }
    switch (kind) {
    case Rule_Interval:
        return CheckInterval(symbol, threshold);
    case Rule_Relative:
        return CheckChange(symbol, value, true, threshold);
    case Rule_Absolute:
        return CheckChange(symbol, value, false, threshold);
    default:
        return true;
    }
}

bool NamedValueComponent::OperationList_DS::CheckInterval(Symbol symbol, float seconds) {
    const uint32_t now = NamedValueGameClockMs();
    bool added = false;
    uint32_t* recorded = m_history.FindOrAdd(symbol, &added);
    if (recorded == nullptr) {
        return true;
    }
    if (added) {
        *recorded = now;
        return true;
    }
    const float elapsed = float(uint32_t(now - *recorded)) * 0.001f;
    if (elapsed >= seconds) {
        *recorded = now;
        return true;
    }
    return false;
}

bool NamedValueComponent::OperationList_DS::CheckChange(Symbol symbol, const NamedValue& value, bool relative,
                                                        float threshold) {
    if (value.tag != NamedValue::Tag_Int && value.tag != NamedValue::Tag_Float) {
        return true;
    }
    const bool isInt = value.tag == NamedValue::Tag_Int;
    bool added = false;
    uint32_t* recorded = m_history.FindOrAdd(symbol, &added);
    if (recorded == nullptr) {
        return true;
    }
    const uint32_t newBits = isInt ? uint32_t(value.GetInt()) : NamedValueFloatBits(value.GetFloat());
    if (added) {
        *recorded = newBits;
        return true;
    }
    float diff = 0.0f;
    if (isInt) {
        const int64_t last = int32_t(*recorded);
        diff = float(std::llabs(int64_t(value.GetInt()) - last));
        if (relative) {
            if (last == 0) {
                *recorded = newBits;
                return true;
            }
            diff = diff * 100.0f / float(std::llabs(last));
        }
    } else {
        const float last = NamedValueBitsFloat(*recorded);
        diff = std::fabs(value.GetFloat() - last);
        if (relative) {
            if (std::fabs(last) <= 0.00001f) {
                *recorded = newBits;
                return true;
            }
            diff = diff * 100.0f / std::fabs(last);
        }
    }
    if (diff >= threshold) {
        *recorded = newBits;
        return true;
    }
    return false;
}

bool NamedValueComponent::OperationList_DS::Transfer(NetBitStream& stream, uint32_t direction, bool /*fullState*/) {
    std::lock_guard<std::mutex> guard(m_component->m_lock);
    if ((direction & Direction_Write) != 0) {
        Write(stream);
        return true;
    }
    const bool complete = Read(stream);
    m_pending.Clear();
    return complete;
}

void NamedValueComponent::OperationList_DS::Write(NetBitStream& stream) {
    struct Operation {
        Symbol symbol;
        const NamedValue* value;
    };
    Operation operations[MaxOperationsPerTransfer];
    uint32_t count = 0;
    SymbolManager& symbols = SymbolManager::Get();
    const NamedEnum& catalogue = NamedValueCatalogue::Get();
    // Names too long for the wire cannot travel: they are dropped with a message (a cut name would name
    // another value on the receiver).
    Symbol unsendable[MaxOperationsPerTransfer];
    uint32_t unsendableCount = 0;
    m_pending.ForEach([&](Symbol symbol, const NamedValue& value) {
        if (symbol.index > symbols.GetStaticCount() && std::strlen(symbols.GetName(symbol.index)) > MaxNameLength) {
            if (unsendableCount < MaxOperationsPerTransfer) {
                unsendable[unsendableCount++] = symbol;
            }
            return;
        }
        if (count < MaxOperationsPerTransfer) {
            operations[count++] = {symbol, &value};
        }
    });
    stream.WriteBits(count, 8);
    for (uint32_t i = 0; i < count; ++i) {
        const Symbol symbol = operations[i].symbol;
        if (symbol.index <= symbols.GetStaticCount()) {
            stream.WriteBit(true);
            stream.WriteBits(symbol.index, 16);
        } else {
            stream.WriteBit(false);
            const char* name = symbols.GetName(symbol.index);
            uint64_t catalogueIndex = 0;
            if (catalogue.FindValue(name, &catalogueIndex)) {
                stream.WriteBit(true);
                stream.WriteBits(catalogueIndex, 16);
            } else {
                stream.WriteBit(false);
                const size_t length = std::strlen(name);
                stream.WriteBits(length, 8);
                for (size_t c = 0; c < length; ++c) {
                    stream.WriteBits(uint8_t(name[c]), 8);
                }
            }
        }
        uint8_t record[sizeof(NamedValue)] = {};
        std::memcpy(record, &operations[i].value->value, sizeof(NamedValue::Storage));
        std::memcpy(record + sizeof(NamedValue::Storage), &operations[i].value->tag, sizeof(int32_t));
        for (uint8_t byte : record) {
            stream.WriteBits(byte, 8);
        }
    }
    for (uint32_t i = 0; i < unsendableCount; ++i) {
        PlatformLog(NamedValueLogTag, "Named value \"%.32s...\" not replicated: its name is longer than %u characters",
                    symbols.GetName(unsendable[i].index), MaxNameLength);
        m_pending.Erase(unsendable[i]);
    }
    for (uint32_t i = 0; i < count; ++i) {
        m_pending.Erase(operations[i].symbol);
    }
    // What did not fit stays pending and goes with the next transfer.
    if (m_pending.GetCount() != 0) {
        MarkDirty();
    }
}

bool NamedValueComponent::OperationList_DS::Read(NetBitStream& stream) {
    uint64_t count = 0;
    if (!stream.ReadBits(count, 8)) {
        return false;
    }
    SymbolManager& symbols = SymbolManager::Get();
    const NamedEnum& catalogue = NamedValueCatalogue::Get();
    for (uint64_t op = 0; op < count; ++op) {
        Symbol symbol;
        bool valid = true;
        bool isStatic = false;
        if (!stream.ReadBit(isStatic)) {
            return false;
        }
        if (isStatic) {
            uint64_t index = 0;
            if (!stream.ReadBits(index, 16)) {
                return false;
            }
            if (index > symbols.GetStaticCount()) {
                PlatformLog(NamedValueLogTag,
                            "Named-value operation skipped: symbol %u is beyond the start-up symbol table (%u)",
                            uint32_t(index), symbols.GetStaticCount());
                valid = false;
            }
            symbol = Symbol::FromIndex(uint16_t(index));
        } else {
            bool inCatalogue = false;
            if (!stream.ReadBit(inCatalogue)) {
                return false;
            }
            if (inCatalogue) {
                uint64_t index = 0;
                if (!stream.ReadBits(index, 16)) {
                    return false;
                }
                const char* name = catalogue.GetName(index);
                if (name == nullptr) {
                    PlatformLog(NamedValueLogTag,
                                "Named-value operation skipped: catalogue index %u is beyond the catalogue (%u)",
                                uint32_t(index), NamedValueCatalogue::Count);
                    valid = false;
                } else {
                    symbol = Symbol::FromName(name);
                }
            } else {
                uint64_t length = 0;
                if (!stream.ReadBits(length, 8)) {
                    return false;
                }
                char name[MaxNameLength + 1];
                for (uint64_t c = 0; c < length; ++c) {
                    uint64_t character = 0;
                    if (!stream.ReadBits(character, 8)) {
                        return false;
                    }
                    name[c] = char(character);
                }
                name[length] = '\0';
                if (std::strlen(name) != length) {
                    PlatformLog(NamedValueLogTag, "Named-value operation skipped: its name holds a null character");
                    valid = false;
                } else {
                    symbol = Symbol::FromName(name);
                }
            }
        }
        uint8_t record[sizeof(NamedValue)] = {};
        for (uint8_t& byte : record) {
            uint64_t bits = 0;
            if (!stream.ReadBits(bits, 8)) {
                return false;
            }
            byte = uint8_t(bits);
        }
        NamedValue received;
        std::memcpy(&received.value, record, sizeof(NamedValue::Storage));
        std::memcpy(&received.tag, record + sizeof(NamedValue::Storage), sizeof(int32_t));
        if (valid && !NamedValueIsStorableTag(received.tag)) {
            PlatformLog(NamedValueLogTag, "Named-value operation skipped: value kind %d cannot be received",
                        received.tag);
            valid = false;
        }
        if (valid && symbol.index == Symbol::None) {
            valid = false; // the symbol table is full and has reported it
        }
        if (!valid) {
            continue;
        }
        if (NamedValue* value = m_component->m_values.FindOrAdd(symbol)) {
            value->value = received.value;
            value->tag = received.tag;
        }
    }
    return true;
}

} // namespace qel

// The team of an instance: its named value "team" read as an integer; 0 without a live instance, a
// named-value component or the value.
int32_t Instance::GetTeam(const Instance* instance) {
    if (instance == nullptr || Instance::FromHandle(instance->GetHandle()) != instance) {
        return 0;
    }
    const qel::NamedValueComponent* component = Instance::GetComponentUnchecked<qel::NamedValueComponent>(instance);
    if (component == nullptr) {
        return 0;
    }
    const qel::NamedValue* value = component->FindValue(qel::NamedValueTeamSymbol());
    if (value == nullptr) {
        return 0;
    }
    return value->tag == qel::NamedValue::Tag_Int ? value->value.i : value->GetInt();
}
