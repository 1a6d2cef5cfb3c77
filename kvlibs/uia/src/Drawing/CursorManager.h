#pragma once
// The process-wide registry of pointer shapes. A cursor is a platform theme cursor (by
// number), one of our own 16 x 16 one-bit cursors (image, mask, hot spot), or a named
// pixel-map cursor. Cursors are registered in blocks; only the most recent block can be
// unregistered, which deletes its cursors.

#include <cstdint>
#include <string>
#include <vector>

namespace KV::UIA {

class Cursor
{
public:
    enum eKind
    {
        kKindTheme = 1,
        kKindBitmap = 2,
        kKindNamed = 3,
    };

    // 16 rows of 16 bits each (most significant bit = leftmost pixel) for image and mask,
    // then the hot spot as row and column: 68 bytes as stored.
    struct tBitmap
    {
        std::uint16_t image[16];
        std::uint16_t mask[16];
        std::int16_t hotRow;
        std::int16_t hotColumn;
    };

    static Cursor* createTheme(int themeCursor);
    static Cursor* createBitmap(const tBitmap& bitmap);
    static Cursor* createNamed(const std::string& name);

    eKind getKind() const noexcept { return m_eKind; }
    int getThemeCursor() const noexcept { return m_nTheme; }
    const tBitmap& getBitmap() const noexcept { return m_Bitmap; }
    const std::string& getName() const noexcept { return m_Name; }

    // The bitmap as 16 x 16 0xAARRGGBB pixels: mask set and image set black, mask set and
    // image clear white, mask clear transparent (an image bit without mask, which one-bit
    // cursors would show inverted, is drawn black).
    void renderBitmap(std::uint32_t out[256]) const noexcept;

private:
    explicit Cursor(eKind kind) : m_eKind(kind) {}
    eKind m_eKind;
    int m_nTheme = 0;
    tBitmap m_Bitmap{};
    std::string m_Name;
};

class CursorManager
{
public:
    enum eStdCursor
    {
        kArrow = 0,
        kCross,
        kPointingHand,
        kIBeam,
        kNotAllowed,
        kSizeAll,
        kSizeNESW,
        kSizeUpDown,
        kSizeNWSE,
        kSizeLeftRight,
        kUpArrow,
        kBusy,
        kInvisible,
        kNumStdCursors
    };

    struct RegistrationHandle
    {
        int block = -1;
        int position = -1;
        friend bool operator==(const RegistrationHandle&, const RegistrationHandle&) = default;
    };

    // Theme cursor numbers used by the standard cursors.
    enum eThemeCursor
    {
        kThemeArrow = 0,
        kThemeIBeam = 4,
        kThemeCross = 5,
        kThemeWatch = 7,
        kThemePointingHand = 10,
        kThemeResizeLeftRight = 17,
        kThemeNotAllowed = 18,
        kThemeResizeUpDown = 21,
    };

    static void init();
    static void deInit();
    static void registerDefaultCursors();
    static void destroyDefaultCursors();

    // Opens a block; cursors registered until closeRegistration belong to it.
    static RegistrationHandle openRegistration();
    static void closeRegistration();
    // Takes ownership; false (and the cursor deleted) when no block is open.
    static bool registerCursor(Cursor* cursor);
    // Only the most recently opened block, and only while no block is open; other handles
    // are ignored.
    static void unregister(RegistrationHandle handle);

    static Cursor* getStdCursor(eStdCursor which) noexcept;
    static std::size_t getRegisteredCount() noexcept { return s_collCursors.size(); }

    // Makes `cursor` the current pointer shape (null: the standard arrow). Windows show the
    // current cursor; with GDK it becomes a GdkCursor (see linux/CursorGdk.h).
    static void setSystemCursor(const Cursor* cursor);
    static void resetSystemCursor();
    static const Cursor* getCurrentCursor() noexcept { return s_pCurrent; }

    static const Cursor::tBitmap cSizeAllCursor;
    static const Cursor::tBitmap cSizeSWCursor;
    static const Cursor::tBitmap cSizeNWSECursor;
    static const Cursor::tBitmap cUpArrowCursor;
    static const Cursor::tBitmap cEmptyCursor;

private:
    static bool s_bInit;
    static std::vector<Cursor*> s_collCursors;
    static int s_nRegistrationCount;
    static int s_nCurrentRegistrationPos;  // first position of the open block, -1 when none
    static std::vector<int> s_BlockStarts; // first position of each registered block
    static Cursor* s_hStdCursors[kNumStdCursors];
    static RegistrationHandle s_hStdRegistration;
    static const Cursor* s_pCurrent;
};

} // namespace KV::UIA
