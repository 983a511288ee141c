#include "engine/fx/MoviePlayback.h"

#include "engine/fx/MovieManager.h"

qel::BaseMovieInstance* MoviePlayback::GetMovie(int32_t movieId) {
    return qel::MovieManager::Get().GetMovie(movieId);
}

void MoviePlayback::Update() {
    qel::MovieManager::Get().Update();
}
