// The one question the play-window grid asks the window that owns it. The owner implements it
// and hands itself over with CDlgShow::SetMainDlg; a grid without an owner takes the answer to be
// "no".
#pragma once

class CDlgShowOwner
{
public:
    virtual ~CDlgShowOwner() = default;
    // Whether the clip-cutting panel is shown.
    virtual bool IsFileCutWndVisible() const = 0;
};
