// The full-screen movie player: one current movie instance, opened by name, played on request by the
// next Update and deleted by the Update after it finished or was stopped. Each successful open gets a new
// serial (1, 2, ...) by which callers address the movie; an outdated serial addresses nothing.
//
// Movie instances are made by the installed movie decoder (SetMovieInstanceFactory). This build has no
// movie decoder, so OpenMovie answers -1 ("no movie") and nothing ever plays, exactly as on a machine
// without the decoder library; tests install their own. The manager owns its current instance. Main
// thread only; Get creates the manager on first use.
#pragma once

#include <cstdint>

namespace qel {

class BaseMovieInstance {
public:
    enum EventType : int32_t { Event_Started = 0, Event_Finished = 1, Event_Skipped = 2 };

    virtual ~BaseMovieInstance() = default;
    // Opens the named movie (paused); false when it cannot be opened.
    virtual bool Open(const char* name) = 0;
    virtual void Close() = 0;
    // Plays the movie to its end or its stop (blocking); false when it could not start.
    virtual bool Play(uint32_t flags) = 0;
    virtual void RequestStop() = 0;
    virtual bool IsRunning() const = 0;
};

using MovieInstanceFactory = BaseMovieInstance* (*)();
// The decoder's instance maker (null: no decoder; the manager then opens nothing).
void SetMovieInstanceFactory(MovieInstanceFactory factory);

class MovieManager {
public:
    static MovieManager& Get();

    // Replaces the current instance by a new one and opens the named movie: its serial, or -1 when no
    // decoder exists, the name is null or empty, or the open fails (the new instance is then deleted).
    int32_t OpenMovie(const char* name);
    // For the current serial only: the next Update plays the movie with these flags.
    void RequestPlay(int32_t serial, uint32_t flags);
    // Plays a requested movie (then marks it for release); deletes the instance when its release is
    // pending.
    void Update();
    // A play is requested, or the current instance reports that it runs.
    bool IsPlaying() const;
    // The current instance when the serial is current, else null.
    BaseMovieInstance* GetMovie(int32_t serial) const;
    // For the current serial only: asks the instance to stop and marks it for release.
    void StopMovie(int32_t serial);
    void StopCurrentMovie();
    int32_t GetSerial() const { return m_serial; }

    // Deletes the current instance and clears every request (tests and shutdown); the serial counts on.
    void Reset();

private:
    MovieManager() = default;

    BaseMovieInstance* m_current = nullptr;
    int32_t m_serial = 0;
    uint32_t m_playFlags = 0;
    bool m_playRequested = false;
    bool m_releasePending = false;
};

} // namespace qel
