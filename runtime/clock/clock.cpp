#include "runtime/clock/clock.h"

#include <time.h>

#include <cstdio>

#include "runtime/console/console.h"

namespace rt {

namespace {

struct tm local_now() {
    time_t t = Clock::to_time_t(console().now());
    struct tm lt{};
    localtime_r(&t, &lt);
    return lt;
}

std::string two(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", ((v % 100) + 100) % 100);
    return buf;
}

}  // namespace

DosDate today() {
    struct tm lt = local_now();
    return DosDate{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday};
}

DosTime time_now() {
    struct tm lt = local_now();
    return DosTime{lt.tm_hour, lt.tm_min, lt.tm_sec};
}

long seconds_since_midnight() {
    DosTime t = time_now();
    return t.hour * 3600L + t.minute * 60L + t.second;
}

std::string time_text() { return time_text(time_now()); }

std::string time_text(const DosTime& t) {
    return two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
}

std::string date_text() { return date_text(today()); }

std::string date_text(const DosDate& d) {
    // A zero part is an unset one (a file date without a date): blanks, not "00".
    // The year 2000 is not unset and shows as "00".
    auto part = [](int v) { return v == 0 ? std::string("  ") : two(v); };
    return part(d.month) + "/" + part(d.day) + "/" + part(d.year);
}

}  // namespace rt
