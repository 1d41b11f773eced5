/*
 * Two lookups from a result code to translated text. NetStreamLossText first picks out the causes
 * that simply mean a lost connection and sends the others through NetStreamCodeText, supplying the
 * fallback itself.
 */
#include "playback/NetStreamText.h"

#include "Netrova.h"
#include "ui/LangText.h"

QString NetStreamCodeText(int nCode, const QString &strOther)
{
    switch (nCode) {
    case NETROVA_ERR_PROTOCOL: return LangText("IDS_NetStream_ProtocolTypeUnSupport", QStringLiteral("Protocol Type UnSupport"));
    case NETROVA_ERR_TIMEOUT: return LangText("IDS_NetStream_ConnectTimeOut", QStringLiteral("Connect Time Out"));
    case NETROVA_ERR_AUTH: return LangText("IDS_NetStream_AuthInfoError", QStringLiteral("Auth Info Error"));
    case NETROVA_ERR_STREAM:
        return LangText("IDS_NetStream_NoPlayableVideo",
                        QStringLiteral("Connected, but the stream holds no video that can be played"));
    case NETROVA_ERR_TRANSPORT:
        return LangText("IDS_NetStream_TransmitModeUnSupport",
                        QStringLiteral("The server does not offer this transmit mode, try another one"));
    // The literal is unsigned and too large for an int; without the cast the label would be a
    // narrowing conversion, which does not compile here.
    case int(0x80000010u): return LangText("IDS_NetStream_PlugInLoadFail", QStringLiteral("Plug-in Load Fail"));
    default: return strOther;
    }
}

QString NetStreamLossText(int nCause)
{
    const QString strLost = LangText("IDS_NetStream_NetStreamDisconnect", QStringLiteral("Net Stream Disconnect!"));
    // Silence and a dropped line are what a disconnect is; "Connect Time Out" would speak of a
    // connect that had succeeded long before.
    if (nCause == NETROVA_ERR_TIMEOUT || nCause == NETROVA_ERR_CONNECT)
        return strLost;
    // The disconnect text doubles as the fallback, so a cause without a row in the table still
    // reads as a disconnect.
    return NetStreamCodeText(nCause, strLost);
}
