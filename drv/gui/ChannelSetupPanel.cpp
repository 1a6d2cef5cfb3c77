#include "drv/gui/ChannelSetupPanel.h"

#include "drv/gui/HelpManager.h"
#include "gp/src/Translation/GetTextDomain.h"

namespace KV::DRV::GUI {

namespace {

// The panel's texts in English; shown translated.
constexpr const char* kTextInputRouting = GP::markText("Input Routing");
constexpr const char* kTextDirectThru = GP::markText("Direct Thru");
constexpr const char* kTextInputSens = GP::markText("Input Sens");
constexpr const char* kTextPhono = GP::markText("Phono");
constexpr const char* kTextLine = GP::markText("Line");

SWL::Bar& addRow(SWL::Bar& parent, const char16_t* id)
{
    SWL::Bar* row = nullptr;
    SWL::Widget::create(row).style(SWL::eAlignLeft);
    row->styleBreathMaxAndLengthByExtent();
    parent.insert(*row, id);
    return *row;
}

SWL::Switcher& addSwitch(SWL::Bar& row, const char16_t* id, const char* styleName, int helpId)
{
    SWL::Switcher* sw = nullptr;
    SWL::Widget::create(sw).style({}, 0, 2, styleName);
    sw->setHelpId(helpId);
    row.insert(*sw, id);
    return *sw;
}

void addLabel(SWL::Bar& parent, const char16_t* id, const char* english, const char* styleName)
{
    SWL::Label* label = nullptr;
    SWL::Widget::create(label).style(GP::appText(english), styleName);
    label->setFitToText(true);
    parent.insert(*label, id);
}

} // namespace

ChannelSetupPanel::ChannelSetupPanel()
{
    style(SWL::eAlignTop, "ControlPanel");
    // As broad as its widest row and as tall as its rows: the rows' sizes come from the skin.
    styleBreathMaxAndLengthByExtent();

    Widget::create(m_pTitle).style({}, "ChannelSetupTitle");
    insert(*m_pTitle, u"labelChannelSetupTitle");

    addLabel(*this, u"labelInputRouting", kTextInputRouting, "ControlPanelHeadline");
    SWL::Bar& routing = addRow(*this, u"barRowInputRouting");
    m_pDirectThru = &addSwitch(routing, u"swDirectThru", "ControlPanelCheckbox", HelpManager::kHelpDirectThru);
    m_pDirectThru->setValueChangedSignal([this](int) { setDirectThru(); });
    addLabel(routing, u"labelDirectThru", kTextDirectThru, "ControlPanelLabel");

    addLabel(*this, u"labelInputSens", kTextInputSens, "ControlPanelHeadline");
    SWL::Bar& phono = addRow(*this, u"barRowPhono");
    m_pPhono = &addSwitch(phono, u"swPhono", "ControlPanelSwitch", HelpManager::kHelpPhono);
    m_pPhono->setValueChangedSignal([this](int) { setSensitivity(false); });
    addLabel(phono, u"labelPhono", kTextPhono, "ControlPanelLabel");

    SWL::Bar& line = addRow(*this, u"barRowLine");
    m_pLine = &addSwitch(line, u"swLine", "ControlPanelSwitch", HelpManager::kHelpLine);
    m_pLine->setValueChangedSignal([this](int) { setSensitivity(true); });
    addLabel(line, u"labelLine", kTextLine, "ControlPanelLabel");
    // Phono and line are one choice of two.
    m_pPhono->setAccessibleChoice(true);
    m_pLine->setAccessibleChoice(true);

    lockControls(false);
}

const GP::String& ChannelSetupPanel::getClass() const
{
    static const GP::String s_class(u"ChannelSetupPanel");
    return s_class;
}

void ChannelSetupPanel::setDirectThru()
{
    if (m_fnDirectThru)
        m_fnDirectThru(m_pDirectThru->getValue() == 1);
}

void ChannelSetupPanel::setSensitivity(bool line)
{
    showSensitivity(line);
    if (m_fnSensitivity)
        m_fnSensitivity(line);
}

void ChannelSetupPanel::showValues(bool directThru, bool line)
{
    showDirectThru(directThru);
    showSensitivity(line);
}

void ChannelSetupPanel::showDirectThru(bool on)
{
    m_pDirectThru->setValue(on ? 1 : 0, false);
}

void ChannelSetupPanel::showSensitivity(bool line)
{
    m_pPhono->setValue(line ? 0 : 1, false);
    m_pLine->setValue(line ? 1 : 0, false);
}

void ChannelSetupPanel::clearValues()
{
    m_pDirectThru->setValue(0, false);
    m_pPhono->setValue(0, false);
    m_pLine->setValue(0, false);
}

void ChannelSetupPanel::lockControls(bool lock)
{
    for (SWL::Switcher* sw : {m_pDirectThru, m_pPhono, m_pLine}) {
        sw->setAttribute("isLocked", lock ? u"true" : u"false");
        sw->setEnabled(!lock);
    }
}

} // namespace KV::DRV::GUI
