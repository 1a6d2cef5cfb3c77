#include "app/FallbackStyleSheet.h"

namespace KV {

// The installed sheet's sizes and colours without its decoration: flat fills and frame lines
// instead of pictures, except the pictures that carry meaning (the product and channel titles,
// the switches, the lock, the info bar's icons), which are left out by themselves when they
// are missing too. Every text keeps at least 4.5:1
// against its background.
const char* const kFallbackStyleSheet = R"(
* {
    background-color: rgba(0, 0, 0, 0);
    foreground-color: #E8EAED;
    font-family: "DejaVu Sans";
    font-size: 12;
}
Label { vertical-alignment: center; }
Label:!enabled { foreground-color: #A9AEB6; }
ControlPanel.RootPanel { background-color: #1B1D21; }
Bar#HeaderPanel { margin: 12; margin-bottom: 4; height: 60; }
Bar#barTitleBackground { image: url("title_device.png"); spacing: 8; height: 36; }
Label#labelTitle[device=CDK] { width: 1; }
Bar#MainPanel { outer-margin: 12; outer-margin-top: 4; }
Bar#TabPanel { margin-left: 12; }
Bar#ButtonPanel { spacing: 8; }
Button {
    background-color: #2F333A;
    background-border-color: #5C626B;
    horizontal-alignment: center;
    vertical-alignment: center;
    margin-left: 14;
    margin-right: 14;
    height: 30;
}
Button:over { background-color: #383D45; }
Button:down, Button:selected, Button:selected:over { background-color: #3FA7FF; foreground-color: #0B1A2A; }
Button:!enabled { foreground-color: #8C929B; }
Button.ButtonPanelButton { horizontal-alignment: left; font-style: bold; min-width: 132; }
Button#btnAbout { min-width: 72; }
Button:focus, Switcher:focus { background-border-color: #3FA7FF; }
ChannelSetupTab { spacing: 12; }
Bar#barButtons { spacing: 8; }
Bar#barChannels { spacing: 8; }
Button.btnChannelSetup { min-width: 104; font-style: bold; }
ChannelSetupTab[editing=true] Button.btnChannelSetup:selected { background-color: #F5A623; foreground-color: #1F1405; }
ChannelSetupPanel.ControlPanel {
    background-color: #24272C;
    background-border-color: #33373E;
    margin: 12;
    spacing: 4;
    min-width: 168;
}
Label.ChannelSetupTitle { height: 32; min-width: 128; margin-bottom: 6; font-size: 14; font-style: bold; }
ChannelSetupPanel#barChannelSettingsA Label.ChannelSetupTitle { image: url("title_channel_a.png"); }
ChannelSetupPanel#barChannelSettingsB Label.ChannelSetupTitle { image: url("title_channel_b.png"); }
Label.ControlPanelHeadline {
    foreground-color: #A9AEB6;
    font-size: 11;
    font-style: bold;
    height: 22;
    vertical-alignment: bottom;
}
Label.ControlPanelLabel { height: 28; margin-left: 8; }
ChannelSetupPanel Label:!enabled { foreground-color: #8C929B; }
Switcher.ControlPanelCheckbox {
    image: url("toggle.png");
    animations: 2;
    animations_for_range: 2;
    width: 40;
    height: 28;
    margin-top: 3;
}
Switcher.ControlPanelSwitch {
    image: url("radio.png");
    animations: 2;
    animations_for_range: 2;
    width: 20;
    height: 28;
    margin-top: 4;
}
InfoBar {
    background-color: #1E2433;
    background-border-color: #5B9CF5;
    margin: 8;
    margin-left: 14;
    spacing: 10;
    min-height: 56;
}
InfoBar[background=ok] { background-color: #1D2A24; background-border-color: #3DD68C; }
InfoBar[background=error] { background-color: #2E1E20; background-border-color: #E5484D; }
Label#labelInfoIcon { width: 18; height: 40; margin-top: 11; }
Label#labelInfoIcon[icon=ok] { image: url("info_ok.png"); }
Label#labelInfoIcon[icon=info] { image: url("info_info.png"); }
Label#labelInfoIcon[icon=error] { image: url("info_error.png"); }
Label#labelInfoMessage { horizontal-alignment: left; font-size: 11; }
Button#btnLock {
    width: 40;
    height: 40;
    image: url("lock_closed.png");
    picture-includes-margin: false;
    margin: 9;
}
Button#btnLock:selected { image: url("lock_open.png"); background-color: #2E2718; }
Button#btnSaveSettings { background-color: #F5A623; foreground-color: #1F1405; font-style: bold; min-width: 84; height: 40; }
Button#btnDiscardSettings { font-style: bold; min-width: 84; height: 40; }
Label.ToolTip {
    background-color: #383D45;
    background-border-color: #5C626B;
    foreground-color: #E8EAED;
    font-size: 11;
    margin: 6;
    outer-margin: 4;
}
Button#AboutPanel, Button#AboutPanel:over, Button#AboutPanel:down {
    background-color: rgba(15, 16, 19, 235);
    background-border-color: rgba(0, 0, 0, 0);
    margin: 0;
    height: no;
    min-width: 0;
}
Label#AboutLabel { background-color: #24272C; background-border-color: #33373E; margin: 24; width: 420; height: 112; }
Bar#AboutLabelBar { width: 372; spacing: 8; }
Label.VersionLabel, Label.VersionLabel:!enabled { horizontal-alignment: center; foreground-color: #E8EAED; margin: 4; }
Label#AboutSerial, Label#AboutSerial:!enabled { foreground-color: #A9AEB6; }
Bar.FWOverlayBgBar { background-color: rgba(15, 16, 19, 235); margin: 48; }
Bar.FWOverlayContentBar { background-color: #24272C; margin: 16; spacing: 12; }
Label.HeadlineLabel { font-size: 14; font-style: bold; }
Label.InfoLabel, Label.ProgressLabel, Label.MessageLabel, Label.DeviceLabel, Label.SwitcherLabel { horizontal-alignment: left; }
Label.WarningLabel { foreground-color: #F5A623; }
Bar.BarButtons { spacing: 8; }
)";

} // namespace KV
