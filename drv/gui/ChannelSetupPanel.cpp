/*
 * Builds one channel's controls: a title, a Direct Thru switch and a phono/line pair that share
 * one ChoiceGroup, each with a caption label. bind looks up the input mode and Direct Thru
 * elements for one configuration and channel and listens to both. A model change, a click or a
 * lock change all end in refresh, which maps each element's known, pending and value state onto
 * its switches. A click calls setDirectThru or setSensitivity; these only ask the settings model
 * for a value and then refresh, so a refused change snaps the switch back.
 */
#include "drv/gui/ChannelSetupPanel.h"

#include "drv/gui/PanelHelp.h"
#include "gp/src/Translation/GetTextDomain.h"
#include "swl/src/Widget/ChoiceGroup.h"

namespace KV::DRV::GUI {

namespace {

// The panel's texts in English; shown translated.
constexpr const char* kTextInputRouting = GP::markText("Input Routing");
constexpr const char* kTextDirectThru = GP::markText("Direct Thru");
constexpr const char* kTextInputSens = GP::markText("Input Sens");
constexpr const char* kTextPhono = GP::markText("Phono");
constexpr const char* kTextLine = GP::markText("Line");

// A left-aligned row whose size follows its content; the parent holds it, so the reference stays
// valid as long as the parent does.
SWL::Bar& addRow(SWL::Bar& parent, const char16_t* id)
{
    SWL::Bar* row = nullptr;
    SWL::Widget::create(row).style(SWL::eAlignLeft);
    row->styleBreadthMaxAndLengthByExtent();
    parent.insert(*row, id);
    return *row;
}

// The help id links the switch to its panel help text; the switch goes into the given row under
// id.
SWL::Switcher& addSwitch(SWL::Bar& row, const char16_t* id, const char* styleName, int helpId)
{
    SWL::Switcher* sw = nullptr;
    SWL::Widget::create(sw).style({}, 0, 2, styleName);
    sw->setHelpId(helpId);
    row.insert(*sw, id);
    return *sw;
}

// The caption is translated from English and sized to fit its translated text.
SWL::Label& addLabel(SWL::Bar& parent, const char16_t* id, const char* english, const char* styleName)
{
    SWL::Label* label = nullptr;
    SWL::Widget::create(label).style(GP::appText(english), styleName);
    label->setFitToText(true);
    parent.insert(*label, id);
    return *label;
}

} // namespace

// The three switch pointers must all be set before the refresh at the end, because refresh
// dereferences them without checks.
ChannelSetupPanel::ChannelSetupPanel()
{
    style(SWL::eAlignTop, "ControlPanel");
    // As broad as its widest row and as tall as its rows: the rows' sizes come from the skin.
    styleBreadthMaxAndLengthByExtent();

    Widget::create(m_pTitle).style({}, "ChannelSetupTitle");
    insert(*m_pTitle, u"labelChannelSetupTitle");

    addLabel(*this, u"labelInputRouting", kTextInputRouting, "ControlPanelHeadline");
    SWL::Bar& routing = addRow(*this, u"barRowInputRouting");
    m_pDirectThru = &addSwitch(routing, u"swDirectThru", "ControlPanelCheckbox", PanelHelp::kHelpDirectThru);
    // Switch value 1 means on; any other value turns Direct Thru off.
    m_pDirectThru->setValueChangedSignal([this](int value) { setDirectThru(value == 1); });
    // Clicking a switch's caption clicks the switch.
    addLabel(routing, u"labelDirectThru", kTextDirectThru, "ControlPanelLabel").setLabelFor(*m_pDirectThru);

    addLabel(*this, u"labelInputSens", kTextInputSens, "ControlPanelHeadline");
    SWL::Bar& phono = addRow(*this, u"barRowPhono");
    m_pPhono = &addSwitch(phono, u"swPhono", "ControlPanelSwitch", PanelHelp::kHelpPhono);
    // Either switch of the pair always chooses its own side, also when clicked while chosen.
    m_pPhono->setValueChangedSignal([this](int) { setSensitivity(false); });
    addLabel(phono, u"labelPhono", kTextPhono, "ControlPanelLabel").setLabelFor(*m_pPhono);

    SWL::Bar& line = addRow(*this, u"barRowLine");
    m_pLine = &addSwitch(line, u"swLine", "ControlPanelSwitch", PanelHelp::kHelpLine);
    m_pLine->setValueChangedSignal([this](int) { setSensitivity(true); });
    addLabel(line, u"labelLine", kTextLine, "ControlPanelLabel").setLabelFor(*m_pLine);
    // Phono and line are one choice of two: one radio group, the arrows move between them.
    const std::shared_ptr<SWL::ChoiceGroup> sensitivity = SWL::ChoiceGroup::make();
    sensitivity->add(*m_pPhono);
    sensitivity->add(*m_pLine);

    // Before any bind, both elements are null, so all three switches show unknown and stay
    // disabled.
    refresh();
}

const GP::String& ChannelSetupPanel::getClass() const
{
    static const GP::String s_class(u"ChannelSetupPanel");
    return s_class;
}

void ChannelSetupPanel::bind(AudioClient::DeviceSettings* settings, AudioClient::eSetting configuration,
                             unsigned char channel)
{
    m_pSettings = settings;
    // A null model leaves both elements null, and refresh then shows every switch as unknown.
    m_pInputMode = settings != nullptr
                       ? settings->element(configuration, channel, AudioClient::eSettingKind::eInputMode)
                       : nullptr;
    m_pThru = settings != nullptr ? settings->element(configuration, channel, AudioClient::eSettingKind::eDirectThru)
                                  : nullptr;
    // With no element, an empty Connection is stored, so nothing calls refresh for that element.
    m_inputModeListener =
        m_pInputMode != nullptr ? m_pInputMode->listen([this] { refresh(); }) : AudioClient::Signal<>::Connection();
    m_thruListener = m_pThru != nullptr ? m_pThru->listen([this] { refresh(); }) : AudioClient::Signal<>::Connection();
    refresh();
}

void ChannelSetupPanel::setDirectThru(bool on)
{
    // Both the model and the element are needed; otherwise the click writes nothing and the
    // refresh below resets the switch to what is known.
    if (m_pSettings != nullptr && m_pThru != nullptr)
        m_pSettings->setValue(*m_pThru, on ? 1 : 0);
    // Refused (no interface): the switch goes back to what is known.
    refresh();
}

void ChannelSetupPanel::setSensitivity(bool line)
{
    if (m_pSettings != nullptr && m_pInputMode != nullptr)
        m_pSettings->setValue(*m_pInputMode, line ? AudioClient::eInputModeLine : AudioClient::eInputModePhono);
    refresh();
}

namespace {

// What one element lets its switch show: the value (or none) and whether it takes input.
struct tShown
{
    // Whether a value can be shown at all; a pending write also counts as known.
    bool known = false;
    // A write has been asked for and is not yet confirmed.
    bool pending = false;
    int value = 0;
};

tShown shownOf(const AudioClient::SettingElement* e)
{
    tShown s;
    if (e == nullptr)
        return s;
    s.pending = e->isPending();
    // A pending value counts as known, so the asked-for value shows even while the confirmed value
    // is still unknown.
    s.known = e->isKnown() || s.pending;
    // Example: confirmed phono with a pending write of line gives value eInputModeLine, so the
    // Line switch shows as chosen.
    s.value = s.pending ? e->pendingValue() : e->value();
    return s;
}

void showOn(SWL::Switcher& sw, const tShown& s, bool checked, bool locked)
{
    // An unknown element shows 0 on every switch, so neither phono nor line appears chosen.
    sw.setValue(s.known && checked ? 1 : 0, false);
    sw.setAttribute("pending", s.pending ? u"true" : u"false");
    sw.setAttribute("unknown", s.known ? u"false" : u"true");
    sw.setAttribute("isLocked", locked ? u"true" : u"false");
    // The switch takes input only when its value is known and the panel is not locked.
    sw.setEnabled(s.known && !locked);
}

} // namespace

void ChannelSetupPanel::refresh()
{
    const tShown thru = shownOf(m_pThru);
    const tShown mode = shownOf(m_pInputMode);
    // Any nonzero Direct Thru value shows as on.
    showOn(*m_pDirectThru, thru, thru.value != 0, m_bLocked);
    // Both sensitivity switches read the same element; a mode that is neither phono nor line
    // leaves both unchecked.
    showOn(*m_pPhono, mode, mode.value == AudioClient::eInputModePhono, m_bLocked);
    showOn(*m_pLine, mode, mode.value == AudioClient::eInputModeLine, m_bLocked);
}

void ChannelSetupPanel::lockControls(bool lock)
{
    // The lock only changes what the switches accept; the elements keep their values.
    m_bLocked = lock;
    refresh();
}

} // namespace KV::DRV::GUI
