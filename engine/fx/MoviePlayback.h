// The full-screen movie slot as the game shell and the loading frames see it: the movie of an id and the
// slot's per-frame service. Both go to the one movie manager (engine/fx/MovieManager.h), whose rules hold.
// Main thread only.
#pragma once

#include <cstdint>

namespace qel {
class BaseMovieInstance;
}

class MoviePlayback {
public:
    // The slot's movie when the id is the current movie's, null when gone or never opened.
    static qel::BaseMovieInstance* GetMovie(int32_t movieId);
    // Plays a requested movie, then deletes a finished or stopped one.
    static void Update();
};
