#include "drv/gui/PanelHelp.h"

#include "gp/src/Translation/GetTextDomain.h"
#include "swl/src/Controls/TextFit.h"
#include "uia/src/Fonts/Font.h"

#include <algorithm>

namespace KV::DRV::GUI {

namespace {

// Every help sentence in English, translated as the manager is made. Ids that no control
// of this panel carries have no text.
struct tHelpText
{
    unsigned int id;
    const char* text;
};
// A tooltip wider than this (with its margins) is hard to read in one sweep; its text is
// broken into lines at spaces.
constexpr int kToolTipMaxWidth = 360;

constexpr tHelpText kHelpTexts[] = {
    {10, GP::markText("Current Configuration: Sets the current (temporary) configuration of the interface.")},
    {11, GP::markText("Startup Configuration: Sets the startup configuration of the interface used when no computer is "
                      "connected.")},
    {12,
     GP::markText("Direct Thru: Hardwires input signal of this channel directly to the corresponding output and mutes "
                  "the software output on this channel.")},
    {13, GP::markText("Phono Input Sensitivity: Select this option if a turntable is connected to this channel.")},
    {14, GP::markText("Line Input sensitivity: Select this option if a CD player is connected to this channel.")},
};

} // namespace

PanelHelp::PanelHelp()
{
    for (unsigned int id = 1; id <= 32; ++id)
        addHelpString(id, {});
    for (const tHelpText& t : kHelpTexts)
        addHelpString(t.id, GP::appText(t.text));
}

void PanelHelp::onGUIEvent(eGUIEvent)
{
    resetContextHelpAction();
}

void PanelHelp::enableToolTips(bool enable)
{
    m_bEnabled = enable;
    if (!enable)
        m_bPending = false;
}

void PanelHelp::performContextHelpAction(const SWL::Widget* widget, const GP::String& text)
{
    if (!m_bEnabled || m_pLabel == nullptr || m_bPending || widget == nullptr)
        return;
    // An id without a sentence would show an empty box.
    if (text.empty()) {
        resetContextHelpAction();
        return;
    }
    const UIA::Font* font = m_pLabel->getFontProperty();
    if (font != nullptr) {
        const int room = kToolTipMaxWidth - m_pLabel->getMargin().horizontal();
        m_pLabel->setText(GP::String(SWL::wrapTextLines(
            text.view(), room, [font](GP::CharSequence<GP::WChar> line) { return font->getStringWidth(line); })));
    } else {
        m_pLabel->setText(text);
    }

    const GP::Point abs = widget->getAbsPos();
    const int w = widget->getWidth();
    const int h = widget->getHeight();
    const int lw = m_pLabel->getWidth();
    const int lh = m_pLabel->getHeight();
    const SWL::Margin& m = m_pLabel->getOuterMargin();

    int x = abs.x + (3 * w) / 4 + m.left;
    // Above the control; where that does not fit, below it.
    int y = abs.y - lh - m.bottom;
    if (y < m.top)
        y = abs.y + h + m.top;
    // Inside the window on every side: right and bottom first, so that a label larger than
    // the window keeps its top-left corner visible.
    if (m_nAreaWidth > 0)
        x = std::min(x, m_nAreaWidth - m.right - lw);
    if (m_nAreaHeight > 0)
        y = std::min(y, m_nAreaHeight - m.bottom - lh);
    x = std::max(x, m.left);
    y = std::max(y, m.top);
    // Pushed back inside the window it may have come to lie on the control it explains:
    // then below the control, else above it, else beside it, whichever is free.
    const auto covers = [&](int tx, int ty) {
        return tx < abs.x + w && tx + lw > abs.x && ty < abs.y + h && ty + lh > abs.y;
    };
    if (covers(x, y)) {
        const int below = abs.y + h + m.top;
        const int above = abs.y - lh - m.bottom;
        const int right = abs.x + w + m.left;
        const int left = abs.x - lw - m.right;
        if (m_nAreaHeight <= 0 || below + lh + m.bottom <= m_nAreaHeight)
            y = below;
        else if (above >= m.top)
            y = above;
        else if (m_nAreaWidth <= 0 || right + lw + m.right <= m_nAreaWidth)
            x = right;
        else if (left >= m.left)
            x = left;
    }

    m_pLabel->setPos({x, y});
    m_bPending = true;
    m_nTicks = 0;
    if (m_fnTickRequest)
        m_fnTickRequest();
}

void PanelHelp::onTimer()
{
    if (!m_bPending || m_pLabel == nullptr)
        return;
    if (++m_nTicks >= m_nDelay) {
        m_pLabel->setEnabled(true);
        m_pLabel->setVisible(true);
        m_bPending = false;
    }
}

void PanelHelp::resetContextHelpAction()
{
    m_bPending = false;
    if (m_pLabel != nullptr && m_pLabel->isVisible()) {
        m_pLabel->setEnabled(false);
        m_pLabel->setVisible(false);
    }
}

} // namespace KV::DRV::GUI
