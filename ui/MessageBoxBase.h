// What the modal and the non-modal message box share: the dialog frame without minimise, maximise
// and Apply, and a column of word-wrapped message lines in the client area.
#pragma once

#include "ui/CustomDialog.h"

class QVBoxLayout;
class TextLabel;

class MessageBoxBase : public CustomDialog
{
    Q_OBJECT
public:
    bool InitStyle() override;

protected:
    explicit MessageBoxBase(QWidget *parent);
    // The build in the house order, for the box's constructor: frame, lines, style, connections,
    // texts, then its first size (300 x 150).
    void BuildBox();
    virtual bool InitClientUI(QWidget *pParent) = 0;
    virtual bool InitDlgText() = 0;
    // nLines message lines, top down, into apLabels; false without memory.
    bool InitMessageLines(QWidget *pParent, TextLabel **apLabels, int nLines);

    QVBoxLayout *m_pClientLayout = nullptr;
};
