#include "engine/stream/StreamSignalLinks.h"

#include "engine/core/string/TextUtil.h"
#include "engine/scene/CellGroup.h"
#include "engine/stream/StreamSignalTable.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/UnitLevelData.h"
#include "engine/stream/WorldScene.h"

#include <algorithm>
#include <vector>

namespace qel {

namespace {

struct PendingCellPair {
    SceneCellRef own;
    SceneCellRef target;
};

struct PendingSignalLink {
    StreamUnit* unit = nullptr;
    uint32_t index = 0;
    SceneCellRef own;
    SceneCellRef target;
};

struct SignalLinkLists {
    std::vector<StreamSignalPortal*> portals;
    std::vector<PendingCellPair> cellPairs;
    std::vector<PendingSignalLink> signalLinks;
    std::vector<PendingCellPair> linked;
};

SignalLinkLists& Links() {
    static SignalLinkLists lists;
    return lists;
}

// The largest search radius at a signal's centre.
constexpr float SignalCellSearchLimit = 5000.0f;

template <typename T, typename Pred> void LinksSwapRemoveIf(std::vector<T>& list, Pred pred) {
    for (size_t i = 0; i < list.size();) {
        if (pred(list[i])) {
            list[i] = list.back();
            list.pop_back();
        } else {
            ++i;
        }
    }
}

bool LinksGroupReady(CellGroup* group) {
    return group != nullptr && group->GetData().ready != 0;
}

CellGroupUserData* LinksUserData(const StreamUnit* unit) {
    CellGroup* group = unit != nullptr ? unit->GetCellGroup() : nullptr;
    return group != nullptr ? static_cast<CellGroupUserData*>(group->GetUserData()) : nullptr;
}

SceneCellRef LinksFindCell(CellGroup* group, const Vector3& point, float radius) {
    SceneCellRef cell;
    if (group != nullptr) {
        cell.index = group->FindCell(point, radius);
        cell.group = cell.index >= 0 ? group : nullptr;
    }
    return cell;
}

PendingSignalLink* LinksFindSignalLink(const StreamUnit* unit, uint32_t index) {
    for (PendingSignalLink& link : Links().signalLinks) {
        if (link.unit == unit && link.index == index) {
            return &link;
        }
    }
    return nullptr;
}

} // namespace

uint32_t StreamSignalPortalMode(uint32_t flags, uint32_t previousMode) {
    switch ((flags & StreamSignalFlag_PortalModeMask) >> 2) {
    case 0:
        return 0;
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return previousMode;
    }
}

SceneCellRef FindCellForSignal(CellGroup* group, const StreamSignal& signal, const Vector3& offset) {
    SceneCellRef found;
    bool same = true;
    for (uint32_t i = 0; i < 4 && same; ++i) {
        const SceneCellRef cell = LinksFindCell(group, signal.corners[i] + offset, 0.0f);
        same = cell.IsValid() && (i == 0 || cell == found);
        found = cell;
    }
    if (same) {
        return found;
    }
    const Vector3 centre =
        (signal.corners[0] + signal.corners[1] + signal.corners[2] + signal.corners[3]) * 0.25f;
    const float edge = std::min(Length(signal.corners[1] - signal.corners[0]),
                                Length(signal.corners[2] - signal.corners[1]));
    return LinksFindCell(group, centre + offset, std::min(edge * 0.25f, SignalCellSearchLimit));
}

void StreamUnit::CreatePortals(StreamUnit* unit, CellGroupUserData* userData) {
    const StreamUnitLinkList* slots = GetSignalSlots(unit);
    const StreamSignalTable* table = GetStreamSignalTable();
    if (userData == nullptr || slots == nullptr || table == nullptr) {
        return;
    }
    userData->portals.Resize(slots->count, nullptr);
    const Vector3 offset = GetOffset(unit);
    uint32_t mode = 0;
    for (uint32_t i = 0; i < slots->count; ++i) {
        const StreamSignal* signal = table->FindSignal(slots->links[i].ownSignalId);
        if (signal == nullptr || (signal->GetFlags() & StreamSignalFlag_NoLink) != 0) {
            continue;
        }
        const SceneCellRef cell = FindCellForSignal(unit->GetCellGroup(), *signal, offset);
        mode = StreamSignalPortalMode(signal->GetFlags(), mode);
        if (!cell.IsValid()) {
            continue; // a signal whose corners lie in no cell makes no portal
        }
        if ((signal->GetFlags() & StreamSignalFlag_CellLink) != 0) {
            PendingSignalLink* link = LinksFindSignalLink(unit, i);
            if (link == nullptr) {
                Links().signalLinks.push_back({unit, i, {}, {}});
                link = &Links().signalLinks.back();
            }
            link->own = cell;
            continue;
        }
        auto* portal = new StreamSignalPortal;
        portal->cell = cell;
        for (uint32_t c = 0; c < 4; ++c) {
            portal->corners[c] = signal->corners[c];
        }
        portal->mode = mode;
        const char* name = signal->GetName();
        SafeCopy(portal->name, name[0] != '\0' ? name : "no_debug_info", StreamSignalPortal::NameSize);
        delete static_cast<StreamSignalPortal*>(userData->portals[i]);
        userData->portals[i] = portal;
    }
}

void StreamUnit::LinkSignal(StreamUnit* unit, uint32_t index, StreamUnit* partner) {
    const StreamUnitLinkList* slots = GetSignalSlots(unit);
    const StreamSignalTable* table = GetStreamSignalTable();
    CellGroupUserData* userData = LinksUserData(unit);
    if (slots == nullptr || table == nullptr || partner == nullptr || index >= slots->count) {
        return;
    }
    const StreamSignal* signal = table->FindSignal(slots->links[index].ownSignalId);
    if (signal == nullptr || (signal->GetFlags() & StreamSignalFlag_NoLink) != 0) {
        return;
    }
    const bool cellLink = (signal->GetFlags() & StreamSignalFlag_CellLink) != 0;
    auto* portal = userData != nullptr && index < userData->portals.GetCount()
                       ? static_cast<StreamSignalPortal*>(userData->portals[index])
                       : nullptr;
    if (userData == nullptr || index >= userData->portals.GetCount() || (portal == nullptr && !cellLink)) {
        return;
    }
    const SceneCellRef target = FindCellForSignal(partner->GetCellGroup(), *signal, GetOffset(unit));
    if (!target.IsValid()) {
        return;
    }
    if (cellLink) {
        PendingSignalLink* link = LinksFindSignalLink(unit, index);
        if (link == nullptr || link->target.IsValid()) {
            return;
        }
        link->target = target;
        std::vector<PendingCellPair>& pairs = Links().cellPairs;
        const bool listed = std::any_of(pairs.begin(), pairs.end(), [&](const PendingCellPair& pair) {
            return pair.own == link->own && pair.target == target;
        });
        if (!listed) {
            pairs.push_back({link->own, target});
        }
        return;
    }
    portal->target = target;
    std::vector<StreamSignalPortal*>& portals = Links().portals;
    if (std::find(portals.begin(), portals.end(), portal) == portals.end()) {
        portals.push_back(portal);
    }
}

void ResolvePendingLinks() {
    SignalLinkLists& links = Links();
    LinksSwapRemoveIf(links.portals, [](StreamSignalPortal* portal) {
        if (!portal->target.IsValid() || !LinksGroupReady(portal->cell.group) ||
            !LinksGroupReady(portal->target.group)) {
            return false;
        }
        portal->active = true;
        return true;
    });
    LinksSwapRemoveIf(links.cellPairs, [&links](const PendingCellPair& pair) {
        if (!LinksGroupReady(pair.own.group) || !LinksGroupReady(pair.target.group)) {
            return false;
        }
        links.linked.push_back(pair);
        return true;
    });
}

void DropCellGroupLinks(CellGroup* group) {
    if (group == nullptr) {
        return;
    }
    SignalLinkLists& links = Links();
    auto* userData = static_cast<CellGroupUserData*>(group->GetUserData());
    // The portals of the other loaded units that open into the group close: their target goes away with
    // it (a later hook-up of the group's unit links them again).
    for (uint32_t u = 0; u < StreamUnit::UnitCount; ++u) {
        CellGroupUserData* other = LinksUserData(StreamUnit::GetUnit(u));
        for (uint32_t i = 0; other != nullptr && other != userData && i < other->portals.GetCount(); ++i) {
            auto* portal = static_cast<StreamSignalPortal*>(other->portals[i]);
            if (portal != nullptr && portal->target.group == group) {
                portal->target = {};
                portal->active = false;
            }
        }
    }
    LinksSwapRemoveIf(links.portals, [group, userData](StreamSignalPortal* portal) {
        if (portal->target.group == group) {
            portal->target = {}; // its target goes away: the portal waits for a new one
        }
        if (portal->cell.group != group) {
            return false;
        }
        for (uint32_t i = 0; userData != nullptr && i < userData->portals.GetCount(); ++i) {
            if (userData->portals[i] == portal) {
                userData->portals[i] = nullptr;
            }
        }
        delete portal;
        return true;
    });
    for (PendingSignalLink& link : links.signalLinks) {
        if (link.target.group == group) {
            link.target = {};
        }
    }
    // Pairs and links that name the group would point at a group that no longer exists.
    auto namesGroup = [group](const PendingCellPair& pair) {
        return pair.own.group == group || pair.target.group == group;
    };
    LinksSwapRemoveIf(links.cellPairs, namesGroup);
    LinksSwapRemoveIf(links.linked, namesGroup);
}

void ReleaseSignalPortals(StreamUnit* unit, CellGroupUserData* userData) {
    SignalLinkLists& links = Links();
    for (uint32_t i = 0; userData != nullptr && i < userData->portals.GetCount(); ++i) {
        auto* portal = static_cast<StreamSignalPortal*>(userData->portals[i]);
        if (portal == nullptr) {
            continue;
        }
        links.portals.erase(std::remove(links.portals.begin(), links.portals.end(), portal),
                            links.portals.end());
        // Portals of other units keep no pointer to this one; only the pending list did.
        delete portal;
        userData->portals[i] = nullptr;
    }
    LinksSwapRemoveIf(links.signalLinks, [unit](const PendingSignalLink& link) { return link.unit == unit; });
}

uint32_t GetPendingPortalCount() {
    return uint32_t(Links().portals.size());
}

uint32_t GetPendingCellPairCount() {
    return uint32_t(Links().cellPairs.size());
}

uint32_t GetPendingSignalLinkCount() {
    return uint32_t(Links().signalLinks.size());
}

uint32_t GetLinkedCellPairCount() {
    return uint32_t(Links().linked.size());
}

void GetLinkedCellPair(uint32_t index, SceneCellRef* own, SceneCellRef* target) {
    const PendingCellPair& pair = Links().linked.at(index);
    *own = pair.own;
    *target = pair.target;
}

void ClearSignalLinks() {
    SignalLinkLists& links = Links();
    links.portals.clear();
    links.cellPairs.clear();
    links.signalLinks.clear();
    links.linked.clear();
}

void StreamUnit::RefreshScene(StreamUnit* unit) {
    WaitForWorldJobs();
    if (unit == nullptr) {
        return;
    }
    CellGroup* group = unit->GetCellGroup();
    if (group != nullptr) {
        group->GetData().ready = 1;
        ResolvePendingLinks();
        group->Complete();
    }
}

} // namespace qel
