// Writes the seed corpus of the named-value operation fuzzer: transfers written by a master component,
// with names of the start-up table, names of the catalogue, names sent as text and every stored kind, and
// a first transfer of more operations than one transfer carries.
#include "engine/core/net/NetBitStream.h"
#include "engine/core/net/NetObject.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/object/NamedValueComponent.h"
#include "engine/script/Symbol.h"
#include "engine/script/SymbolManager.h"

#include <cstdio>
#include <string>

namespace {

bool NamedValueSeedWrite(const std::string& path, const qel::NetBitStream& stream) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const size_t bytes = stream.GetData().size();
    const bool written = std::fwrite(stream.GetData().data(), 1, bytes, file) == bytes;
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const char* startUp[] = {"s1", "s2", "s3", "team"};
    qel::SymbolManager::LoadStaticSymbols(startUp, 4);
    qel::SetNetSessionQueries({[] { return true; }, nullptr});
    InstanceArray::Get().Setup("InstanceArray");
    Instance* instance = InstanceArray::Get().Alloc();
    instance->m_uniqueID = 1;
    instance->m_flags |= Instance::IF_NET_LOCAL;
    qel::NamedValueComponent* master = qel::NamedValueComponent::CreateAndAttach(instance->GetHandle());
    if (master == nullptr) {
        return 1;
    }
    int written = 0;
    auto send = [&] {
        qel::NetBitStream stream;
        master->WriteDataSets(stream, false);
        written += NamedValueSeedWrite(folder + "/seed" + std::to_string(written), stream) ? 1 : 0;
    };
    master->SetInt(qel::Symbol::FromIndex(2), 5);
    master->SetFloat(qel::Symbol::FromName("npc_alert_level"), 0.5f);
    master->SetBool(qel::Symbol::FromName("custom_flag"), true);
    master->SetVector3(qel::Symbol::FromName("target_blend_pos"), 1, 2, 3);
    master->SetVector4(qel::Symbol::FromName("a_four_float_value"), 1, 2, 3, 4);
    send();
    send(); // nothing pending: the count alone
    for (int i = 0; i < 300; ++i) {
        master->SetInt(qel::Symbol::FromName(("bulk" + std::to_string(i)).c_str()), i);
    }
    send();
    send();
    qel::NamedValueComponent::Remove(uint32_t(instance->GetHandle()));
    InstanceArray::Get().Clear();
    return written == 4 ? 0 : 1;
}
