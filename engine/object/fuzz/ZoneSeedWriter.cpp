// Writes the zone-record fuzzer's seeds into the folder given: the stored bytes of zone sections made with
// the zone section builder (a prop with type data, object data, tags, "objectref" records, counts and
// stream layers; a unit with a skeleton; a bare zone).
#include "engine/object/ObjectZone.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const float SeedIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

bool WriteSeed(const std::string& folder, const char* name, ashdata::ZoneSectionBuilder& zone) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    const std::string bytes = zone.Build().StoredBytes();
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    ashdata::ZoneSectionBuilder prop(3, "object");
    prop.SetName("sample_prop");
    prop.AddTag(0x1234);
    prop.SetObjectFlags(0x20000);
    prop.AddTypeData("object", std::string(16, '\1'));
    prop.AddBlock("objectref");
    for (uint32_t dependency : {4u, 5u}) {
        std::string target(80, '\0');
        memcpy(target.data() + qel::ObjectRefDescriptor_ZoneId, &dependency, 4);
        prop.AddEntry(SeedIdentity, 0, 0, target);
    }
    prop.AddComponentCount("objectref", 2);
    prop.AddBlock("drawable");
    prop.AddEntry(SeedIdentity, 1, 2, std::string(80, '\0'));
    prop.AddBlock("meshref");
    std::string mesh(qel::MeshRefDescriptor_Size, '\0');
    const int32_t model = 12;
    memcpy(mesh.data() + qel::MeshRefDescriptor_ModelId, &model, 4);
    prop.AddEntry(SeedIdentity, 0, 0, mesh);
    // "drawable" type data with two optional slots (IDs 7 and 9) behind its 16 bytes.
    std::string drawable(48, '\0');
    const uint16_t slotCount = 2;
    memcpy(drawable.data() + 2, &slotCount, 2);
    for (int32_t slot = 0; slot < 2; ++slot) {
        const int32_t slotId = 7 + 2 * slot;
        memcpy(drawable.data() + 16 + 16 * slot + 12, &slotId, 4);
    }
    prop.AddTypeData("drawable", drawable);
    prop.AddTypeDataPointer(8, 16);
    prop.AddComponentCount("object", 1);
    prop.SetObjectExtraFlags(0x200);
    prop.AddStreamLayer("inside");

    ashdata::ZoneSectionBuilder unit(2, "unit");
    unit.SetName("level");
    unit.AddBone(0, 0, 0, -1);
    unit.AddBone(0, 1, 0, 0);
    unit.MapBoneId(7, 1);
    unit.MapBoneId(3, 0);
    unit.MapBlendShapeId(9, 0);
    unit.MapBlendShapeId(4, 1);
    unit.AddMirrorRange(0, 1, 1);
    unit.AddListedBoneId(7);
    unit.SetSkeletonSlot(2, 5);
    unit.SetSkeletonU16List({1, 2});
    unit.SetSkeletonByteTable("ab");
    unit.SetBoneArrays(2, "xy", "uv");

    ashdata::ZoneSectionBuilder bare(1, "object");
    const bool written =
        WriteSeed(folder, "prop", prop) && WriteSeed(folder, "unit", unit) && WriteSeed(folder, "bare", bare);
    return written ? 0 : 1;
}
