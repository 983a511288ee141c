#include "platform/crash/CrashUploader.h"

#include <curl/curl.h>
#include <unistd.h>

namespace yv {

namespace {

size_t DiscardCrashResponse(char*, size_t size, size_t count, void*) {
    return size * count;
}

void AddCrashField(curl_mime* form, const char* name, const std::string& value) {
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, name);
    curl_mime_data(part, value.data(), value.size());
}

} // namespace

bool UploadCrashReport(const CrashUpload& upload, std::string& error) {
    if (upload.endpoint.empty()) {
        error = "no crash-report endpoint is configured";
        return false;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        error = "curl_easy_init failed";
        return false;
    }
    curl_mime* form = curl_mime_init(curl);
    for (const auto& [key, value] : upload.annotations) {
        AddCrashField(form, key.c_str(), value);
    }
    AddCrashField(form, "format", "minidump");
    AddCrashField(form, "token", upload.token);
    curl_mimepart* dump = curl_mime_addpart(form);
    curl_mime_name(dump, "upload_file_minidump");
    curl_mime_filedata(dump, upload.minidumpPath.c_str());
    if (!upload.logPath.empty() && access(upload.logPath.c_str(), R_OK) == 0) {
        curl_mimepart* log = curl_mime_addpart(form);
        curl_mime_name(log, "Log.txt");
        curl_mime_filedata(log, upload.logPath.c_str());
        curl_mime_filename(log, "Log.txt");
    }
    std::string url = upload.endpoint;
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    url += "/post";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DiscardCrashResponse);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_mime_free(form);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) {
        error = curl_easy_strerror(result);
        return false;
    }
    if (status < 200 || status >= 300) {
        error = "the service answered " + std::to_string(status);
        return false;
    }
    return true;
}

} // namespace yv
