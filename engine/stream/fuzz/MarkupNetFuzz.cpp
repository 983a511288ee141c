// The markup manager's replicated readers under libFuzzer. The first byte chooses the reader, the rest is the
// bit stream: 0 the enabled-state list's reader on its own, 1 the enabled-state data set of a client's
// manager, 2 the zip-line data set with the client's sync after it, 3 and 4 the parameters of the zip-line
// and enable requests on the host. Whatever the input, the lists stay within their bounds and the managers'
// zip lines match their lists.
#include "engine/core/net/NetBitStream.h"
#include "engine/core/net/NetReplicatedArray.h"
#include "engine/stream/MarkupManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class FuzzMarkupManager : public MarkupManager {
public:
    bool IsTypeGroupA(const Markup*) const override { return false; }
    bool IsTypeGroupB(const Markup*) const override { return false; }
    qel::Vector3 GetSegmentNormal(const Markup* markup, int32_t segment) const override {
        return markup->GetSegmentNormal(segment);
    }
    int32_t GetNewSegmentCount(Markup* markup) override { return markup->m_data->GetPointCount() - 1; }
    void GetDataBox(MarkupBox& out, const MarkupData* data) const override {
        out = MarkupBox{data->centre + data->minOffset, data->centre + data->maxOffset};
    }
    uint32_t GetTypeFlag(uint8_t) const override { return 0; }
    uint32_t GetTypeExtraFlags(uint8_t) const override { return 0; }
    qel::Vector3 GetDetectionExtents(const Markup*) const override { return qel::Vector3{1, 1, 1, 0}; }
    bool AcceptsSegment(const Markup*, int32_t) const override { return true; }
};

bool g_fuzzAsClient = false;

struct FuzzWorld {
    FuzzWorld() {
        qel::NetSessionQueries queries;
        queries.hasSession = [] { return true; };
        queries.isSessionClient = [] { return g_fuzzAsClient; };
        qel::SetNetSessionQueries(queries);
        MarkupGameHooks hooks;
        hooks.getZipLineSettings = [](const qel::StreamUnit*, int32_t& limit, const void*& cable) {
            limit = 6;
            cable = nullptr;
            return true;
        };
        SetMarkupGameHooks(hooks);
        SetMarkupMessageSink([](const char*) {});
        host.BecomeMaster();
        client.BecomeDuplicate();
        for (uint64_t id = 1; id <= 8; ++id) {
            client.CreateBoxMarkup(qel::Vector3{}, qel::Vector3{1, 1, 1, 0}, false)->m_uniqueID = id;
            host.CreateBoxMarkup(qel::Vector3{}, qel::Vector3{1, 1, 1, 0}, false)->m_uniqueID = id;
        }
    }
    FuzzMarkupManager host; // the global manager, which the request handlers reach
    FuzzMarkupManager client;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 0x100000) {
        return 0;
    }
    static FuzzWorld* world = new FuzzWorld;
    const uint8_t mode = data[0] % 5;
    qel::NetBitStream stream(data + 1, uint32_t((size - 1) * 8));
    switch (mode) {
    case 0: {
        qel::NetReplicatedArray<MarkupEnableEntry> list(300);
        std::string error;
        if (list.Read(stream, error) == !error.empty() || list.GetCount() > 300) {
            abort();
        }
        break;
    }
    case 1: {
        const uint32_t before = world->client.GetMarkupListDataSet().GetList().GetCount();
        g_fuzzAsClient = true;
        if (!world->client.GetMarkupListDataSet().Transfer(stream, 0, false) &&
            world->client.GetMarkupListDataSet().GetList().GetCount() != before) {
            abort(); // a refused list changes nothing
        }
        if (world->client.GetMarkupListDataSet().GetList().GetCount() > MarkupManager::PoolSize) {
            abort();
        }
        break;
    }
    case 2: {
        g_fuzzAsClient = true;
        if (world->client.GetZipLineListDataSet().Transfer(stream, 0, false)) {
            world->client.UpdateNet();
            if (world->client.GetZipLineCount() > 6) {
                abort();
            }
        }
        break;
    }
    case 3:
        g_fuzzAsClient = false;
        world->host.ReceiveAddZipLine(stream);
        if (world->host.GetZipLineCount() != world->host.GetZipLineListDataSet().GetEntries().size() ||
            world->host.GetZipLineCount() > 6) {
            abort();
        }
        break;
    default:
        g_fuzzAsClient = false;
        world->host.ReceiveSetMarkupBoxEnabled(stream);
        break;
    }
    return 0;
}
