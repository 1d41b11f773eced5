// The main window's work queue on its own: the steps of lists, drops and the saved playlist, the
// windows later requests and opens take from them, and what each window waits for (the list's
// search, an entry's check, a stop during it). Each row is a short script of calls and what they
// said; the queue's steps are written out after it.
#include "app/COpenQueue.h"

#include <QtTest>

namespace {

// Only the path is set; the other fields keep what OpenInfo gives them by default. The scripts
// tell requests apart by path alone, so a path like "a" is enough and no file has to exist.
OpenInfo Request(const QString &strPath)
{
    OpenInfo st;
    st.FilePath = strPath;
    return st;
}

// Keeps the order of the words, which matters because a drop's index and window both follow it: in
// "drop a b", b becomes index 1 and opens in window 1.
QList<OpenInfo> Requests(const QStringList &lstPaths)
{
    QList<OpenInfo> lst;
    for (const QString &strPath : lstPaths)
        lst << Request(strPath);
    return lst;
}

// kind:path, [index] for a drop's steps, @window when it has one, #request.
QString StepText(const COpenQueue::Step &st)
{
    // The texts are picked by the numeric value of eKind, so their order must match the enum's. A
    // kind added to the enum needs its text here at the same place, or the lookup names the wrong
    // kind or reads past the array.
    static const char *const s_aszKind[] = {"file", "entry", "open", "saved"};
    // The arg calls below work on their own short pieces and are then appended, so a percent sign
    // in a path is never taken for a placeholder.
    QString str = QLatin1String(s_aszKind[st.eKind]) + QLatin1Char(':') + st.stRequest.FilePath;
    // The index is written for the two drop kinds only. The second entry of request 1 gives
    // "entry:b[1]#1" when it is listed and "open:b[1]@1#1" when it is opened, so a row shows that
    // both steps mean the same entry.
    if (st.eKind == COpenQueue::Step::DropEntry || st.eKind == COpenQueue::Step::DropOpen)
        str += QStringLiteral("[%1]").arg(st.nIndex);
    // A negative window means the step opens nothing by itself, and the text then has no @ part.
    // Window 0 is a real window and has to show as "@0".
    if (st.nWnd >= 0)
        str += QStringLiteral("@%1").arg(st.nWnd);
    return str + QStringLiteral("#%1").arg(st.nRequest);
}

QString YesNo(bool b)
{
    return b ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

// Qt Test pairs Steps with Steps_data and Windows with Windows_data by name, and calls the slot
// once for each row. Each call makes its own COpenQueue, so request numbers and tickets start at 1
// again and no row depends on another.
class tst_OpenQueue : public QObject
{
    Q_OBJECT

private slots:
    void Steps_data();
    void Steps();
    void Windows_data();
    void Windows();
    void DropSharesItsProgress();
};

// Script words: "open a b" and "add a b" (a list with and without its opens), "drop a b",
// "saved a b", "gate N" (an open of window N from outside the list), "stepgate N" (the same from
// inside a step), "end R" (the full playlist ends request R), "take" (the front step), "list N"
// (the entry steps, with room for N entries), "clear", "post" / "posted" (a step posted for the
// next turn, and its turn come), "instep" / "outstep", "canrun", "front R" (the front step is of
// request R).
void tst_OpenQueue::Steps_data()
{
    // The column names must match the QFETCH names in Steps, and each row streams its lists in
    // this order: the script, what the calls answered, and the steps left at the end. Words
    // without an answer, such as "gate" or "clear", add nothing to the second list. An empty third
    // list says that the queue must end up empty.
    QTest::addColumn<QStringList>("lstScript");
    QTest::addColumn<QStringList>("lstSaid");
    QTest::addColumn<QStringList>("lstLeft");

    QTest::newRow("a list opens its k-th file in window k")
        << QStringList{"open a b c"} << QStringList{"#1"} << QStringList{"file:a@0#1", "file:b@1#1", "file:c@2#1"};
    QTest::newRow("added files are only listed")
        << QStringList{"add a b"} << QStringList{"#1"} << QStringList{"file:a#1", "file:b#1"};
    // The windows run from 0 to 15. Of the 18 files f15 gets the last one, and f16 and f17 stay in
    // the queue as files that are only listed. The 14 takes move f0 to f13 into the answers, which
    // leaves the steps around the limit for the last list.
    QTest::newRow("sixteen windows at the most")
        << QStringList{"open f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 f10 f11 f12 f13 f14 f15 f16 f17", "take", "take", "take", "take",
                       "take", "take", "take", "take", "take", "take", "take", "take", "take", "take"}
        << QStringList{"#1", "file:f0@0#1", "file:f1@1#1", "file:f2@2#1", "file:f3@3#1", "file:f4@4#1", "file:f5@5#1",
                       "file:f6@6#1", "file:f7@7#1", "file:f8@8#1", "file:f9@9#1", "file:f10@10#1", "file:f11@11#1",
                       "file:f12@12#1", "file:f13@13#1"}
        << QStringList{"file:f14@14#1", "file:f15@15#1", "file:f16#1", "file:f17#1"};
    // The second list opens two files, so it claims windows 0 and 1. The steps of a and b lose
    // their window but stay in the queue and are still listed, while c keeps window 2, which
    // nobody else asked for.
    QTest::newRow("a later list takes the windows it opens from an earlier one")
        << QStringList{"open a b c", "open d e"} << QStringList{"#1", "#2"}
        << QStringList{"file:a#1", "file:b#1", "file:c@2#1", "file:d@0#2", "file:e@1#2"};
    QTest::newRow("a later list that only adds takes no window")
        << QStringList{"open a b", "add c d"} << QStringList{"#1", "#2"}
        << QStringList{"file:a@0#1", "file:b@1#1", "file:c#2", "file:d#2"};
    // All entry steps come before the first open step, so each entry is listed before anything of
    // the drop opens. Two entries make four steps, and only the open steps carry a window.
    QTest::newRow("a drop lists every entry, then opens them in the windows of their order")
        << QStringList{"drop a b"} << QStringList{"#1"}
        << QStringList{"entry:a[0]#1", "entry:b[1]#1", "open:a[0]@0#1", "open:b[1]@1#1"};
    QTest::newRow("a drop of several takes its windows from a list")
        << QStringList{"open a b c", "drop d e"} << QStringList{"#1", "#2"}
        << QStringList{"file:a#1", "file:b#1", "file:c@2#1", "entry:d[0]#2", "entry:e[1]#2", "open:d[0]@0#2",
                       "open:e[1]@1#2"};
    // Here window 0 appears twice, at a and at the drop's open step. With a single entry that
    // number is no claim on window 0, so a must keep it, unlike in the row above with two entries.
    QTest::newRow("a drop of one goes to the selected window and takes none from a list")
        << QStringList{"open a b", "drop c"} << QStringList{"#1", "#2"}
        << QStringList{"file:a@0#1", "file:b@1#1", "entry:c[0]#2", "open:c[0]@0#2"};
    // The open step of a stays in the queue without a window instead of being removed. The code
    // that runs the steps therefore has to expect an open step with no window.
    QTest::newRow("a list takes the windows from a drop's opens")
        << QStringList{"drop a b", "open c"} << QStringList{"#1", "#2"}
        << QStringList{"entry:a[0]#1", "entry:b[1]#1", "open:a[0]#1", "open:b[1]@1#1", "file:c@0#2"};
    QTest::newRow("the saved playlist is listed as saved, in front of what comes after it")
        << QStringList{"saved a b", "open c"} << QStringList{"#1", "#2"}
        << QStringList{"saved:a#1", "saved:b#1", "file:c@0#2"};
    QTest::newRow("an open from outside takes its window from a list")
        << QStringList{"open a b c", "gate 1"} << QStringList{"#1"} << QStringList{"file:a@0#1", "file:b#1", "file:c@2#1"};
    // Same outcome as when a later list takes the window: only the step that held window 0 loses
    // it, and b keeps window 1.
    QTest::newRow("an open from outside takes its window from a drop's opens")
        << QStringList{"drop a b", "gate 0"} << QStringList{"#1"}
        << QStringList{"entry:a[0]#1", "entry:b[1]#1", "open:a[0]#1", "open:b[1]@1#1"};
    // The second list has already taken window 0 from a. The open inside the step must leave c
    // with window 0, since it is the list's own. The "gate 5" after it does count as an open from
    // outside, but no step holds window 5.
    QTest::newRow("the list's own open inside a step takes nothing")
        << QStringList{"open a b", "open c", "stepgate 0", "gate 5"} << QStringList{"#1", "#2"}
        << QStringList{"file:a#1", "file:b@1#1", "file:c@0#2"};
    // -1 and 16 are the values just outside the range 0 to 15 at either end.
    QTest::newRow("an open of a window outside the grid changes nothing")
        << QStringList{"open a", "gate -1", "gate 16"} << QStringList{"#1"} << QStringList{"file:a@0#1"};
    // Ending request 2 removes its entry steps but keeps its two open steps, as entries listed
    // before the playlist was full can still be opened. Request 1 is a plain list whose steps both
    // list and open, so they go completely. Request 3 is untouched.
    QTest::newRow("the full playlist ends its request only, and a drop still opens what it listed")
        << QStringList{"open a b", "drop c d", "add e", "end 2", "end 1"} << QStringList{"#1", "#2", "#3"}
        << QStringList{"open:c[0]@0#2", "open:d[1]@1#2", "file:e#3"};
    // After the fourth take the queue is empty, and asking whether its front is of request 2 must
    // answer no instead of failing.
    QTest::newRow("the steps come off in order")
        << QStringList{"add a", "drop b", "take", "front 2", "take", "take", "take", "front 2"}
        << QStringList{"#1", "#2", "file:a#1", "yes", "entry:b[0]#2", "open:b[0]@0#2", "none", "no"}
        << QStringList{};
    // The room of 3 is used up by a, b and c, so d is refused and stays. The open steps of the
    // drop are passed over and keep their order and windows. The file a has no window here because
    // the drop of two took window 0.
    QTest::newRow("a save lists what waits, while there is room, and keeps the opens")
        << QStringList{"open a", "drop b c", "saved d", "list 3"}
        << QStringList{"#1", "#2", "#3", "file:a#1", "entry:b[0]#2", "entry:c[1]#2"}
        << QStringList{"open:b[0]@0#2", "open:c[1]@1#2", "saved:d#3"};
    QTest::newRow("a save with room for all")
        << QStringList{"add a", "saved b", "list 10"} << QStringList{"#1", "#2", "file:a#1", "saved:b#2"}
        << QStringList{};
    QTest::newRow("a save without room lists nothing")
        << QStringList{"add a", "list 0"} << QStringList{"#1"} << QStringList{"file:a#1"};
    // The third request is #3, not #1, so a request number kept from before the clearing can't
    // match a new request.
    QTest::newRow("clearing drops every step, and the serial goes on")
        << QStringList{"open a", "drop b", "clear", "add c"} << QStringList{"#1", "#2", "#3"}
        << QStringList{"file:c#3"};
    // The first post is refused because the queue is empty. Once one is accepted, a step can't run
    // at once and a second post is refused until the posted turn has come. Posting takes no step
    // itself, so a is still there at the end.
    QTest::newRow("one post at a time, and only while steps wait")
        << QStringList{"post", "canrun", "add a", "post", "canrun", "post", "posted", "canrun", "post"}
        << QStringList{"no", "yes", "#1", "yes", "no", "no", "yes", "yes"} << QStringList{"file:a#1"};
    QTest::newRow("no step runs at once inside a step")
        << QStringList{"instep", "canrun", "outstep", "canrun"} << QStringList{"no", "yes"} << QStringList{};
}

// Runs one script against a new queue, collecting the answers in order, and compares them before
// the steps that are left. A row with a wrong answer therefore fails on the answers first.
void tst_OpenQueue::Steps()
{
    QFETCH(QStringList, lstScript);
    QFETCH(QStringList, lstSaid);
    QFETCH(QStringList, lstLeft);
    COpenQueue queue;
    QStringList lstOut;
    for (const QString &strLine : std::as_const(lstScript)) {
        QStringList lstWords = strLine.split(QLatin1Char(' '));
        const QString strOp = lstWords.takeFirst();
        // Read for every word, also where the argument is a path; toInt then gives 0, which those
        // branches don't use. Words without an argument get 0 as well.
        const int nArg = lstWords.isEmpty() ? 0 : lstWords.first().toInt();
        if (strOp == QLatin1String("open") || strOp == QLatin1String("add"))
            lstOut << QStringLiteral("#%1").arg(queue.AddFileList(lstWords, strOp == QLatin1String("open")));
        else if (strOp == QLatin1String("drop"))
            lstOut << QStringLiteral("#%1").arg(queue.AddDrop(Requests(lstWords), true, QPoint()));
        else if (strOp == QLatin1String("saved"))
            lstOut << QStringLiteral("#%1").arg(queue.AddSavedEntries(Requests(lstWords)));
        else if (strOp == QLatin1String("gate"))
            queue.OpenInWnd(nArg);
        else if (strOp == QLatin1String("stepgate")) {
            // The flag is set for this one call and cleared again, so the words after it in the
            // script count as coming from outside a step.
            queue.SetInStep(true);
            queue.OpenInWnd(nArg);
            queue.SetInStep(false);
        } else if (strOp == QLatin1String("end"))
            queue.EndRequest(quint64(nArg));
        else if (strOp == QLatin1String("take"))
            lstOut << (queue.IsEmpty() ? QStringLiteral("none") : StepText(queue.TakeFront()));
        else if (strOp == QLatin1String("front"))
            lstOut << YesNo(queue.FrontIsOf(quint64(nArg)));
        else if (strOp == QLatin1String("list")) {
            // Counts down in the callback. Returning true takes the step out of the queue,
            // returning false leaves it there, so a step is written to the answers only when it is
            // really taken.
            int nRoom = nArg;
            queue.TakeEntrySteps([&](const COpenQueue::Step &st) {
                if (nRoom <= 0)
                    return false;
                --nRoom;
                lstOut << StepText(st);
                return true;
            });
        } else if (strOp == QLatin1String("clear"))
            queue.ClearSteps();
        else if (strOp == QLatin1String("post"))
            lstOut << YesNo(queue.BeginPost());
        else if (strOp == QLatin1String("posted"))
            queue.EndPost();
        else if (strOp == QLatin1String("instep"))
            queue.SetInStep(true);
        else if (strOp == QLatin1String("outstep"))
            queue.SetInStep(false);
        else if (strOp == QLatin1String("canrun"))
            lstOut << YesNo(queue.CanRunStepNow());
        else
            QFAIL(qPrintable(QStringLiteral("unknown script word: ") + strOp));
    }
    QCOMPARE(lstOut, lstSaid);
    // The rest is emptied through TakeFront, the same way the "take" word does it, so this checks
    // the order of the steps as well as which are left.
    QStringList lstSteps;
    while (!queue.IsEmpty())
        lstSteps << StepText(queue.TakeFront());
    QCOMPARE(lstSteps, lstLeft);
}

// Script words: "check N" (a new check for window N; checks are named c1, c2... in order),
// "current cK", "endcheck cK", "renew cK", "checking N", "pending", "stop N" (a stop of window N),
// "takestop N", "gate N", "advance N path" (the list's search tries path in window N),
// "takeadvance N", "back cK" (the check came back from its worker), "hold", "release",
// "takeback", "ticket cK".
void tst_OpenQueue::Windows_data()
{
    // There is no column for leftover steps here: these scripts add no lists or drops, and all
    // that is checked comes from the answers.
    QTest::addColumn<QStringList>("lstScript");
    QTest::addColumn<QStringList>("lstSaid");

    QTest::newRow("a window waits for its check until the check ends")
        << QStringList{"pending", "check 3", "checking 3", "checking 2", "pending", "current c1", "endcheck c1",
                       "checking 3", "pending", "endcheck c1"}
        << QStringList{"no", "yes", "no", "yes", "yes", "yes", "no", "no", "no"};
    QTest::newRow("tickets go up across windows")
        << QStringList{"check 0", "check 5", "check 0", "ticket c1", "ticket c2", "ticket c3"}
        << QStringList{"1", "2", "3"};
    // Ending the replaced check c1 answers no and must not end the wait of window 2, which now
    // belongs to c2. A worker that comes back late with an old check thus can't release the
    // window.
    QTest::newRow("a later check of the window replaces the earlier one")
        << QStringList{"check 2", "check 2", "current c1", "current c2", "endcheck c1", "checking 2", "endcheck c2",
                       "checking 2"}
        << QStringList{"no", "yes", "no", "yes", "yes", "no"};
    QTest::newRow("checks of other windows stand side by side")
        << QStringList{"check 1", "check 2", "endcheck c1", "current c2", "pending"}
        << QStringList{"yes", "yes", "yes"};
    QTest::newRow("an open of the window replaces its check")
        << QStringList{"check 4", "gate 4", "current c1", "endcheck c1", "pending"} << QStringList{"no", "no", "no"};
    QTest::newRow("an open of another window leaves the check")
        << QStringList{"check 4", "gate 5", "current c1"} << QStringList{"yes"};
    // Renewing works on a check that has ended and on one that a later check replaced. The second
    // renewal makes c1 current again and c2 outdated, so window 6 still waits for just one check.
    QTest::newRow("a renewed check is waited for again, also after a later one")
        << QStringList{"check 6", "endcheck c1", "renew c1", "current c1", "check 6", "renew c1", "current c1",
                       "current c2"}
        << QStringList{"yes", "yes", "yes", "no"};
    // The first stop is refused and leaves nothing behind. The accepted one can be taken once; the
    // second take answers no.
    QTest::newRow("a stop counts only while the window waits for a check")
        << QStringList{"stop 1", "takestop 1", "check 1", "stop 1", "takestop 1", "takestop 1"}
        << QStringList{"no", "no", "yes", "yes", "no"};
    QTest::newRow("an open of the window drops the stop asked during its check")
        << QStringList{"check 1", "stop 1", "gate 1", "takestop 1"} << QStringList{"yes", "no"};
    // The stop belongs to the window and not to the check it was asked under, so replacing that
    // check keeps it. Only an open of the window drops it, as the row above shows.
    QTest::newRow("a stop stays with the window when a later check replaces the first")
        << QStringList{"check 1", "stop 1", "check 1", "takestop 1"} << QStringList{"yes", "yes"};
    QTest::newRow("windows outside the grid wait for nothing")
        << QStringList{"checking -1", "checking 16", "stop 16", "takestop -1"} << QStringList{"no", "no", "no", "no"};
    // Asking window 3 must not use up the search of window 2. The dash stands for no active
    // search.
    QTest::newRow("the list's search is taken once")
        << QStringList{"advance 2 b.mp4", "takeadvance 3", "takeadvance 2", "takeadvance 2"}
        << QStringList{"-", "b.mp4", "-"};
    QTest::newRow("an open of the window ends the list's search in it")
        << QStringList{"advance 2 b.mp4", "advance 3 c.mp4", "gate 2", "takeadvance 2", "takeadvance 3"}
        << QStringList{"-", "c.mp4"};
    // They come out in the order they came back, c2 before c1, not in the order they were started.
    // Ending both checks doesn't empty this line: "pending" still answers yes until the last one
    // is taken up.
    QTest::newRow("checks back are taken up in order")
        << QStringList{"check 1", "check 2", "back c2", "back c1", "pending", "endcheck c1", "endcheck c2",
                       "pending", "takeback", "takeback", "takeback", "pending"}
        << QStringList{"yes", "yes", "yes", "yes", "c2", "c1", "none", "no"};
    // While held, "takeback" answers none although c1 is waiting, and c1 isn't lost: it comes out
    // after the release. A second hold answers no, so only the caller that got yes should release.
    QTest::newRow("checks back wait while a prompt holds them")
        << QStringList{"check 1", "back c1", "hold", "takeback", "hold", "release", "takeback"}
        << QStringList{"yes", "none", "no", "c1"};
}

void tst_OpenQueue::Windows()
{
    QFETCH(QStringList, lstScript);
    QFETCH(QStringList, lstSaid);
    COpenQueue queue;
    QList<COpenQueue::EntryCheck> lstChecks;
    // Turns "c1" into the first check made in this row. It returns a reference to the stored
    // check, not a copy, so a change the queue makes to it is seen by later words. A name out of
    // range gets one shared default check.
    auto named = [&](const QString &strName) -> COpenQueue::EntryCheck & {
        static COpenQueue::EntryCheck s_stNone;
        const int k = strName.mid(1).toInt() - 1;
        return k >= 0 && k < lstChecks.size() ? lstChecks[k] : s_stNone;
    };
    // Goes back from a check to its script name by the ticket, since TakeCheckBack hands over a
    // separate object. This works because the tickets are different for each check.
    auto nameOf = [&](const COpenQueue::EntryCheck &st) {
        for (int k = 0; k < lstChecks.size(); ++k)
            if (lstChecks.at(k).nTicket == st.nTicket)
                return QStringLiteral("c%1").arg(k + 1);
        return QStringLiteral("?");
    };
    QStringList lstOut;
    for (const QString &strLine : std::as_const(lstScript)) {
        QStringList lstWords = strLine.split(QLatin1Char(' '));
        const QString strOp = lstWords.takeFirst();
        // value(0) gives an empty string for words without an argument, where first() would fail
        // on an empty list. For names such as "c1" the number below is 0 and isn't used.
        const QString strArg = lstWords.value(0);
        const int nArg = strArg.toInt();
        if (strOp == QLatin1String("check")) {
            lstChecks << queue.NewCheck(nArg, Request(QStringLiteral("e.mp4")));
            // QCOMPARE and QFAIL return from the function they stand in, so they end the row only
            // when used directly in this slot, not inside one of the lambdas.
            QCOMPARE(lstChecks.last().nWnd, nArg);
            QCOMPARE(lstChecks.last().stOpenInfo.FilePath, QStringLiteral("e.mp4"));
        } else if (strOp == QLatin1String("current"))
            lstOut << YesNo(queue.IsCheckCurrent(named(strArg)));
        else if (strOp == QLatin1String("endcheck"))
            lstOut << YesNo(queue.EndCheck(named(strArg)));
        else if (strOp == QLatin1String("renew"))
            queue.RenewCheck(named(strArg));
        else if (strOp == QLatin1String("ticket"))
            lstOut << QString::number(named(strArg).nTicket);
        else if (strOp == QLatin1String("checking"))
            lstOut << YesNo(queue.IsWndChecking(nArg));
        else if (strOp == QLatin1String("pending"))
            lstOut << YesNo(queue.IsCheckPending());
        else if (strOp == QLatin1String("stop"))
            lstOut << YesNo(queue.StopWhenOpen(nArg));
        else if (strOp == QLatin1String("takestop"))
            lstOut << YesNo(queue.TakeStopWhenOpen(nArg));
        else if (strOp == QLatin1String("gate"))
            queue.OpenInWnd(nArg);
        else if (strOp == QLatin1String("advance"))
            queue.SetAdvance(nArg, COpenQueue::ListAdvance{true, QStringLiteral("a.mp4"), lstWords.value(1), 0});
        else if (strOp == QLatin1String("takeadvance")) {
            // TakeAdvance returns an object even when there is nothing to take, so bActive has to
            // be looked at before strTried.
            const COpenQueue::ListAdvance st = queue.TakeAdvance(nArg);
            lstOut << (st.bActive ? st.strTried : QStringLiteral("-"));
        } else if (strOp == QLatin1String("back"))
            queue.CheckBack(named(strArg));
        else if (strOp == QLatin1String("hold"))
            lstOut << YesNo(queue.HoldChecks());
        else if (strOp == QLatin1String("release"))
            queue.ReleaseChecks();
        else if (strOp == QLatin1String("takeback")) {
            COpenQueue::EntryCheck st;
            lstOut << (queue.TakeCheckBack(&st) ? nameOf(st) : QStringLiteral("none"));
        } else
            QFAIL(qPrintable(QStringLiteral("unknown script word: ") + strOp));
    }
    QCOMPARE(lstOut, lstSaid);
}

// All steps of one drop must point to the same progress object, because what one step notes there
// has to be seen by the later ones.
void tst_OpenQueue::DropSharesItsProgress()
{
    COpenQueue queue;
    queue.AddFileList({QStringLiteral("a")}, false);
    queue.AddDrop(Requests({QStringLiteral("b"), QStringLiteral("c")}), true, QPoint(40, 50));
    QVERIFY(!queue.TakeFront().pDrop);   // a list's file belongs to no drop
    // Holds the progress past the loop. Each step is a copy that goes away at the end of its turn,
    // and the queue is empty by then, yet the object is still compared below.
    std::shared_ptr<COpenQueue::DropProgress> pFirst;
    int nSteps = 0;
    while (!queue.IsEmpty()) {
        const COpenQueue::Step st = queue.TakeFront();
        QVERIFY(st.pDrop);
        if (!pFirst)
            pFirst = st.pDrop;
        QCOMPARE(st.pDrop, pFirst);
        ++nSteps;
    }
    // Two entries give two entry steps and two open steps. The count also makes sure that the loop
    // ran, so pFirst isn't null in the lines that follow.
    QCOMPARE(nSteps, 4);
    QCOMPARE(pFirst->bAnyNew, true);
    QCOMPARE(pFirst->ptGlobal, QPoint(40, 50));
    QCOMPARE(pFirst->nReached, 0);
    // The drop's entries and their requests keep what was asked of them (key, stream, port).
    OpenInfo stStream;
    stStream.MediaType = MEDIA_TYPE_STREAM;
    stStream.FilePath = QStringLiteral("rtsp://h/s");
    stStream.Port = 554;
    queue.AddDrop({stStream}, false, QPoint());
    // The queue was emptied above, so the front step is the listing step of this second drop. Its
    // bAnyNew is false as passed in, so it doesn't share the progress of the first drop, where it
    // was true.
    const COpenQueue::Step st = queue.TakeFront();
    QCOMPARE(st.stRequest.MediaType, int(MEDIA_TYPE_STREAM));
    QCOMPARE(st.stRequest.Port, 554);
    QCOMPARE(st.pDrop->bAnyNew, false);
}

// Runs the tests with a core application and no GUI, so no display is needed. The moc file has to
// be included after the class because the Q_OBJECT class is declared in this source file and not
// in a header.
QTEST_GUILESS_MAIN(tst_OpenQueue)
#include "tst_openqueue.moc"
