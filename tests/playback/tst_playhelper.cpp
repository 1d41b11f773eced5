// CPlayHelper: the calendar arithmetic that synchronous play rests on, the common time range of
// several recordings, files and folders, free space, elided labels, code pages and key blocks, and
// the recording queries through the analysis and playback libraries.
#include "playback/CPlayHelper.h"

#include "engine/tools/EncryptRemux.h"
#include "tests/support/MediaFixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavutil/log.h>
}

#include <cmath>

// Lets a time travel in a QVariant, which addColumn and QFETCH need for their columns. It has to
// stand at global scope and before the first column of this type.
Q_DECLARE_METATYPE(KESTRA_SYSTEM_TIME)

namespace {

// "2012-02-28 23:59:59.999" (milliseconds optional).
KESTRA_SYSTEM_TIME T(const char *sz)
{
    // Zeroed first, so a text without milliseconds leaves dwMs at 0. The digits after the point
    // are read as a whole number, not as a fraction: ".5" would give 5 ms and not 500, so write
    // all three digits.
    KESTRA_SYSTEM_TIME t{};
    std::sscanf(sz, "%u-%u-%u %u:%u:%u.%u", &t.dwYear, &t.dwMon, &t.dwDay, &t.dwHour, &t.dwMin, &t.dwSec, &t.dwMs);
    return t;
}

// Times are compared as text, so a failing QCOMPARE prints both dates in readable form. The fields
// are printed as they stand with no calendar check, which lets a result such as 2013-02-31 be
// compared; a QDateTime could not hold it.
QString Text(const KESTRA_SYSTEM_TIME &t)
{
    return QString::asprintf("%04u-%02u-%02u %02u:%02u:%02u.%03u", t.dwYear, t.dwMon, t.dwDay, t.dwHour, t.dwMin,
                             t.dwSec, t.dwMs);
}

// Paths go to the fixture and the encrypt tool as std::string, in the encoding that QFile itself
// uses for file names.
std::string Str(const QString &s) { return QFile::encodeName(s).toStdString(); }

// 64 bits wide on purpose: 738897 * kDay is 63840700800, far past a 32-bit int.
constexpr qint64 kDay = 86400;

} // namespace

// Qt Test runs the private slots in the order declared and calls X_data() first to supply the rows
// of X(). The object lives for the whole run, so a recording made for one row is still there for
// later rows and slots.
class tst_PlayHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void LeapYears_data();
    void LeapYears();
    void AddTime_data();
    void AddTime();
    void IsEarlier_data();
    void IsEarlier();
    void DiffSeconds_data();
    void DiffSeconds();
    void PercentOfTime_data();
    void PercentOfTime();
    void TimeOfPercent_data();
    void TimeOfPercent();
    void NullTimes();
    void SyncTimeRange_data();
    void SyncTimeRange();

    void Paths_data();
    void Paths();
    void FileSizeAndExistence();
    void FreeSpace();
    void ElidedText();
    void CodePages();
    void KeyBlock_data();
    void KeyBlock();
    void RecordingQueries();

private:
    // Returns the path of a recording in m_dir, or an empty string if it could not be made.
    // nStartUtcMs is in milliseconds since the Unix epoch.
    QString MakeRecording(const QString &strName, qint64 nStartUtcMs, int nFrames);

    // Holds every file the tests write, and is deleted with its contents when the test object
    // goes.
    QTemporaryDir m_dir;
};

void tst_PlayHelper::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The tests hand over files that are no recordings at all; below this level libav's complaints
    // about such input would fill the test log. The setting holds for the whole process.
    av_log_set_level(AV_LOG_FATAL);
}

QString tst_PlayHelper::MakeRecording(const QString &strName, qint64 nStartUtcMs, int nFrames)
{
    const QString strPath = m_dir.filePath(strName);
    // The name alone decides whether a file is reused; start and frame count are not compared. A
    // name must therefore stand for one start and one length, as "sync-5.rec" does for an offset
    // of 5 s and 150 frames.
    if (QFile::exists(strPath))
        return strPath;
    fixture::VideoSpec spec;
    spec.strContainer = "rec-ts";
    spec.nFrames = nFrames;
    // This start is what GetFileTimeRange is expected to read back, so the time tests depend on
    // it.
    spec.nWallClockStartMs = nStartUtcMs;
    std::string strErr;
    return fixture::MakeVideo(Str(strPath), spec, &strErr) ? strPath : QString();
}

void tst_PlayHelper::LeapYears_data()
{
    QTest::addColumn<uint>("nYear");
    QTest::addColumn<bool>("bLeap");
    QTest::newRow("2024") << 2024u << true;
    QTest::newRow("2023") << 2023u << false;
    QTest::newRow("2000, divisible by 400") << 2000u << true;
    QTest::newRow("1900, divisible by 100") << 1900u << false;
    QTest::newRow("1600") << 1600u << true;
    QTest::newRow("1584, first Gregorian leap") << 1584u << true;
    QTest::newRow("1582") << 1582u << false;
    // Under the Gregorian rule 1500 and 1300 would be common years, being divisible by 100 but not
    // by 400. Before 1582 every fourth year counts as a leap year, so expected values for such
    // years can't be taken from QDate, which applies the Gregorian rule backwards.
    QTest::newRow("1500, Julian rule") << 1500u << true;
    QTest::newRow("1300, Julian rule") << 1300u << true;
    QTest::newRow("4") << 4u << true;
    QTest::newRow("1") << 1u << false;
}

void tst_PlayHelper::LeapYears()
{
    QFETCH(uint, nYear);
    QFETCH(bool, bLeap);
    QCOMPARE(CPlayHelper::IsLeapYear(nYear), bLeap);
    QCOMPARE(CPlayHelper::DaysInMonth(nYear, 2), bLeap ? 29 : 28);
    // The last millisecond of 28 February steps into the 29th only in a leap year.
    KESTRA_SYSTEM_TIME t{nYear, 2, 28, 23, 59, 59, 999};
    // Field 6 is the millisecond. One step from 23:59:59.999 has to carry through second, minute,
    // hour and day, and in a common year on into the month: 2023 gives 1 March, 2024 gives 29
    // February.
    QVERIFY(CPlayHelper::AddTime(&t, 6));
    QCOMPARE(Text(t), Text(KESTRA_SYSTEM_TIME{nYear, bLeap ? 2u : 3u, bLeap ? 29u : 1u, 0, 0, 0, 0}));
    // And a year's length follows.
    const KESTRA_SYSTEM_TIME a{nYear, 1, 1, 0, 0, 0, 0}, b{nYear + 1, 1, 1, 0, 0, 0, 0};
    QCOMPARE(CPlayHelper::DiffDays(&a, &b), bLeap ? 366 : 365);
}

void tst_PlayHelper::AddTime_data()
{
    // nField picks the field that is raised by one: 0 year, 1 month, 2 day, 3 hour, 4 minute, 5
    // second, 6 millisecond.
    QTest::addColumn<KESTRA_SYSTEM_TIME>("stFrom");
    QTest::addColumn<int>("nField");
    QTest::addColumn<QString>("strTo");     // empty: refused
    QTest::newRow("ms into a leap day") << T("2012-02-28 23:59:59.999") << 6 << "2012-02-29 00:00:00.000";
    QTest::newRow("ms into March") << T("2013-02-28 23:59:59.999") << 6 << "2013-03-01 00:00:00.000";
    QTest::newRow("ms into a new year") << T("2013-12-31 23:59:59.999") << 6 << "2014-01-01 00:00:00.000";
    // Raising the month carries only into the year, so the result can be a date that does not
    // exist. Callers that step by months have to expect 31 February here.
    QTest::newRow("month, day not clamped") << T("2013-01-31 08:00:00.000") << 1 << "2013-02-31 08:00:00.000";
    // The day is not clamped, but the day carry still runs: 29 February is one past 2025's February.
    QTest::newRow("year from a leap day") << T("2024-02-29 08:00:00.000") << 0 << "2025-03-01 08:00:00.000";
    // The counterpart of the row above: 30 lies within January of 2025, so no carry runs and only
    // the year changes.
    QTest::newRow("year, 30 January kept") << T("2024-01-30 08:00:00.000") << 0 << "2025-01-30 08:00:00.000";
    QTest::newRow("month into a new year") << T("2013-12-15 00:00:00.000") << 1 << "2014-01-15 00:00:00.000";
    QTest::newRow("day over 30 April") << T("2024-04-30 12:00:00.000") << 2 << "2024-05-01 12:00:00.000";
    QTest::newRow("day over 1900-02-28") << T("1900-02-28 00:00:00.000") << 2 << "1900-03-01 00:00:00.000";
    QTest::newRow("day over 2000-02-28") << T("2000-02-28 00:00:00.000") << 2 << "2000-02-29 00:00:00.000";
    QTest::newRow("hour over midnight") << T("2024-06-30 23:10:00.000") << 3 << "2024-07-01 00:10:00.000";
    QTest::newRow("minute") << T("2024-06-30 10:59:30.000") << 4 << "2024-06-30 11:00:30.000";
    // The carry runs through all the higher fields at once, and the 500 ms below the raised field
    // are kept.
    QTest::newRow("second out of year 1") << T("0001-12-31 23:59:59.500") << 5 << "0002-01-01 00:00:00.500";
    QTest::newRow("plain millisecond") << T("2024-06-30 10:00:00.041") << 6 << "2024-06-30 10:00:00.042";
    QTest::newRow("field 7") << T("2024-06-30 10:00:00.000") << 7 << "";
    QTest::newRow("field -1") << T("2024-06-30 10:00:00.000") << -1 << "";
}

void tst_PlayHelper::AddTime()
{
    QFETCH(KESTRA_SYSTEM_TIME, stFrom);
    QFETCH(int, nField);
    QFETCH(QString, strTo);
    KESTRA_SYSTEM_TIME t = stFrom;
    // The return value tells whether the field number was accepted. A refused call must leave the
    // time exactly as it was, which the next comparison checks.
    QCOMPARE(CPlayHelper::AddTime(&t, nField), !strTo.isEmpty());
    QCOMPARE(Text(t), strTo.isEmpty() ? Text(stFrom) : strTo);
}

void tst_PlayHelper::IsEarlier_data()
{
    QTest::addColumn<KESTRA_SYSTEM_TIME>("stA");
    QTest::addColumn<KESTRA_SYSTEM_TIME>("stB");
    QTest::addColumn<bool>("bAB");
    QTest::addColumn<bool>("bBA");
    // The order stops at whole seconds. Here .900 against .100 of the same second is earlier in
    // neither direction, so two times can count as equal although their milliseconds differ.
    QTest::newRow("same second, ms ignored") << T("2024-01-01 10:00:00.900") << T("2024-01-01 10:00:00.100") << false << false;
    QTest::newRow("one second") << T("2024-01-01 10:00:00.999") << T("2024-01-01 10:00:09.000") << true << false;
    QTest::newRow("over a year") << T("2023-12-31 23:59:59.000") << T("2024-01-01 00:00:00.000") << true << false;
    // A comparison of days before months would fail here, since 31 is greater than 1.
    QTest::newRow("month beats day") << T("2024-01-31 00:00:00.000") << T("2024-02-01 00:00:00.000") << true << false;
}

void tst_PlayHelper::IsEarlier()
{
    QFETCH(KESTRA_SYSTEM_TIME, stA);
    QFETCH(KESTRA_SYSTEM_TIME, stB);
    QFETCH(bool, bAB);
    QFETCH(bool, bBA);
    // Asked both ways round, because the order is strict: for equal times both answers are false,
    // and "not earlier" must not be read as "later".
    QCOMPARE(CPlayHelper::IsEarlier(&stA, &stB), bAB);
    QCOMPARE(CPlayHelper::IsEarlier(&stB, &stA), bBA);
}

void tst_PlayHelper::DiffSeconds_data()
{
    QTest::addColumn<KESTRA_SYSTEM_TIME>("stFrom");
    QTest::addColumn<KESTRA_SYSTEM_TIME>("stTo");
    QTest::addColumn<qint64>("nSeconds");
    QTest::addColumn<int>("nDays");
    // nDays counts changes of date, not spans of 24 hours: these two hours cross one midnight and
    // give 1.
    QTest::newRow("over a month end") << T("2014-02-28 23:00:00") << T("2014-03-01 01:00:00") << qint64(7200) << 1;
    // From 23:00 on the 28th to 23:00 on the 29th is 86400 s, and two more hours add 7200. Without
    // the leap day the result would be 7200 alone.
    QTest::newRow("over a leap day") << T("2024-02-28 23:00:00") << T("2024-03-01 01:00:00") << qint64(kDay + 7200) << 2;
    QTest::newRow("over a new year") << T("2013-12-31 23:59:59") << T("2014-01-01 00:00:01") << qint64(2) << 1;
    // The real gap is one millisecond, but the milliseconds are dropped from both times before
    // subtracting, which leaves a full second.
    QTest::newRow("milliseconds ignored") << T("2014-01-01 00:00:00.999") << T("2014-01-01 00:00:01.000") << qint64(1) << 0;
    // A second time that lies before the first gives negative seconds and negative days.
    QTest::newRow("same day, back") << T("2014-03-01 01:00:00") << T("2014-02-28 23:00:00") << qint64(-7200) << -1;
    QTest::newRow("into the year before") << T("2015-01-01 00:00:00") << T("2014-12-31 23:00:00") << qint64(-3600) << -1;
    QTest::newRow("year 1, one day") << T("0001-01-01 00:00:00") << T("0001-01-02 00:00:00") << kDay << 1;
    // Proleptic Gregorian counts 738885 days; the Julian rule before 1582 adds the leap days of
    // 100, 200, 300, 500, 600, 700, 900, 1000, 1100, 1300, 1400 and 1500.
    QTest::newRow("year 1 to 2024") << T("0001-01-01 00:00:00") << T("2024-01-01 00:00:00") << qint64(738897) * kDay << 738897;
    QTest::newRow("1900 to 1901") << T("1900-01-01 00:00:00") << T("1901-01-01 00:00:00") << 365 * kDay << 365;
    // From 30 December 23:59 to 1 January 23:59 is two full days, and 120 s more reach 00:01 on
    // the 2nd. The dates themselves are three apart.
    QTest::newRow("three days, times of day") << T("2024-12-30 23:59:00") << T("2025-01-02 00:01:00") << 2 * kDay + 120 << 3;
}

void tst_PlayHelper::DiffSeconds()
{
    QFETCH(KESTRA_SYSTEM_TIME, stFrom);
    QFETCH(KESTRA_SYSTEM_TIME, stTo);
    QFETCH(qint64, nSeconds);
    QFETCH(int, nDays);
    QCOMPARE(CPlayHelper::DiffSeconds(&stFrom, &stTo), nSeconds);
    QCOMPARE(CPlayHelper::DiffDays(&stFrom, &stTo), nDays);
    // Totals are counted from one common origin, so the difference of two totals has to agree with
    // DiffSeconds, also across 1582 where the leap rule changes.
    QCOMPARE(CPlayHelper::GetTotalSeconds(&stTo) - CPlayHelper::GetTotalSeconds(&stFrom), nSeconds);
    // The origin is midnight on 1 January of year 1, where the total is 0, so from there the total
    // is the difference itself. Only the date is tested: a new row starting on that day must start
    // at 00:00:00 for this to hold.
    if (stFrom.dwYear == 1 && stFrom.dwMon == 1 && stFrom.dwDay == 1)
        QCOMPARE(CPlayHelper::GetTotalSeconds(&stTo), nSeconds);
}

void tst_PlayHelper::PercentOfTime_data()
{
    QTest::addColumn<KESTRA_SYSTEM_TIME>("stCur");
    QTest::addColumn<KESTRA_SYSTEM_TIME>("stStart");
    QTest::addColumn<KESTRA_SYSTEM_TIME>("stEnd");
    // A fraction from 0 to 1, despite the name.
    QTest::addColumn<double>("dPercent");   // < 0: refused
    // The span is 86400 + 86399 = 172799 s, the divisor of the expected fractions below.
    const KESTRA_SYSTEM_TIME s = T("2014-03-01 00:00:00.000"), e = T("2014-03-02 23:59:59.000");
    QTest::newRow("about a quarter, whole seconds") << T("2014-03-01 11:59:59.750") << s << e << 43199.0 / 172799.0;
    QTest::newRow("over midnight") << T("2014-03-02 00:00:00.000") << s << e << 86400.0 / 172799.0;
    // Only times strictly between start and end are accepted, in whole seconds. Half a second
    // after the start still falls in the start's second and is refused.
    QTest::newRow("at start") << T("2014-03-01 00:00:00.500") << s << e << -1.0;
    QTest::newRow("at end") << e << s << e << -1.0;
    QTest::newRow("after end") << T("2014-03-03 00:00:00.000") << s << e << -1.0;
    QTest::newRow("start not before end") << T("2014-03-01 12:00:00.000") << e << s << -1.0;
}

void tst_PlayHelper::PercentOfTime()
{
    QFETCH(KESTRA_SYSTEM_TIME, stCur);
    QFETCH(KESTRA_SYSTEM_TIME, stStart);
    QFETCH(KESTRA_SYSTEM_TIME, stEnd);
    QFETCH(double, dPercent);
    // A value that no valid result can have, so a refused call that wrote to the output would
    // show.
    double d = -7;
    QCOMPARE(CPlayHelper::GetPrecentByGlobalTime(&stCur, &d, &stStart, &stEnd), dPercent >= 0);
    // Compared with a tolerance, since the result is a quotient of seconds. Over this span of
    // 172799 s, 1e-5 is about 1.7 s.
    if (dPercent >= 0)
        QVERIFY2(std::abs(d - dPercent) < 1e-5, qPrintable(QString::number(d, 'g', 12)));
    else
        QCOMPARE(d, -7.0);
}

void tst_PlayHelper::TimeOfPercent_data()
{
    QTest::addColumn<double>("dPercent");
    QTest::addColumn<KESTRA_SYSTEM_TIME>("stStart");
    QTest::addColumn<KESTRA_SYSTEM_TIME>("stEnd");
    QTest::addColumn<QString>("strTime");   // empty: refused
    const KESTRA_SYSTEM_TIME s = T("2014-03-01 00:00:00.000"), e = T("2014-03-01 23:59:59.000");
    // The span is 86399 s and half of it 43199.5; the fraction is cut off, not rounded, which
    // gives 43199 s or 11:59:59.
    QTest::newRow("half, truncated") << 0.5 << s << e << "2014-03-01 11:59:59.000";
    // Both ends are accepted in this direction, whereas GetPrecentByGlobalTime refuses the start
    // and the end. A fraction of 0 or 1 therefore can't be turned back from its time.
    QTest::newRow("zero") << 0.0 << s << e << "2014-03-01 00:00:00.000";
    QTest::newRow("one") << 1.0 << s << e << "2014-03-01 23:59:59.000";
    // The span is 259199 s, and half of it, cut to 129599, is one day and 43199 s. Added to the
    // start this lands on 29 February, with the start's 250 ms carried over.
    QTest::newRow("over a leap day, ms kept") << 0.5 << T("2024-02-28 00:00:00.250") << T("2024-03-01 23:59:59.000")
                                              << "2024-02-29 11:59:59.250";
    // 0.75 of 172799 s is 129599.25, cut to 129599: one day and 11:59:59 after the start.
    QTest::newRow("over a new year") << 0.75 << T("2023-12-31 00:00:00.000") << T("2024-01-01 23:59:59.000")
                                     << "2024-01-01 11:59:59.000";
    QTest::newRow("below 0") << -0.01 << s << e << "";
    QTest::newRow("above 1") << 1.01 << s << e << "";
    // NaN compares false with everything, so a check that only refuses values below 0 or above 1
    // would let it through.
    QTest::newRow("not a number") << std::nan("") << s << e << "";
    QTest::newRow("empty span") << 0.5 << s << s << "";
}

void tst_PlayHelper::TimeOfPercent()
{
    QFETCH(double, dPercent);
    QFETCH(KESTRA_SYSTEM_TIME, stStart);
    QFETCH(KESTRA_SYSTEM_TIME, stEnd);
    QFETCH(QString, strTime);
    // A date outside all the rows, so that a refused call can be seen to leave the output alone.
    KESTRA_SYSTEM_TIME t = T("1998-01-01 00:00:00.000");
    QCOMPARE(CPlayHelper::GetGlobalTimeByPrecent(dPercent, &t, &stStart, &stEnd), !strTime.isEmpty());
    QCOMPARE(Text(t), strTime.isEmpty() ? QString("1998-01-01 00:00:00.000") : strTime);
}

void tst_PlayHelper::NullTimes()
{
    KESTRA_SYSTEM_TIME t = T("2024-01-01 00:00:00");
    double d = 0;
    QVERIFY(!CPlayHelper::AddTime(nullptr, 2));
    QVERIFY(!CPlayHelper::IsEarlier(nullptr, &t));
    QVERIFY(!CPlayHelper::IsEarlier(&t, nullptr));
    // For a null time the result is 0, the same as for two equal times. A caller that must tell
    // the two apart has to check its pointers itself.
    QCOMPARE(CPlayHelper::DiffSeconds(nullptr, &t), qint64(0));
    QCOMPARE(CPlayHelper::DiffDays(&t, nullptr), 0);
    QCOMPARE(CPlayHelper::GetTotalSeconds(nullptr), qint64(0));
    QVERIFY(!CPlayHelper::GetPrecentByGlobalTime(&t, nullptr, &t, &t));
    QVERIFY(!CPlayHelper::GetPrecentByGlobalTime(&t, &d, nullptr, &t));
    QVERIFY(!CPlayHelper::GetGlobalTimeByPrecent(0.5, nullptr, &t, &t));
    QVERIFY(!CPlayHelper::GetGlobalTimeByPrecent(0.5, &t, &t, nullptr));
}

void tst_PlayHelper::SyncTimeRange_data()
{
    // Recordings of 150 frames at 25 fps (5.96 s from first to last frame), by start offset in
    // seconds from a fixed instant.
    QTest::addColumn<QList<int>>("lstStarts");
    QTest::addColumn<bool>("bOk");
    // Both indexes are -1 in refused rows; the test returns before it would use them.
    QTest::addColumn<int>("nEarliest");     // index of the file whose range is the earliest
    QTest::addColumn<int>("nLatest");
    QTest::newRow("overlapping") << QList<int>{0, 1} << true << 0 << 1;
    QTest::newRow("three, middle starts first") << QList<int>{1, 0, 2} << true << 1 << 2;
    // On a tie the file further down the list counts as both the earliest and the latest.
    QTest::newRow("equal starts: the later file") << QList<int>{0, 0} << true << 1 << 1;
    QTest::newRow("one file") << QList<int>{0} << true << 0 << 0;
    // The first file ends at 5.96 s and the second starts at 5 s, so they share almost a second.
    // Compared in whole seconds, however, the end and the start are both 5, which does not count
    // as overlap.
    QTest::newRow("touching at whole seconds") << QList<int>{0, 5} << false << -1 << -1;
    QTest::newRow("apart") << QList<int>{0, 10} << false << -1 << -1;
    // Two equal files are accepted above, so it is the number of files that is refused here and
    // not their times.
    QTest::newRow("17 files") << QList<int>(17, 0) << false << -1 << -1;
}

void tst_PlayHelper::SyncTimeRange()
{
    QFETCH(QList<int>, lstStarts);
    QFETCH(bool, bOk);
    QFETCH(int, nEarliest);
    QFETCH(int, nLatest);
    // The whole second matters: with it the last frame, 5.96 s after the start, falls in second 5
    // of the recording. A base with a fraction could push the end into the next second and break
    // the expected differences.
    constexpr qint64 kBaseMs = 1718323440000;   // a whole second
    QStringList lstPaths;
    // Equal offsets give equal names, so MakeRecording returns the same file again; the row of 17
    // lists one recording 17 times.
    for (int nStart : lstStarts) {
        lstPaths << MakeRecording(QString("sync-%1.rec").arg(nStart), kBaseMs + nStart * 1000, 150);
        QVERIFY(!lstPaths.last().isEmpty());
    }
    // Handed in as the starting value of both outputs, to show after a refusal that neither was
    // written.
    const FileTimeRange stUntouched{T("1998-01-01 00:00:00"), T("1998-01-01 00:00:00")};
    FileTimeRange stEarliest = stUntouched, stLatest = stUntouched;
    QList<FileTimeRange> lstRanges;
    QCOMPARE(CPlayHelper::GetSyncTimeRange(lstPaths, &stEarliest, &stLatest, lstRanges), bOk);
    QCOMPARE(lstRanges.size(), lstPaths.size());   // every file analysed and appended in order
    for (qsizetype i = 0; i < lstPaths.size(); ++i) {
        // Each file is analysed again on its own: the list must hold the same range that a single
        // query gives. This runs before bOk is looked at, because the list is filled for refused
        // sets as well.
        KESTRA_SYSTEM_TIME aRange[2];
        QVERIFY(CPlayHelper::GetFileTimeRange(lstPaths[i], aRange));
        QCOMPARE(Text(lstRanges[i].stStart), Text(aRange[0]));
        QCOMPARE(Text(lstRanges[i].stEnd), Text(aRange[1]));
    }
    if (!bOk) {
        QCOMPARE(Text(stEarliest.stStart), Text(stUntouched.stStart));
        QCOMPARE(Text(stLatest.stEnd), Text(stUntouched.stEnd));
        return;
    }
    QCOMPARE(Text(stEarliest.stStart), Text(lstRanges[nEarliest].stStart));
    QCOMPARE(Text(stLatest.stEnd), Text(lstRanges[nLatest].stEnd));
    // In every accepted row the earliest start is at offset 0, so the common span is the latest
    // start plus 5 whole seconds: {1, 0, 2} gives 7.
    QCOMPARE(CPlayHelper::DiffSeconds(&stEarliest.stStart, &stLatest.stEnd), qint64(lstStarts[nLatest] + 5));
}

void tst_PlayHelper::Paths_data()
{
    QTest::addColumn<QString>("strDir");
    QTest::addColumn<QString>("strName");
    QTest::addColumn<QString>("strJoined");
    QTest::newRow("no trailing separator") << "/srv/rec" << "cam 1.mp4" << "/srv/rec/cam 1.mp4";
    QTest::newRow("trailing separator") << "/srv/rec/" << "cam 1.mp4" << "/srv/rec/cam 1.mp4";
    QTest::newRow("root") << "/" << "a.mp4" << "/a.mp4";
    // The name may itself contain a folder; it is appended as it is and not reduced to its last
    // part.
    QTest::newRow("name with a folder, unchanged") << "/srv" << "rec/a.mp4" << "/srv/rec/a.mp4";
    // An empty folder or an empty name gives an empty result, never a half path such as
    // "/srv/rec/".
    QTest::newRow("empty name") << "/srv/rec" << "" << "";
    QTest::newRow("empty folder") << "" << "a.mp4" << "";
}

void tst_PlayHelper::Paths()
{
    QFETCH(QString, strDir);
    QFETCH(QString, strName);
    QFETCH(QString, strJoined);
    const QString strGot = CPlayHelper::JoinPath(strDir, strName);
    QCOMPARE(strGot, strJoined);
    if (strJoined.isEmpty())
        return;
    // The folder and name of the joined path take it apart again.
    QCOMPARE(CPlayHelper::GetFileName(strGot), QFileInfo(strName).fileName());
    // The folder keeps its trailing separator, so folder and name put together give the path
    // again: "/srv/rec/" and "cam 1.mp4". For a file in the root the folder is "/".
    QCOMPARE(CPlayHelper::GetFileDir(strGot), strGot.left(strGot.size() - QFileInfo(strName).fileName().size()));
    QVERIFY(CPlayHelper::GetFileDir(strGot).endsWith('/'));
    // Without a separator the folder is empty, unlike QFileInfo::path(), which would answer ".".
    QCOMPARE(CPlayHelper::GetFileDir("bare.mp4"), QString());
    QCOMPARE(CPlayHelper::GetFileDir(""), QString());
    QCOMPARE(CPlayHelper::GetFileName(""), QString());
}

void tst_PlayHelper::FileSizeAndExistence()
{
    // Past 4 GiB, as a sparse file: the size must not wrap at 32 bits.
    const QString strBig = m_dir.filePath("big.bin");
    // 5368721465 bytes; cut to 32 bits it would read 1073754169. The 5 is made 64 bits wide before
    // the shift, which would overflow an int.
    const qint64 nBig = (qint64(5) << 30) + 12345;
    {
        // The inner scope closes the file before its size is asked for.
        QFile f(strBig);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(nBig));
    }
    quint64 nSize = 7;
    QVERIFY(CPlayHelper::GetFileSize(strBig, &nSize));
    QCOMPARE(nSize, quint64(nBig));

    nSize = 7;
    QVERIFY(!CPlayHelper::GetFileSize(m_dir.filePath("missing.bin"), &nSize));
    QVERIFY(!CPlayHelper::GetFileSize("", &nSize));
    QVERIFY(!CPlayHelper::GetFileSize(strBig, nullptr));
    // Covers both refusals above that were given a valid output: a missing file and an empty path
    // leave it unchanged.
    QCOMPARE(nSize, quint64(7));

    bool bExist = false;
    QVERIFY(CPlayHelper::IsFileExist(strBig, &bExist));
    QVERIFY(bExist);
    // The return value says whether the question could be answered, bExist what the answer is. A
    // missing file is a successful call with the answer false.
    QVERIFY(CPlayHelper::IsFileExist(m_dir.filePath("missing.bin"), &bExist));
    QVERIFY(!bExist);
    bExist = true;
    QVERIFY(!CPlayHelper::IsFileExist("", &bExist));
    QVERIFY(!CPlayHelper::IsFileExist(strBig, nullptr));
    QVERIFY(bExist);
}

void tst_PlayHelper::FreeSpace()
{
    const QString strDir = m_dir.path();
    quint64 nFree = 0;
    QVERIFY(CPlayHelper::GetDiskFreeSpace(strDir, &nFree));
    // Other programs write meanwhile: the same volume within a margin.
    const qint64 nMargin = qint64(256) << 20;
    // Both values are made signed before subtracting. As unsigned numbers a slightly smaller first
    // value would wrap round to a huge difference.
    QVERIFY(std::abs(qint64(nFree) - QStorageInfo(strDir).bytesAvailable()) < nMargin);

    // An output folder made only when writing starts: the volume of the folder above it.
    quint64 nFreeNew = 0;
    // None of the three folders exists, so the query has to climb to the nearest one that does,
    // strDir, and must not create any on the way.
    QVERIFY(CPlayHelper::GetDiskFreeSpace(strDir + "/not/made/yet/clip.mp4", &nFreeNew));
    QVERIFY(std::abs(qint64(nFreeNew) - qint64(nFree)) < nMargin);
    QVERIFY(!QFileInfo::exists(strDir + "/not"));

    nFree = 7;
    QVERIFY(!CPlayHelper::GetDiskFreeSpace("", &nFree));
    QVERIFY(!CPlayHelper::GetDiskFreeSpace(strDir, nullptr));
    QCOMPARE(nFree, quint64(7));
}

void tst_PlayHelper::ElidedText()
{
    QLabel label;
    label.resize(140, 20);
    const QString strLong = "camera-entrance-north-2024-06-14-000405-to-2024-06-14-010405.mp4";
    QVERIFY(CPlayHelper::SetElidedText(&label, strLong));
    const QString strShown = label.text();
    // The text is cut in the middle and marked with an ellipsis, so both the start of the name and
    // its extension stay readable.
    QVERIFY(strShown.contains(QChar(0x2026)));
    QVERIFY(strShown.startsWith("cam"));
    QVERIFY(strShown.endsWith(".mp4"));
    QVERIFY(QFontMetrics(label.font()).horizontalAdvance(strShown) <= 140);

    // A file name may look like markup. With QLabel's default format this one would be shown as a
    // bold "a.mp4"; plain text shows it letter by letter.
    QVERIFY(CPlayHelper::SetElidedText(&label, "<b>a.mp4</b>"));
    QCOMPARE(label.text(), QString("<b>a.mp4</b>"));
    QCOMPARE(label.textFormat(), Qt::PlainText);
    QVERIFY(!CPlayHelper::SetElidedText(nullptr, strLong));
}

void tst_PlayHelper::CodePages()
{
    const QString str = QString::fromUtf8("录像 cam");
    const QByteArray baUtf8 = str.toUtf8();
    ushort aWide[8];
    // Filled with a value other than zero, so the terminating zero that fromUtf16 stops at can
    // only come from the call.
    std::fill(std::begin(aWide), std::end(aWide), ushort(0xFFFF));
    // The size is counted in 16-bit units including the zero: the 10 UTF-8 bytes become 6 units,
    // so 7 are needed.
    QVERIFY(CPlayHelper::MultiByteToWide(baUtf8.constData(), aWide, int(str.size()) + 1));
    QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t *>(aWide)), str);
    QVERIFY(!CPlayHelper::MultiByteToWide(baUtf8.constData(), aWide, int(str.size())));   // no room for the zero
    QVERIFY(!CPlayHelper::MultiByteToWide(nullptr, aWide, 8));
    QVERIFY(!CPlayHelper::MultiByteToWide(baUtf8.constData(), aWide, 0));

    const std::wstring strWide = str.toStdWString();
    char aBytes[16];
    // Here the size counts bytes, again including the zero: 11 for this text. One less is refused
    // below, not cut short.
    QVERIFY(CPlayHelper::WideToMultiByte(strWide.c_str(), aBytes, int(baUtf8.size()) + 1));
    QCOMPARE(QByteArray(aBytes), baUtf8);
    QVERIFY(!CPlayHelper::WideToMultiByte(strWide.c_str(), aBytes, int(baUtf8.size())));
    QVERIFY(!CPlayHelper::WideToMultiByte(nullptr, aBytes, 16));
}

void tst_PlayHelper::KeyBlock_data()
{
    QTest::addColumn<QString>("strKey");
    QTest::addColumn<QByteArray>("baBlock");   // empty: refused
    // Shorter keys are filled up with zero bytes to the full 16.
    QTest::newRow("ascii") << "abc" << QByteArray("abc").leftJustified(16, '\0');
    // A key of 16 bytes fills the block with no terminating zero, so the block must never be read
    // as a C string.
    QTest::newRow("16 characters") << "0123456789abcdef" << QByteArray("0123456789abcdef");
    QTest::newRow("17 characters") << "0123456789abcdefg" << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
    // The block holds GB18030 bytes, two for each of these characters, where UTF-8 would take
    // three.
    QTest::newRow("GB18030 bytes") << QString::fromUtf8("中文") << QByteArray("\xd6\xd0\xce\xc4").leftJustified(16, '\0');
    QTest::newRow("8 Chinese characters: 16 bytes") << QString::fromUtf8("中文中文中文中文")
                                     << QByteArray("\xd6\xd0\xce\xc4\xd6\xd0\xce\xc4\xd6\xd0\xce\xc4\xd6\xd0\xce\xc4");
    // 18 bytes: refused, never cut (two such keys differing in the last character would match).
    QTest::newRow("9 Chinese characters") << QString::fromUtf8("中文中文中文中文中") << QByteArray();
    // Only 16 characters, but 17 bytes: the limit applies to the encoded bytes and not to the
    // length of the text.
    QTest::newRow("15 ASCII and one Chinese: 17 bytes") << QString::fromUtf8("0123456789abcde中") << QByteArray();
}

void tst_PlayHelper::KeyBlock()
{
    QFETCH(QString, strKey);
    QFETCH(QByteArray, baBlock);
    char aBlock[16];
    // Differs from the zero padding, so the test sees both that the padding is written and that a
    // refused key leaves the block alone.
    std::fill(std::begin(aBlock), std::end(aBlock), '\x55');
    QCOMPARE(CPlayHelper::GetKeyBlock(strKey, aBlock), !baBlock.isEmpty());
    QCOMPARE(QByteArray(aBlock, 16), baBlock.isEmpty() ? QByteArray(16, '\x55') : baBlock);
    // The encrypt tool turns a typed key into the same block, so its files open with that key.
    lumivue::KeyBlock toolBlock{};
    // The tool is given the text as UTF-8, so it has to convert to GB18030 itself to reach the
    // same bytes. A change to either conversion alone would make encrypted files unreadable with
    // the typed key.
    const bool bTool = lumivue::KeyBlockFromText(strKey.toStdString(), &toolBlock, nullptr) == lumivue::EncryptStatus::Ok;
    QCOMPARE(bTool, !baBlock.isEmpty());
    if (bTool)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(toolBlock.data()), 16), baBlock);
}

void tst_PlayHelper::RecordingQueries()
{
    constexpr qint64 kStartMs = 1718323445000;
    const QString strRec = MakeRecording("query.rec", kStartMs, 75);
    QVERIFY(!strRec.isEmpty());
    const QString strText = m_dir.filePath("query.txt");
    {
        QFile f(strText);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a recording\n");
    }
    fixture::VideoSpec spec;
    const QString strClear = m_dir.filePath("query-clear.mp4");
    QVERIFY(fixture::MakeVideo(Str(strClear), spec));
    const QString strEnc = m_dir.filePath("query-enc.mp4");
    lumivue::KeyBlock block{};
    QCOMPARE(lumivue::KeyBlockFromText("query", &block, nullptr), lumivue::EncryptStatus::Ok);
    // The encrypted file is made from the clear one, so the two differ only by the encryption and
    // any difference in the answers below comes from it.
    QCOMPARE(lumivue::EncryptRecording(Str(strClear), Str(strEnc), block, nullptr), lumivue::EncryptStatus::Ok);

    KESTRA_SYSTEM_TIME aRange[2] = {T("1998-01-01 00:00:00"), T("1998-01-01 00:00:00")};
    QVERIFY(CPlayHelper::GetFileTimeRange(strRec, aRange));
    // Read in local time, because the range is given in local time although the recording's start
    // was set in UTC.
    const QDateTime dtStart = QDateTime::fromMSecsSinceEpoch(kStartMs);
    QCOMPARE(Text(aRange[0]), dtStart.toString("yyyy-MM-dd HH:mm:ss.zzz"));
    // The range ends at the start of the last frame, not at the end of its display: 74 steps of 40
    // ms give 2.96 s for 75 frames, not 3 s.
    QCOMPARE(Text(aRange[1]), dtStart.addMSecs(74 * 40).toString("yyyy-MM-dd HH:mm:ss.zzz"));
    QVERIFY(!CPlayHelper::GetFileTimeRange(strRec, nullptr));
    KESTRA_SYSTEM_TIME aUntouched[2] = {T("1998-01-01 00:00:00"), T("1998-01-01 00:00:00")};
    QVERIFY(!CPlayHelper::GetFileTimeRange(strText, aUntouched));
    QCOMPARE(aUntouched[0].dwYear, 1998u);

    bool bEncrypted = false;
    QVERIFY(CPlayHelper::IsFileEncrypted(strEnc, &bEncrypted));
    QVERIFY(bEncrypted);
    QVERIFY(CPlayHelper::IsFileEncrypted(strClear, &bEncrypted));
    QVERIFY(!bEncrypted);
    // Set to true so that the write on failure can be seen. This output differs from the time
    // range above, which a failed call leaves alone.
    bEncrypted = true;
    QVERIFY(!CPlayHelper::IsFileEncrypted(strText, &bEncrypted));
    QVERIFY(!bEncrypted);   // written although the analysis failed
    QVERIFY(!CPlayHelper::IsFileEncrypted("", &bEncrypted));
    QVERIFY(!CPlayHelper::IsFileEncrypted(strEnc, nullptr));

    QVERIFY(CPlayHelper::IsFilePlayable(strRec));
    QVERIFY(CPlayHelper::IsFilePlayable(strClear));
    QVERIFY(!CPlayHelper::IsFilePlayable(strEnc));   // no key was set on the temporary port
    QVERIFY(!CPlayHelper::IsFilePlayable(strText));
    QVERIFY(!CPlayHelper::IsFilePlayable(""));

    // Refused before any file manager is asked.
    QVERIFY(!CPlayHelper::ShowInFolder(m_dir.filePath("missing.mp4")));
    QVERIFY(!CPlayHelper::OpenFolder(m_dir.filePath("missing")));
    QVERIFY(!CPlayHelper::OpenFolder(""));
}

// QLabel needs a QApplication, which this macro creates when the test is built with Qt Widgets;
// the guiless variant would not do.
QTEST_MAIN(tst_PlayHelper)
#include "tst_playhelper.moc"
