// What the user is told of a stream client's result: one table for the Open URL dialog's trial
// and the play window's own opens and losses.
#pragma once

#include <QString>

// The text of a NETROVA_ERR_* code (a failed NETROVA_Open, or the cause a loss carries), or
// strOther for a code that has none of its own: a plain connect failure, -1, a positive value.
// The dialog passes "Connect Fail", the play window "Open Conversation Fail!" for an open and
// "Net Stream Disconnect!" for a loss.
QString NetStreamCodeText(int nCode, const QString &strOther);

// The text of a loss (the message callback's end or loss) with its cause: a peer that ended the
// stream, went silent or dropped the line is "Net Stream Disconnect!"; a cause the user can act
// on has its own text.
QString NetStreamLossText(int nCause);
