// The level runnable: the design setup a level starts with, named by the game (the name kept with the one
// before it) and loaded from "<data root>Design\Runnables\<name>.drm" when that file exists. Its loaded
// record (the file's primary object) names, among other things, the level's load movie; its layout
// belongs to the game.
//
// One runnable serves the process (GetLevelRunnable). Main thread only. A missing file is no error: the
// runnable then has no data. The runnable holds one reference on its file until Clear or the next Load.
#pragma once

#include <cstdint>

namespace qel {

struct ResolveEntry;

class LevelRunnable {
public:
    static constexpr uint32_t NameSize = 256;

    // The runnable keeps its file reference at exit: the resolve system is torn down by its owner.
    LevelRunnable() = default;
    LevelRunnable(const LevelRunnable&) = delete;
    LevelRunnable& operator=(const LevelRunnable&) = delete;

    // Stores a new name (cut to 255 characters), keeping the current one as the previous name.
    void SetName(const char* name);
    const char* GetName() const { return m_name; }
    const char* GetPreviousName() const { return m_previousName; }
    // The loaded runnable record, or null.
    const void* GetData() const { return m_data; }

    // Empties both names and forgets the data (the file released).
    void Clear();
    // Releases the previous file; with a name, requests its file when it exists and pumps the file system
    // until the record has arrived or nothing is outstanding.
    void Load();

    // The front-end flag the main menu sets on the runnable.
    void SetFrontEnd(bool frontEnd) { m_frontEnd = frontEnd; }
    bool IsFrontEnd() const { return m_frontEnd; }

    // The runnable's file path for a name.
    static void BuildPath(char* out, uint32_t outSize, const char* name);

private:
    void Release();

    char m_name[NameSize] = {};
    char m_previousName[NameSize] = {};
    ResolveEntry* m_resource = nullptr;
    const void* m_data = nullptr;
    bool m_frontEnd = false;
};

LevelRunnable& GetLevelRunnable();

} // namespace qel
