// A calendar date and time in local time, with its Windows file time (100-nanosecond intervals since
// 1 January 1601). Plain value type; no state outside the record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

class DateTime {
public:
    // Reads the local time (to the millisecond) into the fields, then updates the file time.
    void SetToNow();
    // Derives the file time from the fields (the day of week is not used). False, with file time 0, when
    // the fields do not form a valid date and time between the years 1601 and 30827.
    bool UpdateFileTime();
    // Writes year, month and day in the user's locale's short date form, or "%04d/%02d/%02d" when the
    // locale form cannot be made. Answers the characters written (0 when the buffer is too small; the
    // fallback needs 11 bytes). The buffer is always terminated when its length is not 0.
    static int FormatShortDate(char* buffer, size_t bufferLength, const DateTime& dateTime);

    uint64_t fileTime = 0;
    uint16_t year = 0;
    uint16_t milliseconds = 0;
    uint8_t month = 0;
    uint8_t dayOfWeek = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
};

} // namespace qel
