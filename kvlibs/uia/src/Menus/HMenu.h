#pragma once
// Handles on the application's menus. On Linux the menu bar is a GtkMenuBar that the main
// window packs above its content; a popup menu is a GtkMenu.

#include <cstdint>

namespace KV::UIA {

class HMenu
{
public:
    HMenu() = default;
    virtual ~HMenu() = default;

    bool isMenuBar() const noexcept { return m_bMenuBar; }
    // The platform menu: a GtkMenuBar* for the menu bar, a GtkMenu* for a popup menu; null
    // before creation. The handle keeps its own reference, so a window may pack and unpack it.
    void* getOSHandle() const noexcept { return m_osMenu; }

protected:
    bool m_bMenuBar = false;
    std::uint32_t m_reserved = 0;
    void* m_osMenu = nullptr;
};

class HMenuBar : public HMenu
{
};

} // namespace KV::UIA
