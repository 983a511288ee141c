// The crashing process's side of crash reporting. Start runs the handler executable (our uploader, which
// waits on a pipe for reports), a fixed dictionary of annotations is kept in this process, and on a crash
// WriteReport stores the report in the database folder and hands its name to the handler, which uploads
// it with the annotations and the log attached.
//
// Database layout: "<database>/pending/<report>/" holds "minidump.mdmp" and "annotations" (key and value
// pairs, each text ended by a zero byte); the handler moves uploaded reports to "<database>/completed/".
// The submission token is handed over through the pipe, never on the command line.
// WriteReport is safe in a signal handler (no allocation, plain system calls). The rest runs on the main
// thread.
#pragma once

#include "platform/os/CrashSignals.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace yv {

class CrashReportClient {
public:
    static constexpr size_t AnnotationCount = 64;
    static constexpr size_t AnnotationSize = 256; // 255 bytes and a terminator, key and value each
    static constexpr const char* HandlerName = "ashgrove-crash-handler";

    struct Annotation {
        char key[AnnotationSize];
        char value[AnnotationSize];
    };

    CrashReportClient();
    ~CrashReportClient();
    CrashReportClient(const CrashReportClient&) = delete;
    CrashReportClient& operator=(const CrashReportClient&) = delete;

    // Starts the handler and waits until it is ready; false (and nothing running) on any failure.
    bool Start(const std::string& handlerPath, const std::string& databasePath, const std::string& endpoint,
               const std::string& token, const std::string& attachmentPath);
    bool IsRunning() const { return m_toHandler >= 0; }

    // Keys and values are cut to 255 bytes; a full dictionary drops new keys.
    void SetAnnotation(const char* key, const char* value);
    void RemoveAnnotation(const char* key);
    const Annotation* GetAnnotations() const { return m_annotations; }

    // Writes the report with the exception, the comment as the dump's comment stream and the annotations,
    // then queues it with the handler. False when the report could not be written.
    bool WriteReport(const os::CrashException& exception, uint32_t threadId, const char* comment,
                     size_t commentSize);

private:
    Annotation* m_annotations; // zeroed, fixed size
    std::string m_databasePath;
    int m_toHandler = -1;
    pid_t m_handler = -1;
};

} // namespace yv
