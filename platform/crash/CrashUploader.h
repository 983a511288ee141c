// Posts one crash report to the crash-report service with libcurl, as a multipart form: the report's
// annotations as fields, "format" = "minidump", "token", the minidump as "upload_file_minidump" and the
// log file as "Log.txt". The address is the configured endpoint (scheme, host and port) followed by
// "/post"; only http and https are allowed, and loopback addresses never go through a proxy.
// Blocking; one upload per call; thread-safe once curl's global initialisation has run.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace yv {

struct CrashUpload {
    std::string endpoint;
    std::string token;
    std::vector<std::pair<std::string, std::string>> annotations;
    std::string minidumpPath;
    std::string logPath; // attached when the file exists
};

// True when the service answered with a 2xx status; otherwise error says why.
bool UploadCrashReport(const CrashUpload& upload, std::string& error);

} // namespace yv
