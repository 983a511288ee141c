#include "engine/core/thread/DateTime.h"

#include <clocale>
#include <cstdio>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace qel {

namespace {

// Days from 1 January 1970 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

bool IsLeapYear(unsigned year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(unsigned year, unsigned month) {
    static constexpr unsigned Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

// Days between 1 January 1601 and 1 January 1970.
constexpr int64_t FileTimeEpochDays = 134774;

} // namespace

void DateTime::SetToNow() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    year = static_cast<uint16_t>(local.tm_year + 1900);
    month = static_cast<uint8_t>(local.tm_mon + 1);
    dayOfWeek = static_cast<uint8_t>(local.tm_wday);
    day = static_cast<uint8_t>(local.tm_mday);
    hour = static_cast<uint8_t>(local.tm_hour);
    minute = static_cast<uint8_t>(local.tm_min);
    second = static_cast<uint8_t>(local.tm_sec);
    milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
    UpdateFileTime();
}

bool DateTime::UpdateFileTime() {
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59 || milliseconds > 999) {
        fileTime = 0;
        return false;
    }
    const int64_t days = DaysFromCivil(year, month, day) + FileTimeEpochDays;
    const int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    fileTime = static_cast<uint64_t>(seconds) * 10000000u + static_cast<uint64_t>(milliseconds) * 10000u;
    return true;
}

int DateTime::FormatShortDate(char* buffer, size_t bufferLength, const DateTime& dateTime) {
    if (buffer == nullptr || bufferLength == 0) {
        return 0;
    }
    buffer[0] = '\0';
    tm date{};
    date.tm_year = dateTime.year - 1900;
    date.tm_mon = dateTime.month - 1;
    date.tm_mday = dateTime.day;
    // The user's locale (from the environment) for dates.
    locale_t userLocale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (userLocale != static_cast<locale_t>(nullptr)) {
        const char* format = nl_langinfo_l(D_FMT, userLocale);
        const size_t written = format != nullptr && format[0] != '\0'
                                   ? strftime_l(buffer, bufferLength, format, &date, userLocale)
                                   : 0;
        freelocale(userLocale);
        if (written != 0) {
            return static_cast<int>(written);
        }
    }
    const int written =
        std::snprintf(buffer, bufferLength, "%04d/%02d/%02d", dateTime.year, dateTime.month, dateTime.day);
    if (written < 0 || static_cast<size_t>(written) >= bufferLength) {
        buffer[0] = '\0';
        return 0;
    }
    return written;
}

} // namespace qel
