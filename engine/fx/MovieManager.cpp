#include "engine/fx/MovieManager.h"

namespace qel {

namespace {

MovieInstanceFactory s_movieInstanceFactory = nullptr;

} // namespace

void SetMovieInstanceFactory(MovieInstanceFactory factory) {
    s_movieInstanceFactory = factory;
}

MovieManager& MovieManager::Get() {
    static MovieManager manager;
    return manager;
}

int32_t MovieManager::OpenMovie(const char* name) {
    if (s_movieInstanceFactory == nullptr || name == nullptr || name[0] == '\0') {
        return -1;
    }
    delete m_current;
    m_current = nullptr;
    m_playRequested = false;
    m_playFlags = 0;
    BaseMovieInstance* instance = s_movieInstanceFactory();
    if (instance == nullptr) {
        return -1;
    }
    if (!instance->Open(name)) {
        delete instance;
        return -1;
    }
    m_current = instance;
    m_releasePending = false;
    return ++m_serial;
}

void MovieManager::RequestPlay(int32_t serial, uint32_t flags) {
    if (m_current != nullptr && serial == m_serial) {
        m_playRequested = true;
        m_playFlags = flags;
    }
}

void MovieManager::Update() {
    if (m_playRequested) {
        const uint32_t flags = m_playFlags;
        m_playRequested = false;
        m_playFlags = 0;
        if (m_current != nullptr) {
            m_current->Play(flags);
        }
        m_releasePending = true;
    }
    if (m_releasePending) {
        delete m_current;
        m_current = nullptr;
        m_releasePending = false;
    }
}

bool MovieManager::IsPlaying() const {
    return m_playRequested || (m_current != nullptr && m_current->IsRunning());
}

BaseMovieInstance* MovieManager::GetMovie(int32_t serial) const {
    return serial == m_serial ? m_current : nullptr;
}

void MovieManager::StopMovie(int32_t serial) {
    if (serial == m_serial) {
        StopCurrentMovie();
    }
}

void MovieManager::StopCurrentMovie() {
    if (m_current != nullptr) {
        m_current->RequestStop();
        m_releasePending = true;
    }
}

void MovieManager::Reset() {
    delete m_current;
    m_current = nullptr;
    m_playRequested = false;
    m_playFlags = 0;
    m_releasePending = false;
}

} // namespace qel
