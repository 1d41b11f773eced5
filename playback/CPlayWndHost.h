// What a play window asks the widget that holds it (the grid): whether synchronous play is on and
// which window is selected. The grid implements it; a play window whose parent does not is a lone
// window: never in synchronous play, and the selected one.
#pragma once

class CPlayWndHost
{
public:
    virtual ~CPlayWndHost() = default;
    virtual bool IsSyncPlay() const = 0;
    virtual int GetSelWndIndex() const = 0;
};
