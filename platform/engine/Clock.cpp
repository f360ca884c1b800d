/*
 * Converts civil dates to and from a count of seconds, and to and from patterned text. Arithmetic
 * goes through a day number relative to 1970-01-01, so adding seconds carries over months and leap
 * years without special cases. Formatting and parsing share one tokenizer, which keeps their
 * reading of a pattern identical.
 */
#include "platform/engine/Clock.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace platform {

namespace {
// Days from civil, after Howard Hinnant's public-domain algorithm.
std::int64_t daysFromCivil(int y, int m, int d) {
    // Years are counted from March, so January and February belong to the previous one and a leap
    // day falls at the year's end.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // belongs to era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: the 153/5 slope reproduces the 31 and 30 day months. 1 January gives
    // (153 * 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365. On the era's last day, 146096 - 100 + 4 - 1
    // = 145999 gives year 399; without the final term it would be 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return days[m - 1];
}

struct Token {
    char letter;
    int width;
};

// Splits a pattern position into a field token ("dd", "yyyy", ...) when one starts here.
std::optional<Token> tokenAt(std::string_view pattern, std::size_t i) {
    // Only these exact widths are fields, and case separates month from minute. A lone "d" or a
    // "yy" is treated as literal text.
    static const Token tokens[] = {{'y', 4}, {'d', 2}, {'M', 2}, {'H', 2}, {'m', 2}, {'s', 2}};
    for (auto t : tokens)
        if (pattern.substr(i, t.width) == std::string(t.width, t.letter))
            return t;
    return std::nullopt;
}
} // namespace

std::int64_t LocalDateTime::toSeconds() const {
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

LocalDateTime LocalDateTime::fromSeconds(std::int64_t seconds) {
    // Rounds down for times before 1970, so the rest is never negative: -1 gives day -1 and rest
    // 86399, which is 23:59:59 on the day before.
    std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    std::int64_t rest = seconds - days * 86400;
    LocalDateTime t;
    civilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

std::string LocalDateTime::format(std::string_view pattern) const {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        auto token = tokenAt(pattern, i);
        if (!token) {
            out += pattern[i++];
            continue;
        }
        int value = 0;
        switch (token->letter) {
        case 'y':
            value = year;
            break;
        case 'd':
            value = day;
            break;
        case 'M':
            value = month;
            break;
        case 'H':
            value = hour;
            break;
        case 'm':
            value = minute;
            break;
        case 's':
            value = second;
            break;
        }
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%0*d", token->width, value);
        out += buffer;
        i += token->width;
    }
    return out;
}

std::optional<LocalDateTime> LocalDateTime::parse(std::string_view text, std::string_view pattern) {
    // Fields absent from the pattern keep these values, so "HH:mm" yields a time on 1 January of
    // year 1, a date that passes the range check.
    LocalDateTime t{1, 1, 1, 0, 0, 0};
    std::size_t at = 0;
    for (std::size_t i = 0; i < pattern.size();) {
        auto token = tokenAt(pattern, i);
        if (!token) {
            if (at >= text.size() || text[at] != pattern[i])
                return std::nullopt;
            ++at;
            ++i;
            continue;
        }
        if (at + token->width > text.size())
            return std::nullopt;
        int value = 0;
        // Exactly the token's width in digits is required: "7" does not fit "dd", and signs or
        // spaces fail.
        for (int k = 0; k < token->width; ++k) {
            char c = text[at + k];
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        switch (token->letter) {
        case 'y':
            t.year = value;
            break;
        case 'd':
            t.day = value;
            break;
        case 'M':
            t.month = value;
            break;
        case 'H':
            t.hour = value;
            break;
        case 'm':
            t.minute = value;
            break;
        case 's':
            t.second = value;
            break;
        }
        at += token->width;
        i += token->width;
    }
    // Checked after the loop because the day's limit needs month and year, which may come later in
    // the pattern. The month test must precede daysInMonth(), which uses it as an index. Unread
    // trailing text also fails.
    if (at != text.size() || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > daysInMonth(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}

std::optional<LocalDateTime> LocalDateTime::parseIso(std::string_view text) {
    // A text without seconds fails this pattern and matches the shorter one, leaving second at 0.
    if (auto t = parse(text, "yyyy-MM-ddTHH:mm:ss"))
        return t;
    return parse(text, "yyyy-MM-ddTHH:mm");
}

LocalDateTime SystemClock::now() const {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // The reentrant call fills a local buffer instead of shared storage. Its years count from 1900
    // and its months from 0, hence the offsets in the result.
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

} // namespace platform
