// The macro-permutation manager: picks which stream unit lies behind each signal of a level whose units are
// not joined in a fixed order. What exists so far is its frame: the catalogue of registered ids (from the
// global data, kept across levels), the per-level state that Reset drops (the permutation's active flag,
// its mode, its plan id, and the enabled flag when a reset disables it), and the per-frame update that hands
// the network role to the units data set. Building permutations needs unit signals, which do not exist yet.
//
// One manager serves the process (Get). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace qel {

class MacroPermutationManager {
public:
    static MacroPermutationManager* Get();

    // Registers one id of the global data's list; a registered id stays once.
    void Register(uint32_t id);
    bool IsRegistered(uint32_t id) const;
    uint32_t GetRegisteredCount() const { return uint32_t(m_registered.size()); }

    // Drops the permutation: active off, mode 0, no plan; enabled off when a reset disables it; the data
    // set is marked changed.
    void Reset();
    // Per frame: hands the units data set whether this machine's network role is 3 (the game's role query,
    // SetNetworkRoleQuery; no query means role 0).
    void Update();

    bool IsActive() const { return m_active; }
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    void SetDisableOnReset(bool disable) { m_disableOnReset = disable; }
    int32_t GetMode() const { return m_mode; }
    bool IsDataSetChanged() const { return m_dataSetChanged; }
    void ClearDataSetChanged() { m_dataSetChanged = false; }
    // What the last Update handed the units data set.
    bool GetUnitsDataSetRole3() const { return m_unitsRole3; }

    static void SetNetworkRoleQuery(int32_t (*query)());

private:
    std::vector<uint32_t> m_registered;
    bool m_active = false;
    bool m_enabled = false;
    bool m_disableOnReset = true;
    int32_t m_mode = 0;
    uint32_t m_dataId = 0;
    bool m_dataSetChanged = false;
    bool m_unitsRole3 = false;
};

} // namespace qel
