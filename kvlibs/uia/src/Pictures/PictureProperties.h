#pragma once
// How a picture is to be used: whether its top bytes are opacities, whether it holds
// several animation frames, and whether it may be resized by tiling its edges and centre
// around fixed borders.

#include <cstdint>

namespace KV::GP {
class Stream;
}

namespace KV::UIA {

class PictureProperties
{
public:
    enum eOrientation : unsigned int
    {
        kVertical = 1,   // frames stacked top to bottom
        kHorizontal = 2, // frames side by side
    };

    enum : unsigned int
    {
        kResizableVert = 0x1,
        kResizableHorz = 0x2,
    };

    PictureProperties() = default;
    PictureProperties(const PictureProperties&) = default;
    PictureProperties& operator=(const PictureProperties&) = default;
    virtual ~PictureProperties();

    // Each setter stores its value and then calls propertiesChanged().
    virtual void setAlphaChannel(bool on);
    virtual void setHorizontalAnimation(bool on);
    virtual void setAnimationOrientation(eOrientation orientation);
    virtual void setNumAnimations(unsigned int count);
    virtual void setVertResizable(bool on);
    virtual void setHorzResizable(bool on);
    virtual void setFixedTop(int value);
    virtual void setFixedBottom(int value);
    virtual void setFixedLeft(int value);
    virtual void setFixedRight(int value);
    // The serialised form: version (u32, written 1, ignored), alpha (boolean), orientation,
    // frames, resizable flags (u32), fixed top, bottom, left, right (s32), in the stream's
    // byte order. read() changes nothing unless the whole record was read, then calls
    // propertiesChanged().
    virtual bool read(GP::Stream& stream);
    virtual bool write(GP::Stream& stream) const;
    virtual void propertiesChanged();

    bool hasAlphaChannel() const noexcept { return m_bAlphaChannel; }
    eOrientation getAnimationOrientation() const noexcept { return m_eOrientation; }
    bool isHorizontalAnimation() const noexcept { return m_eOrientation == kHorizontal; }
    unsigned int getNumAnimations() const noexcept { return m_uNumAnimations; }
    // 0 and 1 both mean one frame.
    unsigned int getFrameCount() const noexcept { return m_uNumAnimations == 0 ? 1 : m_uNumAnimations; }
    unsigned int getResizableFlags() const noexcept { return m_uResizable; }
    bool isVertResizable() const noexcept { return (m_uResizable & kResizableVert) != 0; }
    bool isHorzResizable() const noexcept { return (m_uResizable & kResizableHorz) != 0; }
    bool isResizable() const noexcept { return (m_uResizable & (kResizableVert | kResizableHorz)) != 0; }
    int getFixedTop() const noexcept { return m_nFixedTop; }
    int getFixedBottom() const noexcept { return m_nFixedBottom; }
    int getFixedLeft() const noexcept { return m_nFixedLeft; }
    int getFixedRight() const noexcept { return m_nFixedRight; }

protected:
    bool m_bAlphaChannel = false;
    eOrientation m_eOrientation = kVertical;
    unsigned int m_uNumAnimations = 0;
    unsigned int m_uResizable = 0;
    int m_nFixedTop = 0;
    int m_nFixedBottom = 0;
    int m_nFixedLeft = 0;
    int m_nFixedRight = 0;
};

} // namespace KV::UIA
