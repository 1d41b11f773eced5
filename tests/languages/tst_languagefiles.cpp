// Both language files against the program's key list: every key once, nothing else, a real
// translation in each file and the placeholders that the callers fill. The files are read the way
// the program reads them (TinyXML, root of any name, direct "String" children with a "Key").
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <QtTest>

#include <tinyxml.h>

namespace {

struct AreaKeys
{
    const char *szArea;
    int nCount;                    // the number of keys the program uses in this area
    QList<const char *> lstKeys;
};

// The program's keys (g_nKeyCount) in 14 areas, spelled exactly as the callers spell them
// (misspellings included: they are the contract with the language files).
const QList<AreaKeys> &AreaTable()
{
    static const QList<AreaKeys> s_lstAreas = {
    {"MainWnd", 80, {
        "IDS_MainWnd_ABRepeat", "IDS_MainWnd_AVIConvertInfo_4", "IDS_MainWnd_AVIConvertStart",
        "IDS_MainWnd_AddFileToPlaylist", "IDS_MainWnd_AlwaysTop", "IDS_MainWnd_ApplyToAll",
        "IDS_MainWnd_CancelABRepeat", "IDS_MainWnd_CancelBackPlay", "IDS_MainWnd_CaptureFail",
        "IDS_MainWnd_CaptureSuccess", "IDS_MainWnd_ClearPlaylist", "IDS_MainWnd_CompanyInfo",
        "IDS_MainWnd_ConCapCompleted", "IDS_MainWnd_ConCapSavingAtExit", "IDS_MainWnd_ConfigSaveFail", "IDS_MainWnd_ConCapPicMode", "IDS_MainWnd_ConCapPicMode_ByFrame",
        "IDS_MainWnd_ConCapPicMode_ByTime", "IDS_MainWnd_ConCapWarningDiskSpace",
        "IDS_MainWnd_CutFileConflict_2", "IDS_MainWnd_DelFileInPlaylist", "IDS_MainWnd_FileRefNotDone",
        "IDS_MainWnd_FileTimeLess1Second", "IDS_MainWnd_FullScreen", "IDS_MainWnd_FullScreenCancel",
        "IDS_MainWnd_GetDecryptKeyWarning", "IDS_MainWnd_HidePlaylist", "IDS_MainWnd_ImgTurn",
        "IDS_MainWnd_KeyCannotBlank", "IDS_MainWnd_KeyTooLong", "IDS_MainWnd_LangChinese_SI",
        "IDS_MainWnd_LangEnglish", "IDS_MainWnd_Language", "IDS_MainWnd_ListPlay", "IDS_MainWnd_ListRepeat",
        "IDS_MainWnd_Locate_UnitFrameIndex", "IDS_MainWnd_Locate_UnitSecond", "IDS_MainWnd_MainMenu",
        "IDS_MainWnd_Maximize", "IDS_MainWnd_Minimize", "IDS_MainWnd_MotionFlow",
        "IDS_MainWnd_MotionFlow_CPU", "IDS_MainWnd_MotionFlow_GPU", "IDS_MainWnd_MotionFlow_No",
        "IDS_MainWnd_MuteOff", "IDS_MainWnd_MuteOn", "IDS_MainWnd_NeverTop", "IDS_MainWnd_OpenFolderOfFile",
        "IDS_MainWnd_PlayMode", "IDS_MainWnd_PlayTop", "IDS_MainWnd_PlayWndPrecent",
        "IDS_MainWnd_PlaylistIsMax", "IDS_MainWnd_Ready", "IDS_MainWnd_RemoveInvalidFiles",
        "IDS_MainWnd_RestoreWindow", "IDS_MainWnd_SetABRepeatA", "IDS_MainWnd_SetABRepeatB",
        "IDS_MainWnd_SetSecret", "IDS_MainWnd_ShowPlaylist", "IDS_MainWnd_SinglePlay",
        "IDS_MainWnd_SingleRepeat", "IDS_MainWnd_SpeedDown", "IDS_MainWnd_SpeedUp", "IDS_MainWnd_StoredKeysNotOpened",
        "IDS_MainWnd_StartBackPlay", "IDS_MainWnd_SyncPlay", "IDS_MainWnd_SyncPlayCancel",
        "IDS_MainWnd_ThrowFrame", "IDS_MainWnd_TopDiaplay", "IDS_MainWnd_Turn0", "IDS_MainWnd_Turn180",
        "IDS_MainWnd_TurnLeft90", "IDS_MainWnd_TurnRight90", "IDS_MainWnd_UnSupportInFileCut",
        "IDS_MainWnd_UnSupportInOpenNetStream", "IDS_MainWnd_WHRatio", "IDS_MainWnd_WHRatio_16_9",
        "IDS_MainWnd_WHRatio_4_3", "IDS_MainWnd_WHRatio_Covered", "IDS_MainWnd_WHRatio_Original"
    }},
    {"Global", 54, {
        "IDS_Global_About", "IDS_Global_Apply", "IDS_Global_BackPlay", "IDS_Global_Browse",
        "IDS_Global_Cancel", "IDS_Global_CancelPart", "IDS_Global_Capture", "IDS_Global_ConCapPicCancel",
        "IDS_Global_ContinuousCapture", "IDS_Global_Convert", "IDS_Global_Cut", "IDS_Global_CutCancel",
        "IDS_Global_DiskNotEnough", "IDS_Global_DoubleSize", "IDS_Global_Exit", "IDS_Global_FileInfo",
        "IDS_Global_GotoEnd", "IDS_Global_GotoStart", "IDS_Global_HalfSize", "IDS_Global_IVS",
        "IDS_Global_ImportFilelist", "IDS_Global_Information", "IDS_Global_Invalid", "IDS_Global_LastFrame",
        "IDS_Global_Merge", "IDS_Global_Mute", "IDS_Global_NextFrame", "IDS_Global_NormalSize",
        "IDS_Global_OK", "IDS_Global_Open", "IDS_Global_OpenFail", "IDS_Global_OpenFile",
        "IDS_Global_OpenFolder", "IDS_Global_OpenURL", "IDS_Global_Part", "IDS_Global_Pause",
        "IDS_Global_Play", "IDS_Global_PlayControl", "IDS_Global_PlayOrPause", "IDS_Global_Playlist",
        "IDS_Global_Port", "IDS_Global_QuarterSize", "IDS_Global_RestoreCommonSpeed", "IDS_Global_SaveFile",
        "IDS_Global_Setting", "IDS_Global_SoundDown", "IDS_Global_SoundUp", "IDS_Global_SpeedDown",
        "IDS_Global_SpeedUp", "IDS_Global_Stop", "IDS_Global_ToolBox", "IDS_Global_TransmitMode",
        "IDS_Global_URL", "IDS_Global_Watermark"
    }},
    {"PlaySetDlg", 29, {
        "IDS_PlaySetDlg_AutoAddSimilarFiles", "IDS_PlaySetDlg_AutoShowGuide", "IDS_PlaySetDlg_Basic",
        "IDS_PlaySetDlg_Chromaticity", "IDS_PlaySetDlg_ColorAdjust", "IDS_PlaySetDlg_ConCapConfig",
        "IDS_PlaySetDlg_ConCapGap", "IDS_PlaySetDlg_ConCapMaxNum", "IDS_PlaySetDlg_Constrast",
        "IDS_PlaySetDlg_DonotThrowB", "IDS_PlaySetDlg_ExitSavePlayProgress",
        "IDS_PlaySetDlg_ExitSavePlaylistFiles", "IDS_PlaySetDlg_Format", "IDS_PlaySetDlg_FrameLocate",
        "IDS_PlaySetDlg_HotKeys", "IDS_PlaySetDlg_Hue", "IDS_PlaySetDlg_ImageControl",
        "IDS_PlaySetDlg_Lightness", "IDS_PlaySetDlg_NormalOrScreen", "IDS_PlaySetDlg_OutputConfig",
        "IDS_PlaySetDlg_PlayerSetting", "IDS_PlaySetDlg_ResetDefaultSetting", "IDS_PlaySetDlg_SavePath",
        "IDS_PlaySetDlg_ThrowB1", "IDS_PlaySetDlg_ThrowB2", "IDS_PlaySetDlg_TimeLocate",
        "IDS_PlaySetDlg_UnSupportInSyncMode", "IDS_PlaySetDlg_Warn_InputFrameIndex",
        "IDS_PlaySetDlg_Warn_InputTime"
    }},
    {"FileMergeDlg", 24, {
        "IDS_FileMergeDlg_AddFile", "IDS_FileMergeDlg_DeleteFile", "IDS_FileMergeDlg_DirNotExist",
        "IDS_FileMergeDlg_Disable", "IDS_FileMergeDlg_Enable", "IDS_FileMergeDlg_FileName2",
        "IDS_FileMergeDlg_FileTimeLen", "IDS_FileMergeDlg_Finish", "IDS_FileMergeDlg_ImportFilelist",
        "IDS_FileMergeDlg_InvalidFile", "IDS_FileMergeDlg_MaxMergeFileCount", "IDS_FileMergeDlg_MergeFail", "IDS_FileMergeDlg_MergeSucc",
        "IDS_FileMergeDlg_MergeSuccLost",
        "IDS_FileMergeDlg_MinMergeValidFileCount", "IDS_FileMergeDlg_OPENDIR",
        "IDS_FileMergeDlg_OpenSrcFile", "IDS_FileMergeDlg_OutputSetting", "IDS_FileMergeDlg_STOP",
        "IDS_FileMergeDlg_SavePathEmpty", "IDS_FileMergeDlg_Start", "IDS_FileMergeDlg_Status",
        "IDS_FileMergeDlg_Stop", "IDS_FileMergeDlg_Working"
    }},
    {"AVIConvertDlg", 9, {
        "IDS_AVIConvertDlg_AddFile", "IDS_AVIConvertDlg_Convert", "IDS_AVIConvertDlg_ConvertFail",
        "IDS_AVIConvertDlg_ConvertStart", "IDS_AVIConvertDlg_ConvertStop", "IDS_AVIConvertDlg_NoneFile",
        "IDS_AVIConvertDlg_Progress", "IDS_AVIConvertDlg_Remove", "IDS_AVIConvertDlg_StartAvi"
    }},
    {"FileCutDlg", 10, {
        "IDS_FileCutDlg_AllocMemFail", "IDS_FileCutDlg_CreateFileFail", "IDS_FileCutDlg_CutFail",
        "IDS_FileCutDlg_CutSucc", "IDS_FileCutDlg_CutSuccLost", "IDS_FileCutDlg_FileCutWait", "IDS_FileCutDlg_Preview",
        "IDS_FileCutDlg_ReadFileFail", "IDS_FileCutDlg_Trimming", "IDS_FileCutDlg_WriteFileFail"
    }},
    {"NetStream", 12, {
        "IDS_NetStream_AuthInfoError", "IDS_NetStream_ConnectFail", "IDS_NetStream_Connecting", "IDS_NetStream_ConnectTimeOut",
        "IDS_NetStream_CreateConnectFail", "IDS_NetStream_NetStreamDisconnect", "IDS_NetStream_NoPlayableVideo",
        "IDS_NetStream_OpenConnectFail", "IDS_NetStream_PlugInLoadFail",
        "IDS_NetStream_ProtocolTypeUnSupport", "IDS_NetStream_TransmitModeUnSupport", "IDS_NetStream_URLIsEmpty"
    }},
    {"FileInfoDlg", 8, {
        "IDS_FileInfoDlg_AudioFormat", "IDS_FileInfoDlg_FilePath", "IDS_FileInfoDlg_FileSize",
        "IDS_FileInfoDlg_FileType", "IDS_FileInfoDlg_FrameRateLessThan1", "IDS_FileInfoDlg_Resolution",
        "IDS_FileInfoDlg_VideoFormat", "IDS_FileInfoDlg_VideoFrameRate"
    }},
    {"PlayWnd", 8, {
        "IDS_PlayWnd_16PlayWnd", "IDS_PlayWnd_1PlayWnd", "IDS_PlayWnd_4PlayWnd", "IDS_PlayWnd_9PlayWnd",
        "IDS_PlayWnd_FilesHasNoSyncTime", "IDS_PlayWnd_GetPortFail", "IDS_PlayWnd_Opening", "IDS_PlayWnd_PlayWndLayout"
    }},
    {"FileMerge", 3, {
        "IDS_FileMerge_ImportNone", "IDS_FileMerge_OnExit", "IDS_FileMerge_SelectOneItem"
    }},
    {"IVS", 3, {
        "IDS_IVS_AddPos", "IDS_IVS_AnaIntelData", "IDS_IVS_MD"
    }},
    {"Convert", 2, {
        "IDS_Convert_SelFile", "IDS_Convert_Startting"
    }},
    {"HotKeyEdit", 2, {
        "IDS_HotKeyEdit_Number", "IDS_HotKeyEdit_UnSupport"
    }},
    {"AutoExpandWnd", 1, {
        "IDS_AutoExpandWnd_Info1"
    }},
    };
    return s_lstAreas;
}

constexpr int g_nKeyCount = 245;
constexpr int g_nAreaCount = 14;

// Texts that read the same in both languages: names and ratios, not words.
const QSet<QString> &SameInBothLanguages()
{
    static const QSet<QString> s_setKeys = {
        QStringLiteral("IDS_Global_URL"),
        QStringLiteral("IDS_MainWnd_LangEnglish"),     // a language is named in its own language
        QStringLiteral("IDS_MainWnd_WHRatio_16_9"),
        QStringLiteral("IDS_MainWnd_WHRatio_4_3"),
    };
    return s_setKeys;
}

// The texts that callers use as printf formats, with the arguments they pass. Every other text
// is shown as it stands, so it must hold no conversion at all; a stray one in a format text
// would read an argument that is not there.
const QHash<QString, QStringList> &FormatKeys()
{
    static const QHash<QString, QStringList> s_hashFormats = {
        {QStringLiteral("IDS_MainWnd_SpeedUp"), {QStringLiteral("%d")}},
        {QStringLiteral("IDS_MainWnd_SpeedDown"), {QStringLiteral("%d")}},
        {QStringLiteral("IDS_MainWnd_ConfigSaveFail"), {QStringLiteral("%1")}},
        {QStringLiteral("IDS_MainWnd_StoredKeysNotOpened"), {QStringLiteral("%1")}},
        {QStringLiteral("IDS_MainWnd_ConCapSavingAtExit"), {QStringLiteral("%1")}},
        {QStringLiteral("IDS_FileMergeDlg_MergeSuccLost"), {QStringLiteral("%1")}},
        {QStringLiteral("IDS_FileCutDlg_CutSuccLost"), {QStringLiteral("%1")}},
    };
    return s_hashFormats;
}

QSet<QString> TableKeys()
{
    QSet<QString> setKeys;
    for (const AreaKeys &area : AreaTable())
        for (const char *szKey : area.lstKeys)
            setKeys.insert(QString::fromLatin1(szKey));
    return setKeys;
}

// printf conversions (and "%%" or a lone "%") in order, then Qt's %1..%99 sorted, since
// QString::arg markers may legitimately change places in a translation.
QStringList PlaceholdersOf(const QString &strText)
{
    static const QRegularExpression s_re(QStringLiteral(
        "%(?:[-+ #0]*(?:\\d+|\\*)?(?:\\.(?:\\d+|\\*))?(?:hh|h|ll|l|L|z|j|t|q)?[diouxXeEfFgGaAcspn]"
        "|[1-9][0-9]?|%)|%"));
    static const QRegularExpression s_reQt(QStringLiteral("^%[1-9][0-9]?$"));
    QStringList lstPrintf, lstQt;
    for (auto it = s_re.globalMatch(strText); it.hasNext();) {
        const QString strToken = it.next().captured(0);
        (s_reQt.match(strToken).hasMatch() ? lstQt : lstPrintf).append(strToken);
    }
    lstQt.sort();
    return lstPrintf + lstQt;
}

struct LangEntry
{
    QString strKey;
    QString strText;
    int nRow = 0;
};

struct LangFile
{
    QString strName;
    bool bLoaded = false;
    QString strError;          // why the file could not be parsed
    QStringList lstProblems;   // structure the program would skip or misread
    QList<LangEntry> lstEntries;
    QMap<QString, QString> mapTexts;  // first of equal keys wins, as in the program
    QStringList lstDuplicates;
};

LangFile ReadLanguageFile(const QString &strName)
{
    LangFile file;
    file.strName = strName;
    const QString strPath = QStringLiteral(LUMIVUE_SOURCE_DIR "/languages/") + strName;
    const QByteArray baPath = QFile::encodeName(strPath);

    TiXmlDocument doc;
    if (!doc.LoadFile(baPath.constData())) {
        file.strError = QStringLiteral("%1: %2 (line %3, column %4)")
                            .arg(strPath, QString::fromUtf8(doc.ErrorDesc()))
                            .arg(doc.ErrorRow())
                            .arg(doc.ErrorCol());
        return file;
    }
    const TiXmlElement *pRoot = doc.RootElement();
    if (!pRoot) {
        file.strError = strPath + QStringLiteral(": no root element");
        return file;
    }
    file.bLoaded = true;

    // TinyXML lets a bare "&" through; a strict reader keeps the files well-formed for every tool.
    QFile fileRaw(strPath);
    if (fileRaw.open(QIODevice::ReadOnly)) {
        QXmlStreamReader xml(&fileRaw);
        while (!xml.atEnd())
            xml.readNext();
        if (xml.hasError())
            file.lstProblems << QStringLiteral("not well-formed XML at line %1, column %2: %3")
                                    .arg(xml.lineNumber()).arg(xml.columnNumber()).arg(xml.errorString());
    } else {
        file.lstProblems << strPath + QStringLiteral(": ") + fileRaw.errorString();
    }

    const TiXmlDeclaration *pDecl = doc.FirstChild() ? doc.FirstChild()->ToDeclaration() : nullptr;
    if (!pDecl || QString::fromLatin1(pDecl->Encoding()).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
        file.lstProblems << QStringLiteral("the file does not open with an XML declaration naming UTF-8");

    for (const TiXmlNode *pNode = pRoot->FirstChild(); pNode; pNode = pNode->NextSibling()) {
        if (pNode->ToComment())
            continue;
        const TiXmlElement *pElem = pNode->ToElement();
        const int nRow = pNode->Row();
        if (!pElem) {
            file.lstProblems << QStringLiteral("line %1: text directly under the root").arg(nRow);
            continue;
        }
        if (QString::fromUtf8(pElem->Value()) != QLatin1String("String")) {
            file.lstProblems << QStringLiteral("line %1: element <%2> is not a String")
                                    .arg(nRow).arg(QString::fromUtf8(pElem->Value()));
            continue;
        }
        const char *szKey = pElem->Attribute("Key");
        if (!szKey) {
            file.lstProblems << QStringLiteral("line %1: String without a Key attribute").arg(nRow);
            continue;
        }
        LangEntry entry;
        entry.strKey = QString::fromUtf8(szKey);
        entry.nRow = nRow;
        // The program takes the first child when it is a text node; anything else reads as empty.
        const TiXmlNode *pFirst = pElem->FirstChild();
        if (pFirst && pFirst->ToText())
            entry.strText = QString::fromUtf8(pFirst->Value());
        if (pElem->FirstChildElement())
            file.lstProblems << QStringLiteral("line %1: %2 holds nested elements").arg(nRow).arg(entry.strKey);
        if (entry.strText.contains(QChar::ReplacementCharacter) || entry.strKey.contains(QChar::ReplacementCharacter))
            file.lstProblems << QStringLiteral("line %1: %2 is not valid UTF-8").arg(nRow).arg(entry.strKey);

        if (file.mapTexts.contains(entry.strKey))
            file.lstDuplicates << QStringLiteral("%1 (line %2)").arg(entry.strKey).arg(nRow);
        else
            file.mapTexts.insert(entry.strKey, entry.strText);
        file.lstEntries.append(entry);
    }
    return file;
}

QString Listed(const QStringList &lst)
{
    return QString::number(lst.size()) + QStringLiteral(": ") + lst.join(QStringLiteral(", "));
}

} // namespace

class tst_LanguageFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void KeyTable();
    void FileStructure_data();
    void FileStructure();
    void KeysMatchTable_data();
    void KeysMatchTable();
    void TextsNotEmpty_data();
    void TextsNotEmpty();
    void ChineseIsTranslated();
    void EnglishIsEnglish();
    void PlaceholdersMatch_data();
    void PlaceholdersMatch();
    void SourceKeysInTable();

private:
    void AddFileRows();
    const LangFile &File(const QString &strName) const { return *m_mapFiles.constFind(strName); }

    QMap<QString, LangFile> m_mapFiles;
};

static const QString g_strEnglish = QStringLiteral("Language_en.xml");
static const QString g_strChinese = QStringLiteral("Language_zh_chs.xml");

void tst_LanguageFiles::initTestCase()
{
    for (const QString &strName : {g_strEnglish, g_strChinese})
        m_mapFiles.insert(strName, ReadLanguageFile(strName));
}

void tst_LanguageFiles::AddFileRows()
{
    QTest::addColumn<QString>("strName");
    QTest::newRow("English") << g_strEnglish;
    QTest::newRow("Simplified Chinese") << g_strChinese;
}

// The table below is what both files are held to, so it must itself hold the program's counts.
void tst_LanguageFiles::KeyTable()
{
    QCOMPARE(AreaTable().size(), g_nAreaCount);
    QSet<QString> setSeen;
    int nTotal = 0;
    for (const AreaKeys &area : AreaTable()) {
        const QString strArea = QString::fromLatin1(area.szArea);
        QVERIFY2(area.lstKeys.size() == area.nCount,
                 qPrintable(QStringLiteral("%1 lists %2 keys, expected %3")
                                .arg(strArea).arg(area.lstKeys.size()).arg(area.nCount)));
        const QString strPrefix = QStringLiteral("IDS_") + strArea + QLatin1Char('_');
        for (const char *szKey : area.lstKeys) {
            const QString strKey = QString::fromLatin1(szKey);
            QVERIFY2(strKey.startsWith(strPrefix) && strKey.size() > strPrefix.size(),
                     qPrintable(strKey + QStringLiteral(" is not in area ") + strArea));
            QVERIFY2(!setSeen.contains(strKey), qPrintable(strKey + QStringLiteral(" is listed twice")));
            setSeen.insert(strKey);
        }
        nTotal += area.nCount;
    }
    QCOMPARE(nTotal, g_nKeyCount);
    QCOMPARE(int(setSeen.size()), g_nKeyCount);
}

void tst_LanguageFiles::FileStructure_data()
{
    AddFileRows();
}

void tst_LanguageFiles::FileStructure()
{
    QFETCH(QString, strName);
    const LangFile &file = File(strName);
    QVERIFY2(file.bLoaded, qPrintable(file.strError));
    QVERIFY2(file.lstProblems.isEmpty(), qPrintable(Listed(file.lstProblems)));
}

void tst_LanguageFiles::KeysMatchTable_data()
{
    AddFileRows();
}

void tst_LanguageFiles::KeysMatchTable()
{
    QFETCH(QString, strName);
    const LangFile &file = File(strName);
    QVERIFY2(file.bLoaded, qPrintable(file.strError));

    const QSet<QString> setTable = TableKeys();
    QStringList lstMissing, lstUnknown;
    for (const AreaKeys &area : AreaTable())
        for (const char *szKey : area.lstKeys)
            if (!file.mapTexts.contains(QString::fromLatin1(szKey)))
                lstMissing << QString::fromLatin1(szKey);
    for (const LangEntry &entry : file.lstEntries)
        if (!setTable.contains(entry.strKey))
            lstUnknown << QStringLiteral("%1 (line %2)").arg(entry.strKey).arg(entry.nRow);

    QVERIFY2(lstMissing.isEmpty(), qPrintable(QStringLiteral("missing ") + Listed(lstMissing)));
    QVERIFY2(lstUnknown.isEmpty(), qPrintable(QStringLiteral("not a key of the program ") + Listed(lstUnknown)));
    QVERIFY2(file.lstDuplicates.isEmpty(), qPrintable(QStringLiteral("given twice ") + Listed(file.lstDuplicates)));
}

void tst_LanguageFiles::TextsNotEmpty_data()
{
    AddFileRows();
}

void tst_LanguageFiles::TextsNotEmpty()
{
    QFETCH(QString, strName);
    const LangFile &file = File(strName);
    QVERIFY2(file.bLoaded, qPrintable(file.strError));
    QStringList lstEmpty;
    for (const LangEntry &entry : file.lstEntries)
        if (entry.strText.trimmed().isEmpty())
            lstEmpty << QStringLiteral("%1 (line %2)").arg(entry.strKey).arg(entry.nRow);
    QVERIFY2(lstEmpty.isEmpty(), qPrintable(QStringLiteral("empty text ") + Listed(lstEmpty)));
}

// A copy of the English file, or English left in the Chinese one, fails here.
void tst_LanguageFiles::ChineseIsTranslated()
{
    const LangFile &fileEn = File(g_strEnglish);
    const LangFile &fileZh = File(g_strChinese);
    QVERIFY2(fileEn.bLoaded, qPrintable(fileEn.strError));
    QVERIFY2(fileZh.bLoaded, qPrintable(fileZh.strError));

    QStringList lstSame, lstNoHan;
    for (auto it = fileZh.mapTexts.cbegin(); it != fileZh.mapTexts.cend(); ++it) {
        if (SameInBothLanguages().contains(it.key()))
            continue;
        if (fileEn.mapTexts.value(it.key()) == it.value())
            lstSame << it.key();
        const bool bHan = std::any_of(it.value().cbegin(), it.value().cend(),
                                      [](QChar ch) { return ch.script() == QChar::Script_Han; });
        if (!bHan)
            lstNoHan << it.key();
    }
    QVERIFY2(lstSame.isEmpty(), qPrintable(QStringLiteral("same text as in English ") + Listed(lstSame)));
    QVERIFY2(lstNoHan.isEmpty(), qPrintable(QStringLiteral("no Chinese character in ") + Listed(lstNoHan)));
}

// What the English user reads: no misspellings met before, no Chinese and no full-width
// punctuation (the keys keep their own spelling: they are the contract, not a text).
void tst_LanguageFiles::EnglishIsEnglish()
{
    const LangFile &fileEn = File(g_strEnglish);
    QVERIFY2(fileEn.bLoaded, qPrintable(fileEn.strError));
    static const QStringList s_lstMisspelt = {
        "Convertting", "Statrt", "Covnert", "Nomal", "Waitt", "sychron", "Invaild", "Constrast", "precent",
    };
    QStringList lstBad;
    for (auto it = fileEn.mapTexts.cbegin(); it != fileEn.mapTexts.cend(); ++it) {
        for (const QString &strWord : s_lstMisspelt)
            if (it.value().contains(strWord, Qt::CaseInsensitive))
                lstBad << QStringLiteral("%1 (\"%2\")").arg(it.key(), strWord);
        const bool bForeign = std::any_of(it.value().cbegin(), it.value().cend(), [](QChar ch) {
            return ch.script() == QChar::Script_Han || (ch.unicode() >= 0xFF00 && ch.unicode() <= 0xFFEF)
                || (ch.unicode() >= 0x3000 && ch.unicode() <= 0x303F);
        });
        if (bForeign)
            lstBad << QStringLiteral("%1 (not English)").arg(it.key());
    }
    QVERIFY2(lstBad.isEmpty(), qPrintable(QStringLiteral("in the English file: ") + Listed(lstBad)));
}

void tst_LanguageFiles::PlaceholdersMatch_data()
{
    QTest::addColumn<QString>("strKey");
    for (const AreaKeys &area : AreaTable())
        for (const char *szKey : area.lstKeys)
            QTest::newRow(szKey) << QString::fromLatin1(szKey);
}

void tst_LanguageFiles::PlaceholdersMatch()
{
    QFETCH(QString, strKey);
    const LangFile &fileEn = File(g_strEnglish);
    const LangFile &fileZh = File(g_strChinese);
    QVERIFY2(fileEn.bLoaded, qPrintable(fileEn.strError));
    QVERIFY2(fileZh.bLoaded, qPrintable(fileZh.strError));
    QVERIFY2(fileEn.mapTexts.contains(strKey), "missing in English");
    QVERIFY2(fileZh.mapTexts.contains(strKey), "missing in Chinese");

    const QStringList lstEn = PlaceholdersOf(fileEn.mapTexts.value(strKey));
    const QStringList lstZh = PlaceholdersOf(fileZh.mapTexts.value(strKey));
    QCOMPARE(lstZh, lstEn);
    QCOMPARE(lstEn, FormatKeys().value(strKey));
}

// A key that the program looks up but the files lack would show English in the Chinese program.
void tst_LanguageFiles::SourceKeysInTable()
{
    static const QRegularExpression s_reKey(QStringLiteral("\"(IDS_[A-Za-z0-9_]+)\""));
    const QSet<QString> setTable = TableKeys();
    const QDir dirSource(QStringLiteral(LUMIVUE_SOURCE_DIR));
    QStringList lstUnknown;
    for (const char *szFolder : {"ui", "playback", "playlist", "config", "dialogs", "tools", "app"}) {
        QDirIterator it(dirSource.filePath(QString::fromLatin1(szFolder)),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.hpp"),
                         QStringLiteral("*.cc"), QStringLiteral("*.cxx"), QStringLiteral("*.ui")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString strPath = it.next();
            QFile file(strPath);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(strPath + QStringLiteral(": ") + file.errorString()));
            const QString strSource = QString::fromUtf8(file.readAll());
            for (auto m = s_reKey.globalMatch(strSource); m.hasNext();) {
                const QRegularExpressionMatch match = m.next();
                if (setTable.contains(match.captured(1)))
                    continue;
                const int nLine = int(QStringView(strSource).left(match.capturedStart()).count(QLatin1Char('\n'))) + 1;
                lstUnknown << QStringLiteral("%1 (%2:%3)").arg(match.captured(1), dirSource.relativeFilePath(strPath)).arg(nLine);
            }
        }
    }
    QVERIFY2(lstUnknown.isEmpty(), qPrintable(QStringLiteral("keys used by the program but not listed ") + Listed(lstUnknown)));
}

QTEST_GUILESS_MAIN(tst_LanguageFiles)
#include "tst_languagefiles.moc"
