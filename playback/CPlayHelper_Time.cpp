// CPlayHelper: calendar arithmetic on KESTRA_SYSTEM_TIME.
//
// The leap-year rule is written out here rather than taken from QDate: the rulers and synchronous
// play count days the way the recordings' times were always counted (every fourth year before
// 1582, Gregorian from then on), and Qt 6 changed QDate to the proleptic Gregorian calendar.
#include "playback/CPlayHelper.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr unsigned int kGregorianFrom = 1582;

// Leap years in [0, nYear).
qint64 LeapYearsBefore(qint64 nYear)
{
    if (nYear <= kGregorianFrom)
        return (nYear + 3) / 4;
    auto gregorianUpTo = [](qint64 n) { return n / 4 - n / 100 + n / 400; };   // in [1, n]
    return (kGregorianFrom + 3) / 4 + gregorianUpTo(nYear - 1) - gregorianUpTo(kGregorianFrom - 1);
}

qint64 DaysBeforeYear(qint64 nYear)
{
    return nYear * 365 + LeapYearsBefore(nYear);
}

// Days of the months before nMonth in nYear (months past December count as December's end).
qint64 DaysBeforeMonth(unsigned int nYear, unsigned int nMonth)
{
    qint64 nDays = 0;
    for (unsigned int m = 1; m < nMonth && m <= 12; ++m)
        nDays += CPlayHelper::DaysInMonth(nYear, m);
    return nDays;
}

qint64 SecondOfDay(const KESTRA_SYSTEM_TIME &t)
{
    return qint64(t.dwHour) * 3600 + qint64(t.dwMin) * 60 + qint64(t.dwSec);
}

// Calendar days from the date of a to the date of b, for a not in a later year than b.
qint64 DayCount(const KESTRA_SYSTEM_TIME &a, const KESTRA_SYSTEM_TIME &b)
{
    return DaysBeforeYear(b.dwYear) - DaysBeforeYear(a.dwYear) - DaysBeforeMonth(a.dwYear, a.dwMon) - qint64(a.dwDay)
           + DaysBeforeMonth(b.dwYear, b.dwMon) + qint64(b.dwDay);
}

} // namespace

bool CPlayHelper::IsLeapYear(unsigned int nYear)
{
    if (nYear < kGregorianFrom)
        return nYear % 4 == 0;
    return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
}

int CPlayHelper::DaysInMonth(unsigned int nYear, unsigned int nMonth)
{
    if (nMonth < 1 || nMonth > 12)
        return 0;
    return nMonth == 2 && IsLeapYear(nYear) ? 29 : kMonthDays[nMonth - 1];
}

bool CPlayHelper::IsEarlier(const KESTRA_SYSTEM_TIME *pA, const KESTRA_SYSTEM_TIME *pB)
{
    if (!pA || !pB)
        return false;
    auto key = [](const KESTRA_SYSTEM_TIME &t) {
        return quint64(t.dwYear) * 10000000000ULL + quint64(t.dwMon) * 100000000ULL + quint64(t.dwDay) * 1000000ULL
               + quint64(t.dwHour) * 10000ULL + quint64(t.dwMin) * 100ULL + quint64(t.dwSec);
    };
    return key(*pA) < key(*pB);
}

bool CPlayHelper::AddTime(KESTRA_SYSTEM_TIME *pTime, int nField)
{
    if (!pTime)
        return false;
    KESTRA_SYSTEM_TIME &t = *pTime;
    switch (nField) {
    case 0: ++t.dwYear; break;
    case 1: ++t.dwMon; break;
    case 2: ++t.dwDay; break;
    case 3: ++t.dwHour; break;
    case 4: ++t.dwMin; break;
    case 5: ++t.dwSec; break;
    case 6: ++t.dwMs; break;
    default: return false;
    }
    // Each carry is tested once, from the smallest field up; a year or month step leaves the day
    // as it is, also past the end of a shorter month.
    if (t.dwMs == 1000) {
        t.dwMs = 0;
        ++t.dwSec;
    }
    if (t.dwSec == 60) {
        t.dwSec = 0;
        ++t.dwMin;
    }
    if (t.dwMin == 60) {
        t.dwMin = 0;
        ++t.dwHour;
    }
    if (t.dwHour == 24) {
        t.dwHour = 0;
        ++t.dwDay;
    }
    if (t.dwDay == unsigned(DaysInMonth(t.dwYear, t.dwMon)) + 1) {
        t.dwDay = 1;
        ++t.dwMon;
    }
    if (t.dwMon == 13) {
        t.dwMon = 1;
        ++t.dwYear;
    }
    return true;
}

qint64 CPlayHelper::DiffSeconds(const KESTRA_SYSTEM_TIME *pFrom, const KESTRA_SYSTEM_TIME *pTo)
{
    if (!pFrom || !pTo)
        return 0;
    // The day count runs forward over whole years; a later year on the left is the same span
    // the other way round.
    if (pFrom->dwYear > pTo->dwYear)
        return -DiffSeconds(pTo, pFrom);
    return DayCount(*pFrom, *pTo) * 86400 + SecondOfDay(*pTo) - SecondOfDay(*pFrom);
}

int CPlayHelper::DiffDays(const KESTRA_SYSTEM_TIME *pFrom, const KESTRA_SYSTEM_TIME *pTo)
{
    if (!pFrom || !pTo)
        return 0;
    const qint64 nDays = pFrom->dwYear > pTo->dwYear ? -DayCount(*pTo, *pFrom) : DayCount(*pFrom, *pTo);
    return int(std::clamp<qint64>(nDays, INT_MIN, INT_MAX));
}

qint64 CPlayHelper::GetTotalSeconds(const KESTRA_SYSTEM_TIME *pTime)
{
    if (!pTime)
        return 0;
    const KESTRA_SYSTEM_TIME stOrigin{1, 1, 1, 0, 0, 0, 0};
    return DiffSeconds(&stOrigin, pTime);
}

bool CPlayHelper::GetPrecentByGlobalTime(const KESTRA_SYSTEM_TIME *pCur, double *pdPrecent,
                                         const KESTRA_SYSTEM_TIME *pStart, const KESTRA_SYSTEM_TIME *pEnd)
{
    if (!pCur || !pdPrecent || !pStart || !pEnd)
        return false;
    if (!IsEarlier(pStart, pEnd) || !IsEarlier(pStart, pCur) || !IsEarlier(pCur, pEnd))
        return false;
    const qint64 nSpan = DiffSeconds(pStart, pEnd);
    if (nSpan == 0)
        return false;
    *pdPrecent = double(DiffSeconds(pStart, pCur)) / double(nSpan);
    return true;
}

bool CPlayHelper::GetGlobalTimeByPrecent(double dPrecent, KESTRA_SYSTEM_TIME *pOut,
                                         const KESTRA_SYSTEM_TIME *pStart, const KESTRA_SYSTEM_TIME *pEnd)
{
    if (!pOut || !pStart || !pEnd || !(dPrecent >= 0.0 && dPrecent <= 1.0))
        return false;
    if (!IsEarlier(pStart, pEnd))
        return false;
    const quint64 nSpan = quint64(DiffSeconds(pStart, pEnd));
    quint64 nOffset = quint64(std::trunc(dPrecent * double(nSpan)));
    KESTRA_SYSTEM_TIME t = *pStart;   // its millisecond stays
    // Day steps, then hours, minutes and seconds, each through the calendar's carries.
    const quint64 nDays = nOffset / 86400;
    nOffset %= 86400;
    for (quint64 i = 0; i < nDays; ++i)
        AddTime(&t, 2);
    for (quint64 i = 0, n = nOffset / 3600; i < n; ++i)
        AddTime(&t, 3);
    nOffset %= 3600;
    for (quint64 i = 0, n = nOffset / 60; i < n; ++i)
        AddTime(&t, 4);
    for (quint64 i = 0, n = nOffset % 60; i < n; ++i)
        AddTime(&t, 5);
    *pOut = t;
    return true;
}
