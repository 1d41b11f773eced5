// The watermark view: a small modeless window with the watermark carried in the selected play
// window's recording (MAC address, serial number, channel, the time stamped into the watermark,
// device information and device type). It asks its owner for fresh data once a second while it is
// visible, so the values follow the playing picture and the selected window.
//
// For the main window, which creates it once and keeps it until exit:
//   CWatermarkDlg(QWidget *parent)       builds nothing
//   bool Init()                           frame, client area, style, connections, texts, then the
//                                         1000 ms refresh timer; false when a widget, the timer or
//                                         the connection cannot be made
//   bool InitDlgText()                    again after a language switch
//   bool SetWatermarkInfo(const WATERMARK_INFO *)
//                                         false for null; a packed time of 0 empties every value
//   signal Sig_WatermarkTimer()           a tick while the view is visible: answer it with
//                                         SetWatermarkInfo from the selected window
//   slot bool On_WatermarkTimer()         the timer's tick
// The owner resizes it to 320 x 260, places it on the play area's bottom-left corner, shows it
// (not modal) and fills it at once. Its close button only hides it. GUI thread only.
#pragma once

#include "playback/PlayerTypes.h"
#include "ui/CustomDialog.h"

class QGridLayout;
class QTimer;
class TextLabel;

class CWatermarkDlg : public CustomDialog
{
    Q_OBJECT
public:
    explicit CWatermarkDlg(QWidget *parent = nullptr);

    bool Init();
    bool InitClientUI(QWidget *pParent);
    bool InitStyle() override;
    bool InitConnect() override;
    bool InitDlgText();

    bool SetWatermarkInfo(const WATERMARK_INFO *pInfo);

    // The packed watermark time as the view shows it, "yyyy-MM-dd hh:mm:ss"; each field as
    // decoded, without range checks.
    static QString PackedTimeText(uint32_t dwPackedTime);

    static constexpr int kRowCount = 6;
    static constexpr int kRefreshMs = 1000;

signals:
    void Sig_WatermarkTimer();

public slots:
    bool On_WatermarkTimer();

private:
    QGridLayout *m_pGridLayout = nullptr;
    // Rows in order: MAC, DeviceSN, Chan, GTime, DeviceInfo, DeviceType.
    TextLabel *m_apLabelName[kRowCount] = {};
    TextLabel *m_apLabelValue[kRowCount] = {};
    QTimer *m_pRefreshTimer = nullptr;
};
