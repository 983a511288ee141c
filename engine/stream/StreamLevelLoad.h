// Level loading: requesting a stream unit by name (qel::StreamLoadLevel), the level load that makes one
// unit the main unit, stamps the units it wants, dumps the others through the request queue and requests
// the units behind its signals (qel::StreamLevelLoadAndInit, also under the name the game shell calls,
// STREAM_LevelLoadAndInit), and the missing-file report.
//
// A unit's file is "<data root><name>.drm", requested through the resolve system once the top file system
// says it exists. When it does not, the missing-file report runs: a pause of pause group 10 ("Missing
// DRM"), the localized error text shown as a message through the notification display manager, and the
// missing-data flag that the Loading state reads. At most one report shows at a time; its acknowledgement
// requests game state 2 (through the game's hook, StreamGameHooks) and clears the flag.
//
// Main thread only. The level load blocks, pumping the file system and the game's loading frame, until the
// unit has loaded, the game shell stops running (the unit is then answered as it is), or its file can no
// longer arrive: refused as broken data (which the resolve system reports through the fatal path), or the
// file system had nothing outstanding for several passes while the unit still loads. Such a unit is a
// level that cannot be played: the level load reports it as the missing-file report does (pause, message,
// missing-data flag), frees its record and answers null, so the Loading state goes back to the menus as
// for a missing file.
#pragma once

#include <cstdint>

namespace qel {

class StreamUnit;
struct UnitSignalEntry;

// The missing-file report's pause group and reason, and the texts it shows: the first in game states 2
// (Menuing) and 3 (Loading), the second in the others.
constexpr uint32_t MissingDataPauseGroup = 10;
constexpr const char* MissingDataPauseReason = "Missing DRM";
constexpr const char* MissingDataTextMenus = "Error_Streaming_in_progress_main_menu";
constexpr const char* MissingDataTextOther = "Error_Streaming_in_progress_no_wait";
// How the report's message is posted: its flags (category), flag argument (one answer) and context.
constexpr uint32_t MissingDataMessageFlags = 22;
constexpr uint8_t MissingDataMessageAnswers = 1;
constexpr int32_t MissingDataMessageContext = 0;

// Requests the unit of that name: answers the record that is loading or loaded under that name (re-used:
// see StreamUnit::FindForLink), else a new record in state 1, else null (no name, no free record, or a
// missing file, which runs the missing-file report). Without a signal the unit is a main load (it becomes
// the main unit); with one, a linked load reached from the source unit through that signal of its list.
// wait: the caller waits for the unit (without it finish load skips the save hook).
StreamUnit* StreamLoadLevel(const char* name, const UnitSignalEntry* signal = nullptr,
                            StreamUnit* source = nullptr, bool wait = true);

// The level load: requests the unit when it is not resident (loading the runnable first), waits for it,
// makes it the main unit of a new generation, stamps it with the units its signals and neighbour list
// name, queues a dump of every other unit (keep pass) and works the queue, then requests the units behind
// its signals. mode: 0 from the level load, 1 from the in-place reload. Null when the unit could not be
// requested or did not load.
StreamUnit* StreamLevelLoadAndInit(const char* name, int32_t mode);

// The missing-data flag: set by a missing-file report, cleared by its acknowledgement (or here).
bool IsLevelDataMissing();
void ClearLevelDataMissing();
// The id of the report's notification while one has been shown, else -1.
int32_t GetMissingDataNotification();

} // namespace qel

// The level load under the name the game shell calls.
inline qel::StreamUnit* STREAM_LevelLoadAndInit(const char* name, int32_t mode) {
    return qel::StreamLevelLoadAndInit(name, mode);
}
