// An ID map turns small integer ids back into names, read from a text file: a first line "%d,%d" (a number
// not used, then the count N of entry lines), then N lines "<id>,<name>" ending in CR LF, ids from 1 up,
// the last line holding the highest id. Names are stored packed: the 160 most frequent pairs of adjacent
// characters (of names not starting "zplacement" or "zimf") each become one byte; names are unpacked only
// when asked for.
//
// A map is complete after its constructor and never changes; maps are built, read and destroyed on the
// main thread (the packing table used while building is a single global). An unreadable file gives an
// empty map (every id above 0 is unknown). Lines whose id is negative or above the last line's id are
// skipped. Every live map is on one global list, newest first.
#pragma once

#include "engine/core/string/RefString.h"

#include <cstdint>

class IDMap {
public:
    static constexpr int32_t DictionaryPairs = 160;
    static constexpr int32_t MaxNameLength = 511;

    explicit IDMap(const char* path);
    ~IDMap();
    IDMap(const IDMap&) = delete;
    IDMap& operator=(const IDMap&) = delete;

    // The name of an id: "UNKNOWN:id=<id>" above the highest id, the empty text for 0, a negative id or an
    // id without a line, else the name (at most 511 characters). strip cuts a name at its last '|' unless
    // the name contains "://".
    qel::RefString GetName(int32_t id, bool strip) const;

    int32_t GetHighestId() const { return m_highestId; }
    int32_t GetEntryCount() const { return m_entryCount; }
    int32_t GetLoadedEntries() const { return m_entries; }
    // The 160 pairs (320 characters) and a NUL; null for an empty map.
    const char* GetDictionary() const { return m_dictionary; }
    // The packed bytes of an id's name (NUL-terminated), or null.
    const uint8_t* GetPackedName(int32_t id) const;

    static IDMap* GetFirst();
    IDMap* GetNext() const { return m_next; }

private:
    void Load(const char* path);

    char* m_text = nullptr;
    char** m_names = nullptr;
    int32_t m_highestId = 0;
    int32_t m_entryCount = 0;
    int32_t m_entries = 0;
    char* m_dictionary = nullptr;
    bool m_ownsDictionary = false;
    IDMap* m_previous = nullptr;
    IDMap* m_next = nullptr;
};
