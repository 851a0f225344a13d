// Time of day and dates as DOS gives them, read through the console (virtual in tests).
#pragma once
#include <string>

namespace rt {

struct DosDate { int year = 0, month = 0, day = 0; };
struct DosTime { int hour = 0, minute = 0, second = 0; };

DosDate today();
DosTime time_now();
long seconds_since_midnight();

std::string time_text();                 // "HH:MM:SS" now
std::string time_text(const DosTime& t);
std::string date_text();                 // "MM/DD/YY" today
std::string date_text(const DosDate& d);  // a zero part shows as two blanks

}  // namespace rt
