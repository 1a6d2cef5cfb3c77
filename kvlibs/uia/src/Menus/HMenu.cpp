#include "uia/src/Menus/HMenu.h"

#include "uia/src/Application/EventData.h"

#include "gp/src/Strings/UnicodeConversion.h"

#include <set>

namespace KV::UIA {

bool HMenu::s_bInit = false;
bool HMenu::s_bUseAppMenuBar = false;
int HMenu::s_iPopupTracking = 0;
int HPopupMenu::s_iLastMenuID = 0;
bool HPopupMenu::s_bIsTempPopUp = false;

namespace {

constexpr int kLastMenuId = 15999;

// Ids of the popup menus that exist; main thread only, like every menu call.
std::set<int>& liveMenuIds()
{
    static std::set<int> ids;
    return ids;
}

Application* s_pMenuApplication = nullptr;

void appendUTF8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Walks UTF-16 by code point, lone surrogates as U+FFFD; a 0 unit ends the text, since
// every platform label stops there anyway.
template <typename Visit>
void forEachCodePoint(std::u16string_view text, Visit&& visit)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit == 0)
            return;
        if (GP::isHighSurrogate(unit) && i + 1 < text.size() && GP::isLowSurrogate(text[i + 1])) {
            visit(GP::combineSurrogates(unit, text[i + 1]));
            ++i;
        } else if (GP::isSurrogate(unit)) {
            visit(char32_t(0xFFFD));
        } else {
            visit(unit);
        }
    }
}

} // namespace

int HPopupMenu::allocateMenuId(int requested)
{
    if (s_bIsTempPopUp || !isMenuIdInUse(requested))
        return requested;
    for (int id = s_iLastMenuID + 1; id > 0 && id <= kLastMenuId; ++id) {
        if (!isMenuIdInUse(id)) {
            s_iLastMenuID = id;
            return id;
        }
    }
    return requested;
}

bool HPopupMenu::isMenuIdInUse(int menuId)
{
    return liveMenuIds().count(menuId) != 0;
}

namespace DETAIL {

void registerMenuId(int menuId)
{
    liveMenuIds().insert(menuId);
}

void releaseMenuId(int menuId)
{
    liveMenuIds().erase(menuId);
}

std::string displayText(const GP::String& text)
{
    std::string out;
    out.reserve(text.length());
    forEachCodePoint(text.view(), [&](char32_t cp) { appendUTF8(out, cp); });
    return out;
}

std::string menuLabel(const GP::String& title)
{
    std::string out;
    out.reserve(title.length() + 2);
    bool mnemonicDone = false;
    bool pendingMnemonic = false;
    forEachCodePoint(title.view(), [&](char32_t cp) {
        if (cp == U'&' && !mnemonicDone) {
            mnemonicDone = true;
            pendingMnemonic = true;
            return;
        }
        if (pendingMnemonic) {
            pendingMnemonic = false;
            // A marker before an underscore or a blank would underline nothing useful.
            if (cp != U'_' && cp != U' ')
                out += '_';
        }
        if (cp == U'_')
            out += '_';
        appendUTF8(out, cp);
    });
    return out;
}

void setMenuApplication(Application* app) noexcept
{
    s_pMenuApplication = app;
}

Application* getMenuApplication() noexcept
{
    return s_pMenuApplication;
}

} // namespace DETAIL

void CommandUpdateEventData::checkItem(bool check)
{
    if (menu != nullptr)
        menu->checkItemId(commandId, check);
}

} // namespace KV::UIA
