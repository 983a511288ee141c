#include "engine/fx/MovieManager.h"

#include "engine/fx/MoviePlayback.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& MovieJournal() {
    static std::vector<std::string> journal;
    return journal;
}

// A decoder's movie: opens names that start with "ok", runs until stopped or played.
class JournalMovie : public qel::BaseMovieInstance {
public:
    ~JournalMovie() override { MovieJournal().push_back("delete"); }
    bool Open(const char* name) override {
        MovieJournal().push_back(std::string("open ") + name);
        return std::string(name).rfind("ok", 0) == 0;
    }
    void Close() override {}
    bool Play(uint32_t flags) override {
        MovieJournal().push_back("play " + std::to_string(flags));
        m_running = false;
        return true;
    }
    void RequestStop() override {
        MovieJournal().push_back("stop");
        m_running = false;
    }
    bool IsRunning() const override { return m_running; }

private:
    bool m_running = true;
};

class MovieManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qel::MovieManager::Get().Reset();
        MovieJournal().clear();
    }
    void TearDown() override {
        qel::SetMovieInstanceFactory(nullptr);
        qel::MovieManager::Get().Reset();
    }
};

// Without a decoder nothing opens and nothing plays.
TEST_F(MovieManagerTest, WithoutADecoderNoMovieOpens) {
    qel::MovieManager& movies = qel::MovieManager::Get();
    EXPECT_EQ(movies.OpenMovie("intro"), -1);
    EXPECT_FALSE(movies.IsPlaying());
    EXPECT_EQ(MoviePlayback::GetMovie(movies.GetSerial()), nullptr);
    MoviePlayback::Update();
}

// An open that fails deletes the new instance and answers -1; a good open gets the next serial and
// replaces (deletes) the previous movie; an outdated serial addresses nothing.
TEST_F(MovieManagerTest, OpenReplacesTheCurrentMovieAndNumbersIt) {
    qel::SetMovieInstanceFactory([]() -> qel::BaseMovieInstance* { return new JournalMovie; });
    qel::MovieManager& movies = qel::MovieManager::Get();
    EXPECT_EQ(movies.OpenMovie("broken"), -1);
    EXPECT_EQ(movies.OpenMovie(""), -1);
    const int32_t first = movies.OpenMovie("ok_first");
    ASSERT_GT(first, 0);
    EXPECT_TRUE(movies.IsPlaying());
    const int32_t second = movies.OpenMovie("ok_second");
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(MovieJournal(), (std::vector<std::string>{"open broken", "delete", "open ok_first", "delete",
                                                        "open ok_second"}));
    EXPECT_EQ(MoviePlayback::GetMovie(first), nullptr);
    EXPECT_NE(MoviePlayback::GetMovie(second), nullptr);
}

// A requested play runs at the next update and the finished movie is deleted with it; a stop marks the
// movie for release at the next update; stale serials neither play nor stop.
TEST_F(MovieManagerTest, PlayAndStopEndInTheNextUpdate) {
    qel::SetMovieInstanceFactory([]() -> qel::BaseMovieInstance* { return new JournalMovie; });
    qel::MovieManager& movies = qel::MovieManager::Get();
    const int32_t serial = movies.OpenMovie("ok_load");
    MovieJournal().clear();
    movies.RequestPlay(serial + 1, 3);
    movies.StopMovie(serial - 1);
    MoviePlayback::Update();
    EXPECT_TRUE(MovieJournal().empty());
    movies.RequestPlay(serial, 3);
    EXPECT_TRUE(movies.IsPlaying());
    MoviePlayback::Update();
    EXPECT_EQ(MovieJournal(), (std::vector<std::string>{"play 3", "delete"}));
    EXPECT_FALSE(movies.IsPlaying());
    EXPECT_EQ(MoviePlayback::GetMovie(serial), nullptr);

    const int32_t next = movies.OpenMovie("ok_cinematic");
    MovieJournal().clear();
    MoviePlayback::GetMovie(next);
    movies.StopMovie(next);
    EXPECT_EQ(MovieJournal(), (std::vector<std::string>{"stop"}));
    EXPECT_NE(MoviePlayback::GetMovie(next), nullptr) << "released by the next update";
    MoviePlayback::Update();
    EXPECT_EQ(MoviePlayback::GetMovie(next), nullptr);
}

} // namespace
