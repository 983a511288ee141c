#include "tools/ashdata/LocalsWriter.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace ashdata {

namespace {

std::string LocalsUnescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            out.push_back(text[i + 1] == 'n' ? '\n' : '\\');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

constexpr const char* SampleLocalsTextValue =
    R"(# The texts of the sample data set.
program_error The program has met an error and must close.
failed_d3d_init The graphics device could not be started.
no_multiple_instances_allowed The game is already running.
win2k_needed This system is not supported.
Error_FileIntegrityFailure_Steam Error while reading game data.\n\nPlease verify the integrity of the game files.
Error_Streaming_in_progress_main_menu The level data could not be found. Returning to the main menu.
Error_Streaming_in_progress_no_wait The level data could not be found.
connection_lost The connection was lost.
MainMenu_QuitToWindows Quit to the desktop?
)";

} // namespace

bool ParseLocalsText(const std::string& text, std::vector<qel::LocalsSlot>* slots, std::string* error) {
    std::istringstream input(text);
    std::string line;
    int number = 0;
    while (std::getline(input, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        qel::LocalsSlot slot;
        if (line == "-") {
            slot.empty = true;
            slots->push_back(slot);
            continue;
        }
        const size_t space = line.find(' ');
        if (space == std::string::npos) {
            *error = "line " + std::to_string(number) + ": no space between name and text";
            return false;
        }
        slot.name = line.substr(0, space);
        slot.text = LocalsUnescape(line.substr(space + 1));
        slots->push_back(slot);
    }
    return true;
}

bool BuildLocalsFile(const std::string& text, std::string* bytes, std::string* error) {
    std::vector<qel::LocalsSlot> slots;
    if (!ParseLocalsText(text, &slots, error)) {
        return false;
    }
    *bytes = qel::EncodeLocalsFile(slots);
    return true;
}

int RunLocalsCommand(int argc, const char* const* argv, FILE* err) {
    if (argc != 2) {
        fputs("usage: ashdata locals <text file> <output file>\n", err);
        return 2;
    }
    std::ifstream input(argv[0], std::ios::binary);
    if (!input) {
        fprintf(err, "ashdata: cannot read %s\n", argv[0]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    std::string bytes;
    std::string error;
    if (!BuildLocalsFile(text, &bytes, &error)) {
        fprintf(err, "ashdata: %s: %s\n", argv[0], error.c_str());
        return 1;
    }
    std::ofstream output(argv[1], std::ios::binary | std::ios::trunc);
    output.write(bytes.data(), std::streamsize(bytes.size()));
    if (!output) {
        fprintf(err, "ashdata: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

const char* SampleLocalsText() {
    return SampleLocalsTextValue;
}

} // namespace ashdata
