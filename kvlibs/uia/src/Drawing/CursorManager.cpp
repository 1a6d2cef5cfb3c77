/*
 * Creates cursors and keeps them in one process-wide vector, split into blocks by recorded start
 * positions. Only one block can be open at a time. registerCursor appends to the open block, and
 * unregister pops the most recent block and deletes its cursors. init registers the 13 standard
 * cursors as the first block, and deInit unregisters them. s_pCurrent is reset whenever the cursor
 * it points to is deleted.
 */
#include "uia/src/Drawing/CursorManager.h"

#include <new>

namespace KV::UIA {

// ---------------------------------------------------------------------------------------
// Cursor

Cursor* Cursor::createTheme(int themeCursor)
{
    auto* c = new Cursor(kKindTheme);
    c->m_nTheme = themeCursor;
    return c;
}

Cursor* Cursor::createBitmap(const tBitmap& bitmap)
{
    auto* c = new Cursor(kKindBitmap);
    c->m_Bitmap = bitmap;
    return c;
}

Cursor* Cursor::createNamed(const std::string& name)
{
    auto* c = new Cursor(kKindNamed);
    c->m_Name = name;
    return c;
}

// Bit 0x8000 >> col picks pixel col of a row. For example, row value 0x0080 lights column 8. The
// image bit is tested before the mask bit, so an image bit always gives opaque black.
void Cursor::renderBitmap(std::uint32_t out[256]) const noexcept
{
    for (int row = 0; row < 16; ++row) {
        for (int col = 0; col < 16; ++col) {
            const std::uint16_t bit = static_cast<std::uint16_t>(0x8000u >> col);
            const bool image = (m_Bitmap.image[row] & bit) != 0;
            const bool mask = (m_Bitmap.mask[row] & bit) != 0;
            std::uint32_t p = 0x00000000u;
            if (image)
                p = 0xFF000000u;
            else if (mask)
                p = 0xFFFFFFFFu;
            out[row * 16 + col] = p;
        }
    }
}

// ---------------------------------------------------------------------------------------
// The bitmap cursors.

const Cursor::tBitmap CursorManager::cSizeAllCursor = {{0x0080, 0x01C0, 0x03E0, 0x0080, 0x0080, 0x1084, 0x3086, 0x7FFF,
                                                        0x3086, 0x1084, 0x0080, 0x0088, 0x03E0, 0x01C0, 0x0080, 0x0000},
                                                       {0x01C0, 0x03E0, 0x07F0, 0x0FF8, 0x19CC, 0x39CE, 0x7FFF, 0xFFFF,
                                                        0x7FFF, 0x39CE, 0x19CC, 0x0FF8, 0x07F0, 0x03E0, 0x01C0, 0x0080},
                                                       8,
                                                       7};

const Cursor::tBitmap CursorManager::cSizeSWCursor = {{0x0000, 0x0000, 0x0000, 0x0078, 0x0038, 0x0038, 0x0048, 0x0080,
                                                       0x0100, 0x0200, 0x2400, 0x3800, 0x3800, 0x3C00, 0x0000, 0x0000},
                                                      {0x0000, 0x0000, 0x00FC, 0x00FC, 0x00FC, 0x007C, 0x00FC, 0x01DC,
                                                       0x0380, 0x7700, 0x7E00, 0x7C00, 0x7E00, 0x7E00, 0x7E00, 0x0000},
                                                      8,
                                                      7};

const Cursor::tBitmap CursorManager::cSizeNWSECursor = {
    {0x0000, 0x0000, 0x3C00, 0x3800, 0x3800, 0x2400, 0x0200, 0x0100, 0x0080, 0x0048, 0x0038, 0x0038, 0x0078, 0x0000,
     0x0000, 0x0000},
    {0x0000, 0x7E00, 0x7E00, 0x7E00, 0x7C00, 0x7E00, 0x7700, 0x0380, 0x01DC, 0x00FC, 0x007C, 0x00FC, 0x00FC, 0x00FC,
     0x0000, 0x0000},
    7,
    7};

const Cursor::tBitmap CursorManager::cUpArrowCursor = {{0x0080, 0x01C0, 0x03E0, 0x07F0, 0x0FF8, 0x1FFC, 0x01C0, 0x01C0,
                                                        0x01C0, 0x01C0, 0x01C0, 0x01C0, 0x01C0, 0x01C0, 0x01C0, 0x01C0},
                                                       {0x0080, 0x01C0, 0x03E0, 0x07F0, 0x0FF8, 0x1FFC, 0x01C0, 0x01C0,
                                                        0x01C0, 0x01C0, 0x01C0, 0x01C0, 0x01C0, 0x01C0, 0x01C0, 0x01C0},
                                                       0,
                                                       8};

// Image and mask are all clear, so renderBitmap makes every pixel transparent. This is the
// kInvisible cursor.
const Cursor::tBitmap CursorManager::cEmptyCursor = {{}, {}, 0, 0};

// ---------------------------------------------------------------------------------------
// Registry

bool CursorManager::s_bInit = false;
std::vector<Cursor*> CursorManager::s_collCursors;
int CursorManager::s_nRegistrationCount = 0;
int CursorManager::s_nCurrentRegistrationPos = -1;
std::vector<int> CursorManager::s_BlockStarts;
Cursor* CursorManager::s_hStdCursors[kNumStdCursors] = {};
CursorManager::RegistrationHandle CursorManager::s_hStdRegistration;
const Cursor* CursorManager::s_pCurrent = nullptr;

// Repeated calls do nothing until deInit.
void CursorManager::init()
{
    if (s_bInit)
        return;
    s_bInit = true;
    registerDefaultCursors();
}

// Does nothing when init has not run.
void CursorManager::deInit()
{
    if (!s_bInit)
        return;
    destroyDefaultCursors();
    s_bInit = false;
}

void CursorManager::registerDefaultCursors()
{
    // Already registered.
    if (s_hStdRegistration.block >= 0)
        return;
    const RegistrationHandle handle = openRegistration();
    // A block is already open. Standard cursors cannot be added to another block, so all the
    // standard slots stay null.
    if (handle.block < 0)
        return;
    s_hStdRegistration = handle;
    s_hStdCursors[kArrow] = Cursor::createTheme(kThemeArrow);
    s_hStdCursors[kCross] = Cursor::createTheme(kThemeCross);
    s_hStdCursors[kPointingHand] = Cursor::createTheme(kThemePointingHand);
    s_hStdCursors[kIBeam] = Cursor::createTheme(kThemeIBeam);
    s_hStdCursors[kNotAllowed] = Cursor::createTheme(kThemeNotAllowed);
    s_hStdCursors[kSizeAll] = Cursor::createBitmap(cSizeAllCursor);
    s_hStdCursors[kSizeNESW] = Cursor::createBitmap(cSizeSWCursor);
    s_hStdCursors[kSizeUpDown] = Cursor::createTheme(kThemeResizeUpDown);
    s_hStdCursors[kSizeNWSE] = Cursor::createBitmap(cSizeNWSECursor);
    s_hStdCursors[kSizeLeftRight] = Cursor::createTheme(kThemeResizeLeftRight);
    s_hStdCursors[kUpArrow] = Cursor::createBitmap(cUpArrowCursor);
    s_hStdCursors[kBusy] = Cursor::createTheme(kThemeWatch);
    s_hStdCursors[kInvisible] = Cursor::createBitmap(cEmptyCursor);
    // Every slot was filled above, so the block holds the 13 cursors in enum order.
    for (Cursor* c : s_hStdCursors)
        registerCursor(c);
    closeRegistration();
}

void CursorManager::destroyDefaultCursors()
{
    if (s_hStdRegistration.block < 0)
        return;
    // The slots and the current pointer are cleared first. unregister then deletes the cursors,
    // but only if this is still the most recent block and no block is open.
    for (Cursor*& c : s_hStdCursors) {
        if (s_pCurrent == c)
            s_pCurrent = nullptr;
        c = nullptr;
    }
    unregister(s_hStdRegistration);
    s_hStdRegistration = {};
}

// Returns the default handle {-1, -1} while another block is open, because blocks cannot nest.
CursorManager::RegistrationHandle CursorManager::openRegistration()
{
    if (s_nCurrentRegistrationPos >= 0)
        return {};
    // block is the block's ordinal and position is the vector size when it opens. The first block
    // in an empty registry gets {0, 0}. A second block opened after the 13 standard cursors gets
    // {1, 13}.
    const RegistrationHandle handle{s_nRegistrationCount, static_cast<int>(s_collCursors.size())};
    ++s_nRegistrationCount;
    s_nCurrentRegistrationPos = handle.position;
    s_BlockStarts.push_back(handle.position);
    return handle;
}

void CursorManager::closeRegistration()
{
    // Only ends the open block. Its start stays in s_BlockStarts so it can be unregistered later.
    s_nCurrentRegistrationPos = -1;
}

// The caller gives up ownership in every case except null: the cursor is either stored or deleted.
bool CursorManager::registerCursor(Cursor* cursor)
{
    if (cursor == nullptr)
        return false;
    if (s_nCurrentRegistrationPos < 0) {
        delete cursor;
        return false;
    }
    s_collCursors.push_back(cursor);
    return true;
}

void CursorManager::unregister(RegistrationHandle handle)
{
    // A handle that does not match the last block's ordinal and start is ignored. So is any handle
    // while a block is still open.
    if (s_nCurrentRegistrationPos >= 0 || s_nRegistrationCount == 0 || handle.block != s_nRegistrationCount - 1 ||
        handle.position != s_BlockStarts.back())
        return;
    // The block is the last one, so its cursors run from its start to the end of the vector.
    for (std::size_t i = static_cast<std::size_t>(handle.position); i < s_collCursors.size(); ++i) {
        if (s_pCurrent == s_collCursors[i])
            s_pCurrent = nullptr;
        delete s_collCursors[i];
    }
    // Shrinking back to the block's start lets the next block reuse that position.
    s_collCursors.resize(static_cast<std::size_t>(handle.position));
    s_BlockStarts.pop_back();
    --s_nRegistrationCount;
}

Cursor* CursorManager::getStdCursor(eStdCursor which) noexcept
{
    // Checks the range because an eStdCursor can hold any int converted to it.
    return (which >= 0 && which < kNumStdCursors) ? s_hStdCursors[which] : nullptr;
}

void CursorManager::setSystemCursor(const Cursor* cursor)
{
    // Only stores the pointer. The manager does not take ownership of cursors passed here.
    s_pCurrent = cursor;
}

void CursorManager::resetSystemCursor()
{
    s_pCurrent = nullptr;
}

} // namespace KV::UIA
