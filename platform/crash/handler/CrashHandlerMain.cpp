// The crash handler: a small process the game starts at launch. It reads the submission token and then
// report names from its standard input, uploads each report from the database folder with the log file
// attached, and ends when the game closes the pipe (normally or by crashing). Reports left pending by an
// earlier run are sent at start; uploaded reports older than three days are removed.
//
// Arguments: --database <folder/> --url <endpoint> --attachment <log file> [--no-rate-limit]

#include "platform/crash/CrashUploader.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <curl/curl.h>
#include <dirent.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr time_t CompletedLifetimeSeconds = 259200;

struct HandlerOptions {
    std::string database;
    std::string url;
    std::string attachment;
    std::string token;
};

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

void RemoveReportFolder(const std::string& folder) {
    for (const std::string& name : FolderEntries(folder)) {
        unlink((folder + "/" + name).c_str());
    }
    rmdir(folder.c_str());
}

std::vector<std::pair<std::string, std::string>> ReadAnnotations(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> pairs;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return pairs;
    }
    std::string data;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        data.append(buffer, count);
    }
    std::fclose(file);
    size_t pos = 0;
    while (pos < data.size()) {
        const size_t keyEnd = data.find('\0', pos);
        if (keyEnd == std::string::npos) {
            break;
        }
        const size_t valueEnd = data.find('\0', keyEnd + 1);
        if (valueEnd == std::string::npos) {
            break;
        }
        pairs.emplace_back(data.substr(pos, keyEnd - pos), data.substr(keyEnd + 1, valueEnd - keyEnd - 1));
        pos = valueEnd + 1;
    }
    return pairs;
}

void UploadReport(const HandlerOptions& options, const std::string& name) {
    if (options.url.empty() || name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
        return; // reports stay pending until an endpoint is configured
    }
    const std::string folder = options.database + "pending/" + name;
    yv::CrashUpload upload;
    upload.endpoint = options.url;
    upload.token = options.token;
    upload.annotations = ReadAnnotations(folder + "/annotations");
    upload.minidumpPath = folder + "/minidump.mdmp";
    upload.logPath = options.attachment;
    std::string error;
    if (!yv::UploadCrashReport(upload, error)) {
        std::fprintf(stderr, "[CrashHandler] Upload of report %s failed: %s\n", name.c_str(), error.c_str());
        return;
    }
    std::rename(folder.c_str(), (options.database + "completed/" + name).c_str());
}

void CleanCompleted(const HandlerOptions& options) {
    const std::string completed = options.database + "completed/";
    const time_t now = time(nullptr);
    for (const std::string& name : FolderEntries(completed)) {
        struct stat info;
        if (stat((completed + name).c_str(), &info) == 0 && now - info.st_mtime > CompletedLifetimeSeconds) {
            RemoveReportFolder(completed + name);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    HandlerOptions options;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--database") {
            options.database = argv[++i];
        } else if (argument == "--url") {
            options.url = argv[++i];
        } else if (argument == "--attachment") {
            options.attachment = argv[++i];
        }
    }
    std::string line;
    if (options.database.empty() || !std::getline(std::cin, line) || line.compare(0, 6, "token ") != 0) {
        return 2;
    }
    options.token = line.substr(6);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);

    CleanCompleted(options);
    for (const std::string& name : FolderEntries(options.database + "pending/")) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".new") != 0) {
            UploadReport(options, name);
        }
    }
    while (std::getline(std::cin, line)) {
        UploadReport(options, line);
    }
    curl_global_cleanup();
    return 0;
}
